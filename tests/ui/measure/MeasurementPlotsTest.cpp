/*
 * Shows made-up impulse responses in a MeasurementPlots component with a desktop window of its own
 * and checks its pictures. clickAnalysis places a click at a known time, so the tests can say
 * where a picture should start and how far its phase turns. PlotsWindow chooses views through the
 * combo box and sends mouse events through the window's peer, the way real ones arrive. Rendering
 * finishes later than the call that asks for it, so the constructor and choose both wait before a
 * picture is looked at.
 */
#include "UiTestSupport.h"
#include "analysis/FrequencyResponse.h"
#include "ui/measure/MeasurementPlots.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace
{
/** A decaying click peakMs after time zero, analysed as far as the pictures need. */
std::shared_ptr<const ImpulseResponseAnalysis> clickAnalysis (double peakMs, float height)
{
    constexpr double rate = 48000.0;
    constexpr int timeZero = 240;
    // For 2 ms this is 240 + 96 = 336, for 3 ms 240 + 144 = 384.
    const auto peak = timeZero + (int) std::lround (peakMs * rate / 1000.0);
    auto analysis = std::make_shared<ImpulseResponseAnalysis>();
    analysis->sampleRate = rate;
    analysis->timeZeroIndex = timeZero;
    // Half a second at 48000 Hz.
    analysis->impulseResponse.assign (24000, 0.0f);

    // Both factors are 1 at i == peak, so the largest sample is height itself. After 2400 samples
    // the decay has reached exp (-20), practically silence. The peak must leave room for them, so
    // peakMs can be at most 445.
    for (int i = peak; i < peak + 2400; ++i)
        analysis->impulseResponse[(size_t) i] = height * std::exp (-(float) (i - peak) / 120.0f) * std::cos (0.3f * (float) (i - peak));

    // Counted from time zero, not from the start of the response: 96 samples for 2 ms.
    analysis->figures.latencySamples = peak - timeZero;
    analysis->validBand = { 20.0, 20000.0 };
    analysis->response = frequencyResponseOf ({ analysis->impulseResponse.begin(), analysis->impulseResponse.end() }, timeZero, rate,
                                              analysis->validBand, 6);
    return analysis;
}

/** The pictures in a window of their own at the size they get in the measurement window at its
    smallest, and a mouse acting on them through the window's peer. */
class PlotsWindow
{
public:
    explicit PlotsWindow (bool compared)
    {
        const auto first = clickAnalysis (2.0, 0.8f);
        // Stays empty for a single response, which is then shown without any overlay.
        std::vector<OverlaidResponse> overlaid;

        if (compared)
            overlaid = { { "Seat 1", PlotStyle::curveColour (0), first, {} }, { "Seat 2", PlotStyle::curveColour (1), clickAnalysis (3.0, 0.4f), {} } };

        plots.setSize (416, 616);
        // Gives plots a native window and with it the peer that the mouse functions below send
        // their events to.
        plots.addToDesktop (juce::ComponentPeer::windowIsTemporary);
        plots.setVisible (true);
        plots.show (first, 6, overlaid);
        waitUntilRendered();
    }

    // The window goes before the members are destroyed, while plots is still whole.
    ~PlotsWindow() { plots.removeFromDesktop(); }

    // Runs the message loop until the drawing is done and returns false if that takes longer than
    // the time allowed.
    bool waitUntilRendered() { return pumpUntil ([this] { return plots.isUpToDate(); }, 5000); }

    // Null when there is no such component or it is not a PlotExplorer; the tests take null to
    // mean that the view lacks the picture.
    PlotExplorer* picture (const juce::String& id) { return dynamic_cast<PlotExplorer*> (ComponentUnderTest::findDescendant (plots, id)); }

    void choose (PlotViewKind view)
    {
        auto* box = dynamic_cast<juce::ComboBox*> (ComponentUnderTest::findDescendant (plots, "plotViewChoice"));
        ASSERT_NE (box, nullptr);
        // Item ids start at 1 because a ComboBox keeps 0 for no selection, so a view of value 0
        // has id 1.
        box->setSelectedId (1 + (int) view, juce::sendNotificationSync);
        waitUntilRendered();
    }

    void wheelOver (PlotExplorer& explorer, float deltaY)
    {
        juce::MouseWheelDetails details {};
        details.deltaY = deltaY;
        // The time moves on by 20 ms with each event, so that events arrive in order and none
        // shares its time with another.
        plots.getPeer()->handleMouseWheel (juce::MouseInputSource::InputSourceType::mouse, middleOf (explorer), time += 20, details);
    }

    void doubleClick (PlotExplorer& explorer)
    {
        // Press, release, press, release at one spot, 20 ms apart, is close enough for JUCE to
        // count a double-click. Ending on a release leaves no button held for later events.
        for (const auto buttonDown : { true, false, true, false })
        {
            const juce::ModifierKeys mods (buttonDown ? juce::ModifierKeys::leftButtonModifier : 0);
            // The global state is set as well as the event's own, for code that asks which buttons
            // are down now.
            juce::ModifierKeys::currentModifiers = mods;
            plots.getPeer()->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, middleOf (explorer), mods,
                                               juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, time += 20);
        }
    }

    MeasurementPlots plots;

private:
    // In the coordinates of plots, which are also the peer's, as plots is the component on the
    // desktop.
    juce::Point<float> middleOf (PlotExplorer& explorer) { return plots.getLocalPoint (&explorer, explorer.getPlotArea().getCentre()); }

    juce::int64 time = juce::Time::currentTimeMillis();
};

