#include "plots/DecayCurvePlot.h"
#include "plots/ExplorablePlot.h"
#include "plots/MagnitudePlot.h"
#include "plots/PlotFrame.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
//==============================================================================
struct ZoomCase
{
    const char* name;
    juce::Range<double> range;
    bool logarithmic;
    double anchor, factor;
};

void PrintTo (const ZoomCase& c, std::ostream* os) { *os << c.name; }

class ViewZoomTest : public ::testing::TestWithParam<ZoomCase> {};

TEST_P (ViewZoomTest, KeepsTheAnchorWhereItWasAndScalesTheSpan)
{
    const auto& c = GetParam();
    const auto zoomed = ViewAxis::zoomedAbout (c.range, c.anchor, c.factor, c.logarithmic);

    EXPECT_NEAR (ViewAxis::proportionOf (zoomed, c.anchor, c.logarithmic), ViewAxis::proportionOf (c.range, c.anchor, c.logarithmic), 1.0e-12);

    // A log axis scales its ratio geometrically: 20 Hz to 20 kHz at half the span is sqrt (1000) wide.
    if (c.logarithmic)
        EXPECT_NEAR (zoomed.getEnd() / zoomed.getStart(), std::pow (c.range.getEnd() / c.range.getStart(), c.factor), 1.0e-9);
    else
        EXPECT_NEAR (zoomed.getLength(), c.range.getLength() * c.factor, 1.0e-9);
}

INSTANTIATE_TEST_SUITE_P (Axes, ViewZoomTest, ::testing::Values (
    ZoomCase { "linear in about a level", { -60.0, 10.0 }, false, -12.5, 0.5 },
    ZoomCase { "linear out about its start", { 0.0, 500.0 }, false, 0.0, 3.0 },
    ZoomCase { "log in about 1 kHz", { 20.0, 20000.0 }, true, 1000.0, 0.5 },
    ZoomCase { "log out about 50 Hz", { 100.0, 1000.0 }, true, 50.0, 2.0 }));

TEST (ViewAxis, PansALogAxisByRatios)
{
    const auto panned = ViewAxis::shifted ({ 100.0, 1000.0 }, 1.0, true);
    EXPECT_NEAR (panned.getStart(), 1000.0, 1.0e-9);
    EXPECT_NEAR (panned.getEnd(), 10000.0, 1.0e-9);

    // Geometric middle of 20 Hz and 20 kHz.
    EXPECT_NEAR (ViewAxis::valueAt ({ 20.0, 20000.0 }, 0.5, true), std::sqrt (20.0 * 20000.0), 1.0e-9);
}

TEST (ViewAxis, KeepsAViewWithinItsLimits)
{
    const auto moved = ViewAxis::keptWithin ({ 10000.0, 40000.0 }, { 20.0, 20000.0 }, true);
    EXPECT_NEAR (moved.getStart(), 5000.0, 1.0e-9);
    EXPECT_NEAR (moved.getEnd(), 20000.0, 1.0e-9);

    EXPECT_EQ (ViewAxis::keptWithin ({ -200.0, 50.0 }, { -100.0, 10.0 }, false), juce::Range<double> (-100.0, 10.0));
}

TEST (AxisRange, PlacesTicksAnewForTheView)
{
    const auto levels = PlotAxis::linear ("Magnitude (dB)", -60.0, 10.0, 7).withRange ({ -12.0, -3.0 });
    EXPECT_EQ (levels.ticks, (std::vector<double> { -12, -10, -8, -6, -4 }));

    // Where there is little room, fewer of them at a longer step.
    EXPECT_EQ (PlotAxis::linear ("Time (ms)", 0.0, 500.0, 12).withRange ({ 0.0, 500.0 }, 6).ticks,
               (std::vector<double> { 0, 100, 200, 300, 400, 500 }));

    // Between two ticks of 1, 2 and 5 a log axis takes round steps.
    const auto frequencies = PlotAxis::logarithmicFrequency ("Frequency (Hz)", 20.0, 20000.0).withRange ({ 1010.0, 1900.0 });
    EXPECT_EQ (frequencies.ticks, (std::vector<double> { 1200, 1400, 1600, 1800 }));
    EXPECT_EQ (frequencies.tickText (1200.0), "1.2k");

    // Ticks that a plot set itself stay.
    auto bands = PlotAxis::logarithmicFrequency ("Frequency (Hz)", 44.0, 11300.0);
    bands.ticks = { 63.0, 125.0, 250.0 };
    bands.placeTicks = {};
    EXPECT_EQ (bands.withRange ({ 100.0, 300.0 }).ticks, bands.ticks);
}

