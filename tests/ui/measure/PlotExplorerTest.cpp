#include "UiTestSupport.h"
#include "plots/PlotFrame.h"
#include "ui/measure/RenderedPlots.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace
{
/** Two flat levels, -10 and -20 dB, over a log frequency axis; counts its renderings. */
ExplorablePlot countedLevels (std::shared_ptr<int> renderings)
{
    ExplorablePlot plot;
    plot.fullView = { { 20.0, 20000.0 }, { -40.0, 10.0 } };
    plot.logarithmicX = true;
    plot.xText = ReadoutText::hertz;
    plot.yText = ReadoutText::decibels;
    plot.ySpans = { 20.0, 40.0 };

    for (const auto& [name, level] : { std::pair<const char*, double> { "Upper", -10.0 }, { "Lower", -20.0 } })
    {
        TracedCurve curve { name, {}, {} };
        for (double f = 20.0; f <= 20000.0; f *= std::pow (2.0, 1.0 / 24.0))
        {
            curve.xs.push_back (f);
            curve.ys.push_back (level);
        }
        plot.curves.push_back (curve);
    }

    plot.draw = [renderings, curves = plot.curves, full = plot.fullView] (juce::Graphics& g, juce::Rectangle<int> bounds, const std::optional<PlotView>& view)
    {
        ++*renderings;
        const PlotFrame frame (bounds, PlotAxis::logarithmicFrequency ("Frequency (Hz)", full.x.getStart(), full.x.getEnd()),
                               PlotAxis::linear ("Level (dB)", full.y.getStart(), full.y.getEnd(), 6), view);
        frame.drawFrame (g, "Levels");
        for (const auto& curve : curves)
            frame.drawCurve (g, curve.xs, curve.ys, juce::Colours::white, 1.5f);
    };
    return plot;
}

/** Two explorable pictures one above the other in a window of their own, and a mouse that
    acts on them through the window's peer, as the platform's events do. */
class ExplorerWindow
{
public:
    ExplorerWindow()
    {
        plots.setPlots ({ { "first", countedLevels (firstRenderings) }, { "second", countedLevels (secondRenderings) } });
        plots.setSize (700, 606);
        plots.addToDesktop (juce::ComponentPeer::windowIsTemporary);
        plots.setVisible (true);
        waitUntilRendered();
    }

    ~ExplorerWindow() { plots.removeFromDesktop(); }

    PlotExplorer& picture (const juce::String& name) { return *dynamic_cast<PlotExplorer*> (plots.findChildWithID (name + "Plot")); }

    bool waitUntilRendered() { return pumpUntil ([this] { return plots.isUpToDate(); }, 5000); }

    /** Where in the picture's plot area the proportions across and up lie, in the window. */
    juce::Point<float> at (PlotExplorer& explorer, float across, float up)
    {
        const auto area = explorer.getPlotArea();
        return plots.getLocalPoint (&explorer, juce::Point<float> (area.getX() + across * area.getWidth(), area.getBottom() - up * area.getHeight()));
    }

    /** The values under a point of the window, for the picture's current view. */
    std::pair<double, double> valuesAt (PlotExplorer& explorer, juce::Point<float> inWindow)
    {
        const auto local = explorer.getLocalPoint (&plots, inWindow);
        const auto area = explorer.getPlotArea();
        const auto view = explorer.getView();
        return { ViewAxis::valueAt (view.x, (local.x - area.getX()) / area.getWidth(), true),
                 ViewAxis::valueAt (view.y, (area.getBottom() - local.y) / area.getHeight(), false) };
    }

    void move (juce::Point<float> to) { send (to, {}); }

    void drag (juce::Point<float> from, juce::Point<float> to, juce::ModifierKeys buttons)
    {
        send (from, {});
        send (from, buttons);

        for (int step = 1; step <= 8; ++step)
            send (from + (to - from) * ((float) step / 8.0f), buttons);

        send (to, {});
    }

    void doubleClick (juce::Point<float> at)
    {
        for (int i = 0; i < 2; ++i)
        {
            send (at, juce::ModifierKeys::leftButtonModifier);
            send (at, {});
        }
    }

    void wheel (juce::Point<float> at, float deltaY)
    {
        move (at);
        juce::MouseWheelDetails details {};
        details.deltaY = deltaY;
        plots.getPeer()->handleMouseWheel (juce::MouseInputSource::InputSourceType::mouse, at, time += 20, details);
    }

    RenderedPlots plots { RenderedPlots::Layout::rows, {} };
    const std::shared_ptr<int> firstRenderings = std::make_shared<int> (0), secondRenderings = std::make_shared<int> (0);

private:
    void send (juce::Point<float> at, juce::ModifierKeys mods)
    {
        // The framework takes the keys held from what the platform last told it, the buttons
        // from the event.
        juce::ModifierKeys::currentModifiers = mods;
        plots.getPeer()->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, mods,
                                           juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, time += 20);
    }

    juce::int64 time = juce::Time::currentTimeMillis();
};