struct ViewCase
{
    const char* name;
    PlotViewKind view;
    // Picture ids that must and must not be found. The hidden ones are a selection, not all the
    // others.
    std::vector<const char*> shown, hidden;
};

// GoogleTest finds this by its name and signature and prints the case's name instead of its raw
// bytes.
void PrintTo (const ViewCase& c, std::ostream* os) { *os << c.name; }

class MeasurementPlotsView : public ::testing::TestWithParam<ViewCase> {};

TEST_P (MeasurementPlotsView, ShowsThePicturesOfTheViewChosen)
{
    PlotsWindow window (true);
    window.choose (GetParam().view);

    for (const auto* id : GetParam().shown)
        EXPECT_NE (window.picture (id), nullptr) << id;

    for (const auto* id : GetParam().hidden)
        EXPECT_EQ (window.picture (id), nullptr) << id;
}

INSTANTIATE_TEST_SUITE_P (Views, MeasurementPlotsView, ::testing::Values (
    ViewCase { "overview", PlotViewKind::overview, { "etcPlot", "magnitudePlot" }, { "impulsePlot", "phasePlot" } },
    ViewCase { "impulse", PlotViewKind::impulse, { "impulsePlot", "stepPlot" }, { "etcPlot", "phasePlot" } },
    ViewCase { "phase", PlotViewKind::phase, { "phasePlot", "groupdelayPlot" }, { "etcPlot", "impulsePlot" } }));

TEST (MeasurementPlots, OverlaidPicturesZoomWithTheWheel)
{
    PlotsWindow window (true);

    for (const auto view : { PlotViewKind::overview, PlotViewKind::phase })
    {
        window.choose (view);
        // Fetched after the view is chosen, as each view has its own pictures.
        auto* explorer = window.picture (view == PlotViewKind::overview ? "magnitudePlot" : "groupdelayPlot");
        ASSERT_NE (explorer, nullptr);
        const auto before = explorer->getView();
        window.wheelOver (*explorer, 0.5f);
        // The frequency axis is compared by ratio, as suits a logarithmic scale: 20 Hz to 20 kHz
        // is 1000, and zooming in makes it smaller. The y axis is linear, so its length will do.
        EXPECT_LT (explorer->getView().x.getEnd() / explorer->getView().x.getStart(), before.x.getEnd() / before.x.getStart());
        EXPECT_LT (explorer->getView().y.getLength(), before.y.getLength());
    }
}

TEST (MeasurementPlots, TheImpulseResponseStartsAboutItsPeakAndADoubleClickReturnsThere)
{
    // The click lies 2 ms after time zero in a response of half a second.
    PlotsWindow window (false);
    window.choose (PlotViewKind::impulse);
    auto* impulse = window.picture ("impulsePlot");
    ASSERT_NE (impulse, nullptr);
    const auto start = impulse->getView();
    // The x axis is in milliseconds from time zero.
    EXPECT_TRUE (start.x.contains (2.0));
    EXPECT_LT (start.x.getLength(), 100.0);

    window.wheelOver (*impulse, 1.0f);
    // Fatal, because without a zoom the view would equal start anyway and the double-click would
    // prove nothing.
    ASSERT_LT (impulse->getView().x.getLength(), start.x.getLength());
    window.doubleClick (*impulse);
    EXPECT_EQ (impulse->getView(), start);

    impulse->showFullView();
    // The response ends (24000 - 240) / 48 = 495 ms after time zero.
    EXPECT_GT (impulse->getView().x.getEnd(), 490.0);
}

TEST (MeasurementPlots, EveryViewsPicturesCanBeSavedWhicheverIsShown)
{
    for (const auto compared : { false, true })
    {
        PlotsWindow window (compared);
        juce::StringArray names;

        // No view is chosen here, so the list has to hold the pictures of the views not on display
        // too.
        for (const auto& [name, drawing] : window.plots.drawings())
            names.add (name);

        EXPECT_EQ (names.joinIntoString (" "), "etc magnitude impulse step phase groupdelay") << (compared ? "compared" : "one");
    }
}

TEST (MeasurementPlots, ThePhaseTogglesShowOnlyWithThePhaseAndUnwrapIt)
{
    PlotsWindow window (false);
    // Looks the button up at each call, so no pointer is kept across a change of view.
    const auto toggle = [&window] (const char* id) { return dynamic_cast<juce::Button*> (ComponentUnderTest::findDescendant (window.plots, id)); };
    ASSERT_NE (toggle ("unwrappedPhase"), nullptr);
    ASSERT_NE (toggle ("keepPhaseDelay"), nullptr);
    // The toggle exists from the start and is merely not showing in the first view.
    EXPECT_FALSE (toggle ("unwrappedPhase")->isShowing());

    window.choose (PlotViewKind::phase);
    ASSERT_TRUE (toggle ("unwrappedPhase")->isShowing());
    EXPECT_EQ (window.picture ("phasePlot")->getView().y, juce::Range<double> (-180.0, 180.0));

    // The delay of 2 ms kept, the phase turns 40 times over 20 kHz.
    toggle ("unwrappedPhase")->triggerClick();
    toggle ("keepPhaseDelay")->triggerClick();
    // 40 turns are -14400 degrees; asking for 39, or -14040, leaves some margin at the end of the
    // band. The picture is looked up at each try and may be absent while it is being replaced.
    ASSERT_TRUE (pumpUntil ([&] { return window.picture ("phasePlot") != nullptr && window.picture ("phasePlot")->getView().y.getStart() < -360.0 * 39.0; }));

    window.choose (PlotViewKind::overview);
    EXPECT_FALSE (toggle ("unwrappedPhase")->isShowing());
}
} // namespace