//==============================================================================
ExplorablePlot twoLevels()
{
    ExplorablePlot plot;
    plot.fullView = { { 20.0, 20000.0 }, { -40.0, 10.0 } };
    plot.logarithmicX = true;
    plot.xText = ReadoutText::hertz;
    plot.yText = ReadoutText::decibels;

    for (const auto& [name, level] : { std::pair<const char*, double> { "Upper", -10.0 }, { "Lower", -20.0 } })
    {
        TracedCurve curve { name, {}, {} };
        for (double f = 20.0; f <= 20000.0; f *= std::pow (2.0, 1.0 / 12.0))
        {
            curve.xs.push_back (f);
            curve.ys.push_back (level);
        }
        plot.curves.push_back (curve);
    }

    return plot;
}

struct ReadoutCase
{
    double pointerHz, pointerDb;
    juce::String expected;
};

class ReadoutTest : public ::testing::TestWithParam<ReadoutCase> {};

TEST_P (ReadoutTest, SnapsToTheNearestCurvesPointAndNamesItsValuesWithUnits)
{
    const auto plot = twoLevels();
    const juce::Rectangle<float> area (100.0f, 50.0f, 1000.0f, 500.0f);
    const auto& view = plot.fullView;
    const juce::Point<float> pointer (area.getX() + (float) ViewAxis::proportionOf (view.x, GetParam().pointerHz, true) * area.getWidth(),
                                      area.getBottom() - (float) ViewAxis::proportionOf (view.y, GetParam().pointerDb, false) * area.getHeight());

    const auto point = plot.nearestPoint (view, area, pointer);
    ASSERT_TRUE (point.has_value());
    EXPECT_EQ (plot.readoutText (*point), GetParam().expected);
}

// The curves' points lie a twelfth of an octave apart from 20 Hz: 1 kHz is not one of them,
// 20 * 2^(68/12) = 1016 Hz is the nearest, as 100 Hz is 20 * 2^(28/12) = 100.8 Hz.
INSTANTIATE_TEST_SUITE_P (Pointers, ReadoutTest, ::testing::Values (
    ReadoutCase { 1000.0, -12.0, "Upper: 1.02 kHz, -10.0 dB" },
    ReadoutCase { 1000.0, -18.0, "Lower: 1.02 kHz, -20.0 dB" },
    ReadoutCase { 20.0, 5.0, "Upper: 20.0 Hz, -10.0 dB" },
    ReadoutCase { 100.0, -35.0, "Lower: 101 Hz, -20.0 dB" }));

TEST (Readout, OfAPlotThatGivesNoUnitsIsThePlainValue)
{
    auto plot = twoLevels();
    plot.xText = nullptr;
    plot.yText = nullptr;
    EXPECT_EQ (plot.readoutText ({ 1, 0 }), "Lower: 20.00, -20.00");
}

TEST (Readout, FindsNothingWhereNoCurveHasAPointInTheView)
{
    auto plot = twoLevels();
    for (auto& curve : plot.curves)
        curve.xs.assign (curve.xs.size(), 5.0); // all below the view

    EXPECT_FALSE (plot.nearestPoint (plot.fullView, { 0.0f, 0.0f, 500.0f, 300.0f }, { 250.0f, 150.0f }).has_value());
}

//==============================================================================
struct LegendCase
{
    const char* name;
    std::vector<double> xs, ys; // on axes from 0 to 1
    juce::String expectedCorner;
};

void PrintTo (const LegendCase& c, std::ostream* os) { *os << c.name; }