void expectRangeNear (juce::Range<double> actual, juce::Range<double> expected, double tolerance)
{
    EXPECT_NEAR (actual.getStart(), expected.getStart(), tolerance);
    EXPECT_NEAR (actual.getEnd(), expected.getEnd(), tolerance);
}

//==============================================================================
TEST (PlotExplorer, AWheelStepZoomsAboutThePointerAndRendersThatPictureAlone)
{
    ExplorerWindow window;
    auto& first = window.picture ("first");
    const auto full = first.getView();
    const auto rendered = std::pair (*window.firstRenderings, *window.secondRenderings);
    const auto pointer = window.at (first, 0.3f, 0.6f);
    const auto [hz, db] = window.valuesAt (first, pointer);

    window.wheel (pointer, 0.5f);

    const auto zoomed = first.getView();
    EXPECT_LT (zoomed.x.getEnd() / zoomed.x.getStart(), full.x.getEnd() / full.x.getStart());
    EXPECT_LT (zoomed.y.getLength(), full.y.getLength());
    const auto [hzAfter, dbAfter] = window.valuesAt (first, pointer);
    EXPECT_NEAR (hzAfter / hz, 1.0, 1.0e-9);
    EXPECT_NEAR (dbAfter, db, 1.0e-9);

    ASSERT_TRUE (window.waitUntilRendered());
    EXPECT_EQ (*window.firstRenderings, rendered.first + 1);
    EXPECT_EQ (*window.secondRenderings, rendered.second);
    EXPECT_EQ (window.picture ("second").getView(), full);
}

struct AxisWheelCase
{
    const char* name;
    float across, up; // of the plot area; outside it, over an axis
    bool zoomsX, zoomsY;
};

void PrintTo (const AxisWheelCase& c, std::ostream* os) { *os << c.name; }

class PlotExplorerWheel : public ::testing::TestWithParam<AxisWheelCase> {};

TEST_P (PlotExplorerWheel, OverAnAxisZoomsThatAxisAlone)
{
    ExplorerWindow window;
    auto& first = window.picture ("first");
    const auto full = first.getView();

    window.wheel (window.at (first, GetParam().across, GetParam().up), 0.5f);

    EXPECT_EQ (first.getView().x != full.x, GetParam().zoomsX);
    EXPECT_EQ (first.getView().y != full.y, GetParam().zoomsY);
}

INSTANTIATE_TEST_SUITE_P (Places, PlotExplorerWheel, ::testing::Values (
    AxisWheelCase { "over the frequency axis", 0.5f, -0.1f, true, false },
    AxisWheelCase { "over the level axis", -0.05f, 0.5f, false, true },
    AxisWheelCase { "over the plot area", 0.5f, 0.5f, true, true }));

class PlotExplorerBox : public ::testing::TestWithParam<juce::ModifierKeys> {};

TEST_P (PlotExplorerBox, ADraggedBoxBecomesTheView)
{
    ExplorerWindow window;
    auto& first = window.picture ("first");

    // From 0.25 to 0.75 across and 0.2 to 0.6 up: on a log axis of three decades 20 * 10^0.75
    // to 20 * 10^2.25 Hz, on 50 dB from -40 dB -30 to -10 dB.
    window.drag (window.at (first, 0.25f, 0.6f), window.at (first, 0.75f, 0.2f), GetParam());

    expectRangeNear (first.getView().x, { 20.0 * std::pow (10.0, 0.75), 20.0 * std::pow (10.0, 2.25) }, 2.0);
    expectRangeNear (first.getView().y, { -30.0, -10.0 }, 0.2);
}

INSTANTIATE_TEST_SUITE_P (Buttons, PlotExplorerBox, ::testing::Values (
    juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier),
    juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::shiftModifier)));