class LegendPlacementTest : public ::testing::TestWithParam<LegendCase> {};

TEST_P (LegendPlacementTest, TakesACornerThatTheCurvesLeaveEmpty)
{
    const auto& c = GetParam();
    juce::Image image (juce::Image::ARGB, 600, 400, true);
    juce::Graphics g (image);
    const PlotFrame frame (image.getBounds(), PlotAxis::linear ("x", 0.0, 1.0, 5), PlotAxis::linear ("y", 0.0, 1.0, 5));
    frame.drawCurve (g, c.xs, c.ys, juce::Colours::white, 2.0f);

    const std::vector<LegendEntry> entries { { "First curve", juce::Colours::white }, { "Second", juce::Colours::red } };
    const auto legend = frame.legendArea (entries);

    // Every point of the curves, densely along their segments: none within the legend.
    int inside = 0;
    for (size_t i = 0; i + 1 < c.xs.size(); ++i)
        for (double t = 0.0; t <= 1.0; t += 0.001)
            inside += legend.contains (frame.toScreen (c.xs[i] + t * (c.xs[i + 1] - c.xs[i]), c.ys[i] + t * (c.ys[i + 1] - c.ys[i]))) ? 1 : 0;

    EXPECT_EQ (inside, 0);

    const auto area = frame.getPlotArea();
    const auto corner = juce::String (legend.getCentreY() < area.getCentreY() ? "top" : "bottom")
                        + (legend.getCentreX() > area.getCentreX() ? " right" : " left");
    EXPECT_EQ (corner, c.expectedCorner);
}

INSTANTIATE_TEST_SUITE_P (Curves, LegendPlacementTest, ::testing::Values (
    LegendCase { "falling: the top right stays empty", { 0.0, 1.0 }, { 1.0, 0.0 }, "top right" },
    LegendCase { "rising through the top right", { 0.0, 1.0 }, { 0.0, 1.0 }, "top left" },
    LegendCase { "flat along the top", { 0.0, 1.0 }, { 0.95, 0.95 }, "bottom right" },
    LegendCase { "a peak in the middle, high at both ends", { 0.0, 0.5, 1.0 }, { 0.9, 0.1, 0.9 }, "bottom right" }));

//==============================================================================
struct LabelCase
{
    juce::String xLabel, yLabel;
};

class AxisLabelTest : public ::testing::TestWithParam<std::tuple<LabelCase, juce::Rectangle<int>>> {};

TEST_P (AxisLabelTest, FitWholeWithTheirUnitsAtTheMeasurementWindowsSmallestCells)
{
    const auto& [labels, bounds] = GetParam();
    const PlotFrame frame (bounds, PlotAxis::logarithmicFrequency (labels.xLabel, 20.0, 20000.0), PlotAxis::linear (labels.yLabel, -60.0, 0.0, 7));

    for (const auto& placement : { frame.xLabelPlacement(), frame.yLabelPlacement() })
    {
        EXPECT_LE (juce::GlyphArrangement::getStringWidth (placement.font, placement.text), placement.area.getWidth()) << placement.text;
        EXPECT_GE (placement.font.getHeight(), 10.0f) << placement.text << " is too small to read";
    }

    const auto x = frame.xLabelPlacement().area;
    const auto y = frame.yLabelPlacement();
    EXPECT_TRUE (bounds.toFloat().contains (x)) << x.toString();
    // The y label reads upwards, its length along the height.
    EXPECT_LE (y.area.getWidth(), (float) bounds.getHeight());
    EXPECT_TRUE (bounds.toFloat().contains (y.area.getCentre()));
}

// The labels of the pictures in the measurement window, in the cells that it gives them at its
// smallest (880 × 828): three rows of 416 × 200, and two columns of 205 × 313 beside the table
// of room acoustics.
INSTANTIATE_TEST_SUITE_P (Window, AxisLabelTest, ::testing::Combine (
    ::testing::Values (LabelCase { "Time (ms)", "Level re peak (dB)" },
                       LabelCase { "Frequency (Hz)", "Magnitude (dB)" },
                       LabelCase { "Frequency (Hz)", "Level re fundamental (dB)" },
                       LabelCase { "Time after the start (s)", "Level re start (dB)" },
                       LabelCase { "Frequency (Hz)", "Reverberation time (s)" },
                       LabelCase { "Time (ms)", "Amplitude re the loudest peak" },
                       LabelCase { "Time (ms)", "Step re the largest value" },
                       LabelCase { "Frequency (Hz)", "Unwrapped phase re the peak (degrees)" },
                       LabelCase { "Frequency (Hz)", "Group delay re the peak (ms)" }),
    ::testing::Values (juce::Rectangle<int> (416, 200), juce::Rectangle<int> (205, 313))));

TEST (PlotLayout, ReportPicturesKeepTheirMargins)
{
    EXPECT_EQ (PlotFrame::plotAreaWithin ({ 1200, 700 }), juce::Rectangle<float> (92.0f, 60.0f, 1200.0f - 92.0f - 32.0f, 700.0f - 60.0f - 74.0f));
}

//==============================================================================
struct MagnitudeRangeCase
{
    const char* name;
    double highestDb, lowestDb;
    juce::Range<double> expected;
};

void PrintTo (const MagnitudeRangeCase& c, std::ostream* os) { *os << c.name; }

class MagnitudeDataViewTest : public ::testing::TestWithParam<MagnitudeRangeCase> {};

TEST_P (MagnitudeDataViewTest, ReachesFromAboveTheTopToBelowTheLowestLevelWithinBounds)
{
    // A straight slope from the highest level at 20 Hz to the lowest at 20 kHz.
    const auto& c = GetParam();
    MagnitudeResponseData data;
    for (double f = 20.0; f <= 20000.0 * 1.0001; f *= std::pow (10.0, 0.01))
    {
        data.frequenciesHz.push_back (f);
        data.rawDb.push_back (c.highestDb + (c.lowestDb - c.highestDb) * std::log10 (f / 20.0) / 3.0);
    }

    const auto view = magnitudeDataView (data);
    EXPECT_EQ (view.x, data.displayRangeHz);
    EXPECT_NEAR (view.y.getStart(), c.expected.getStart(), 1.0e-9);
    EXPECT_NEAR (view.y.getEnd(), c.expected.getEnd(), 1.0e-9);
}

// The top as the file's plot has it: 5 dB above the highest level, rounded up to 5 dB; the
// bottom 5 dB below the lowest, rounded down, at least 30 dB and at most 90 dB below the top.
INSTANTIATE_TEST_SUITE_P (Responses, MagnitudeDataViewTest, ::testing::Values (
    MagnitudeRangeCase { "flat", 0.0, 0.0, { -25.0, 5.0 } },
    MagnitudeRangeCase { "falling 40 dB", 2.0, -38.0, { -45.0, 10.0 } },
    MagnitudeRangeCase { "falling 150 dB", 0.0, -150.0, { -85.0, 5.0 } }));
} // namespace

namespace
{
TEST (ZoomedCurve, RunsOnToTheEdgesOfTheView)
{
    // y = x from 0 to 10 in 1001 points, seen from 4.05 to 5.95 on both axes: the line crosses
    // the plot area from corner to corner, its points beyond the area left out of the path but
    // for the lines to the first ones inside.
    std::vector<double> values;
    for (int i = 0; i <= 1000; ++i)
        values.push_back (i * 0.01);

    juce::Image image (juce::Image::RGB, 600, 400, true);
    juce::Graphics g (image);
    const PlotFrame frame (image.getBounds(), PlotAxis::linear ("x", 0.0, 10.0, 5), PlotAxis::linear ("y", 0.0, 10.0, 5),
                           PlotView { { 4.05, 5.95 }, { 4.05, 5.95 } });
    frame.drawCurve (g, values, values, juce::Colours::red, 3.0f);

    for (const auto near : { frame.toScreen (4.07, 4.07), frame.toScreen (5.93, 5.93) })
        EXPECT_GT (image.getPixelAt ((int) near.x, (int) near.y).getRed(), 200) << near.toString();
}
} // namespace