TEST (PlotExplorer, ADragPansWithTheValueUnderThePointerFollowingIt)
{
    ExplorerWindow window;
    auto& first = window.picture ("first");
    window.wheel (window.at (first, 0.5f, 0.5f), 1.0f); // room to pan within the full view

    const auto from = window.at (first, 0.4f, 0.4f), to = window.at (first, 0.6f, 0.3f);
    const auto [hz, db] = window.valuesAt (first, from);
    window.drag (from, to, juce::ModifierKeys::leftButtonModifier);

    const auto [hzAfter, dbAfter] = window.valuesAt (first, to);
    EXPECT_NEAR (hzAfter / hz, 1.0, 1.0e-6);
    EXPECT_NEAR (dbAfter, db, 1.0e-6);
}

TEST (PlotExplorer, ADoubleClickReturnsToTheFullView)
{
    ExplorerWindow window;
    auto& first = window.picture ("first");
    const auto full = first.getView();
    window.wheel (window.at (first, 0.3f, 0.3f), 1.0f);
    ASSERT_NE (first.getView(), full);

    window.doubleClick (window.at (first, 0.5f, 0.5f));

    EXPECT_EQ (first.getView(), full);
}

TEST (PlotExplorer, TheReadoutFollowsThePointerWithoutRenderingThePictureAgain)
{
    ExplorerWindow window;
    auto& first = window.picture ("first");
    const auto rendered = *window.firstRenderings;

    // 1 kHz lies 2.26 of 3 decades across; -12 dB is nearer the upper curve. Its points lie a
    // 24th of an octave apart from 20 Hz: 1 kHz is 20 * 2^(135.45/24), 20 * 2^(135/24) = 987 Hz
    // the nearest.
    const auto across = (float) (std::log10 (1000.0 / 20.0) / 3.0);
    window.move (window.at (first, across, 28.0f / 50.0f));
    EXPECT_EQ (first.getReadout(), juce::String ("Upper: 987 Hz, -10.0 dB"));

    window.move (window.at (first, across, 22.0f / 50.0f));
    EXPECT_EQ (first.getReadout(), juce::String ("Lower: 987 Hz, -20.0 dB"));

    window.move (window.at (first, -0.1f, 0.5f));
    EXPECT_FALSE (first.getReadout().has_value());

    pumpFor (50);
    EXPECT_TRUE (window.plots.isUpToDate());
    EXPECT_EQ (*window.firstRenderings, rendered);
}

TEST (PlotExplorer, TheMenuOffersSpansFromTheTopAndTheFullView)
{
    ExplorerWindow window;
    auto& first = window.picture ("first");
    const auto full = first.getView();
    auto menu = first.viewMenu();

    const auto choose = [&menu] (const juce::String& text)
    {
        for (juce::PopupMenu::MenuItemIterator item (menu); item.next();)
            if (item.getItem().text == text)
                return item.getItem().action();

        FAIL() << "no item " << text;
    };

    choose ("20 dB from the top");
    EXPECT_EQ (first.getView().y, juce::Range<double> (-10.0, 10.0));
    EXPECT_EQ (first.getView().x, full.x);

    choose ("Full view");
    EXPECT_EQ (first.getView(), full);
}

TEST (PlotExplorer, ShowingTheSamePicturesAgainKeepsAChosenView)
{
    ExplorerWindow window;
    auto& first = window.picture ("first");
    window.wheel (window.at (first, 0.5f, 0.5f), 1.0f);
    const auto chosen = first.getView();

    window.plots.setPlots ({ { "first", countedLevels (window.firstRenderings) }, { "second", countedLevels (window.secondRenderings) } });

    EXPECT_EQ (window.picture ("first").getView(), chosen);
    EXPECT_EQ (window.picture ("second").getView(), countedLevels (window.secondRenderings).fullView);
}

TEST (PlotExplorer, PlainDrawingsStayAsTheyAreAndPlotsByTheSameNamesThenZoom)
{
    ExplorerWindow window;
    const auto drawing = countedLevels (window.firstRenderings).fileDrawing();
    window.plots.setDrawings ({ { "first", drawing }, { "second", drawing } });
    auto* first = &window.picture ("first");
    const auto full = first->getView();

    window.wheel (window.at (*first, 0.5f, 0.5f), 1.0f);
    EXPECT_EQ (first->getView(), full);

    window.plots.setPlots ({ { "first", countedLevels (window.firstRenderings) }, { "second", countedLevels (window.secondRenderings) } });
    ASSERT_TRUE (window.waitUntilRendered());
    first = &window.picture ("first");
    const auto fullPlot = first->getView();
    window.wheel (window.at (*first, 0.5f, 0.5f), 1.0f);
    EXPECT_NE (first->getView(), fullPlot);
}
} // namespace
