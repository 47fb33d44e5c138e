#include "analysis/Measurements.h"
#include "plots/DecayCurvePlot.h"
#include "plots/DistortionPlot.h"
#include "plots/EnergyTimePlot.h"
#include "plots/MagnitudePlot.h"
#include "plots/PlotFrame.h"
#include "plots/PlotImage.h"
#include "plots/ReverberationTimePlot.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>

namespace
{
const juce::Colour background { 0xff212121 };
const juce::Colour mainCurve = PlotStyle::curveColour (0);

std::vector<double> logGrid()
{
    std::vector<double> frequencies;
    for (double f = 20.0; f <= 20000.0; f *= std::pow (2.0, 1.0 / 48.0))
        frequencies.push_back (f);

    return frequencies;
}

std::vector<double> levelsOver (const std::vector<double>& frequencies, double atOneKilohertz, double perDecade)
{
    std::vector<double> levels;
    for (auto f : frequencies)
        levels.push_back (atOneKilohertz + perDecade * std::log10 (f / 1000.0));

    return levels;
}

std::vector<float> decayingResponse()
{
    std::vector<float> samples (4800);
    juce::Random random (42);

    for (size_t i = 100; i < samples.size(); ++i)
        samples[i] = std::exp (-(float) (i - 100) / 400.0f) * (random.nextFloat() - 0.5f);

    samples[100] = 1.0f;
    return samples;
}

/** A straight decay of 60 dB in reverberationSeconds, down to -70 dB. */
DecayCurve straightDecay (const juce::String& name, double reverberationSeconds)
{
    DecayCurve curve { name, {}, 0.001 };
    for (double level = 0.0; level > -70.0; level -= 60.0 / reverberationSeconds * curve.stepSeconds)
        curve.levelsDb.push_back ((float) level);

    return curve;
}

const juce::StringArray octaveNames { "63", "125", "250", "500", "1k", "2k", "4k", "8k" };

std::vector<double> octaveCentres()
{
    std::vector<double> centres;
    for (int i = -4; i <= 3; ++i)
        centres.push_back (1000.0 * std::pow (2.0, i));

    return centres;
}

ReverberationTimeData octaveTimes (std::vector<double> t20)
{
    return { octaveCentres(), octaveNames, t20, { 1.1, 1.0, 0.9, 0.85, 0.8, 0.75, 0.7, 0.6 },
             { 1.0, 0.95, 0.9, 0.8, 0.8, 0.7, 0.6, 0.5 }, { 44.0, 11300.0 } };
}

const std::vector<double> octaveT20 { 1.2, 1.1, 1.0, 0.9, 0.85, 0.8, 0.7, 0.6 };

struct PlotCase
{
    const char* name;
    PlotDrawing draw;
};

void PrintTo (const PlotCase& c, std::ostream* os) { *os << c.name; }

/** How many pixels of the area are close to the colour. */
int pixelsNear (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour)
{
    int count = 0;

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto pixel = image.getPixelAt (x, y);
            if (std::abs (pixel.getRed() - colour.getRed()) + std::abs (pixel.getGreen() - colour.getGreen())
                    + std::abs (pixel.getBlue() - colour.getBlue()) < 30)
                ++count;
        }

    return count;
}

class PlotDrawingTest : public ::testing::TestWithParam<PlotCase> {};

TEST_P (PlotDrawingTest, DrawsAReportPictureWithoutADisplay)
{
    ASSERT_EQ (std::getenv ("DISPLAY"), nullptr) << "the test must run without an X display";

    const auto image = renderPlotImage (GetParam().draw);

    EXPECT_EQ (image.getWidth(), 1200);
    EXPECT_EQ (image.getHeight(), 700);

    for (const auto corner : { juce::Point<int> (0, 0), juce::Point<int> (1199, 0), juce::Point<int> (0, 699), juce::Point<int> (1199, 699) })
        EXPECT_EQ (image.getPixelAt (corner.x, corner.y).getARGB(), background.getARGB());

    // The curve inside the plot area; text (white) in the title band above it and in the tick
    // labels below it.
    const juce::Rectangle<int> plotArea (100, 70, 1050, 540);
    EXPECT_GT (pixelsNear (image, plotArea, mainCurve), 200);
    EXPECT_GT (pixelsNear (image, { 300, 0, 600, 55 }, juce::Colours::white), 50) << "no title";
    EXPECT_GT (pixelsNear (image, { 90, 630, 1100, 70 }, juce::Colours::white), 50) << "no axis label";
    EXPECT_GT (pixelsNear (image, { 0, 60, 90, 560 }, PlotStyle::secondaryText), 50) << "no tick labels";
}

INSTANTIATE_TEST_SUITE_P (Plots, PlotDrawingTest, ::testing::Values (
    PlotCase { "energy-time curve",
               [] (juce::Graphics& g, juce::Rectangle<int> bounds) { drawEnergyTimeCurve (g, bounds, decayingResponse(), 48000.0, 100); } },
    PlotCase { "magnitude response",
               [] (juce::Graphics& g, juce::Rectangle<int> bounds)
               {
                   const auto frequencies = logGrid();
                   drawMagnitudeResponse (g, bounds, { frequencies, levelsOver (frequencies, 0.0, 3.0), levelsOver (frequencies, 0.0, 3.0),
                                                       "1/6 octave", { 20.0, 20000.0 } });
               } },
    PlotCase { "distortion in dB",
               [] (juce::Graphics& g, juce::Rectangle<int> bounds)
               {
                   const auto frequencies = logGrid();
                   drawDistortion (g, bounds, { frequencies, { levelsOver (frequencies, -50.0, -10.0), levelsOver (frequencies, -60.0, -10.0) },
                                                levelsOver (frequencies, -48.0, -10.0), { 20.0, 20000.0 } },
                                   DistortionScale::decibels);
               } },
    PlotCase { "distortion in percent",
               [] (juce::Graphics& g, juce::Rectangle<int> bounds)
               {
                   const auto frequencies = logGrid();
                   drawDistortion (g, bounds, { frequencies, { levelsOver (frequencies, -50.0, -10.0) },
                                                levelsOver (frequencies, -48.0, -10.0), { 20.0, 20000.0 } },
                                   DistortionScale::percent);
               } },
    PlotCase { "energy decay curves",
               [] (juce::Graphics& g, juce::Rectangle<int> bounds)
               {
                   std::vector<DecayCurve> bands;
                   for (int i = 0; i < octaveNames.size(); ++i)
                       bands.push_back (straightDecay (octaveNames[i] + " Hz", 1.2 - 0.08 * i));

                   drawDecayCurves (g, bounds, bands, straightDecay ("Broadband", 0.9));
               } },
    PlotCase { "reverberation times",
               [] (juce::Graphics& g, juce::Rectangle<int> bounds) { drawReverberationTimes (g, bounds, octaveTimes (octaveT20)); } }));

TEST (ReverberationTimePlot, LeavesAGapWhereAFigureIsMissing)
{
    auto gapped = octaveT20;
    gapped[4] = std::numeric_limits<double>::quiet_NaN(); // 1 kHz

    // The strip between 500 Hz and 2 kHz, clear of their dots: the 1 kHz dot and the lines to it.
    const auto x = [] (double hz) { return 92 + juce::roundToInt (std::log (hz / 44.0) / std::log (11300.0 / 44.0) * (1200 - 92 - 32)); };
    const juce::Rectangle<int> strip (x (500.0) + 8, 60, x (2000.0) - x (500.0) - 16, 700 - 60 - 74);

    const auto whole = renderPlotImage ([] (juce::Graphics& g, juce::Rectangle<int> bounds) { drawReverberationTimes (g, bounds, octaveTimes (octaveT20)); });
    const auto withGap = renderPlotImage ([&gapped] (juce::Graphics& g, juce::Rectangle<int> bounds) { drawReverberationTimes (g, bounds, octaveTimes (gapped)); });

    EXPECT_GT (pixelsNear (whole, strip, mainCurve), 20);
    EXPECT_EQ (pixelsNear (withGap, strip, mainCurve), 0);
    EXPECT_GT (pixelsNear (withGap, whole.getBounds(), mainCurve), 200) << "the other figures still stand";
}

TEST (ReverberationTimePlot, AFigureFarAboveTheOthersDoesNotSquashThem)
{
    auto withOutlier = octaveT20;
    withOutlier[4] = 200.0; // 1 kHz

    // The 63 Hz column, clear of the frame: the 1.2 s dot stands above the plot's lowest tenth.
    const auto x = 92 + juce::roundToInt (std::log (63.0 / 44.0) / std::log (11300.0 / 44.0) * (1200 - 92 - 32));
    const auto plotBottom = 700 - 74;
    const juce::Rectangle<int> aboveTheFoot (x - 6, 60, 12, (plotBottom - 60) * 9 / 10);

    const auto image = renderPlotImage ([&withOutlier] (juce::Graphics& g, juce::Rectangle<int> bounds) { drawReverberationTimes (g, bounds, octaveTimes (withOutlier)); });

    EXPECT_GT (pixelsNear (image, aboveTheFoot, mainCurve), 20);
}

TEST (PlotFonts, DrawTextWithoutADisplay)
{
    ASSERT_EQ (std::getenv ("DISPLAY"), nullptr);

    const auto image = renderPlotImage ([] (juce::Graphics& g, juce::Rectangle<int> bounds)
    {
        g.fillAll (juce::Colours::black);
        g.setColour (juce::Colours::white);
        g.setFont (juce::FontOptions (40.0f));
        g.drawText ("Frequency (Hz)", bounds, juce::Justification::centred);
    }, 400, 100);

    EXPECT_GT (pixelsNear (image, image.getBounds(), juce::Colours::white), 200);
}

TEST (EnergyTimeCurve, IsTheSquaredResponseOverItsPeakInDecibels)
{
    const auto levels = energyTimeCurveDb ({ 0.5f, -1.0f, 0.1f, 0.0f });

    EXPECT_NEAR (levels[0], -6.0206, 1.0e-4);
    EXPECT_EQ (levels[1], 0.0);
    EXPECT_NEAR (levels[2], -20.0, 1.0e-5); // 0.1f is not 0.1
    EXPECT_TRUE (std::isinf (levels[3]) && levels[3] < 0.0);
    EXPECT_TRUE (std::isinf (energyTimeCurveDb ({ 0.0f, 0.0f })[0]));
}

struct TickCase
{
    double minimum, maximum;
    std::vector<double> expectedTicks;
    juce::StringArray expectedTexts;
};

class FrequencyTickTest : public ::testing::TestWithParam<TickCase> {};

TEST_P (FrequencyTickTest, FallOnOneTwoAndFiveOfEveryDecade)
{
    const auto& c = GetParam();
    const auto axis = PlotAxis::logarithmicFrequency ("Frequency (Hz)", c.minimum, c.maximum);

    EXPECT_EQ (axis.ticks, c.expectedTicks);

    juce::StringArray texts;
    for (auto tick : axis.ticks)
        texts.add (axis.tickText (tick));

    EXPECT_EQ (texts, c.expectedTexts);
}

INSTANTIATE_TEST_SUITE_P (Ranges, FrequencyTickTest, ::testing::Values (
    TickCase { 20.0, 20000.0,
               { 20, 50, 100, 200, 500, 1000, 2000, 5000, 10000, 20000 },
               { "20", "50", "100", "200", "500", "1k", "2k", "5k", "10k", "20k" } },
    TickCase { 1.0, 100000.0,
               { 1, 2, 5, 10, 20, 50, 100, 200, 500, 1000, 2000, 5000, 10000, 20000, 50000, 100000 },
               { "1", "2", "5", "10", "20", "50", "100", "200", "500", "1k", "2k", "5k", "10k", "20k", "50k", "100k" } }));

TEST (LinearTicks, AreRoundSteps)
{
    EXPECT_EQ (PlotAxis::linear ("dB", -100.0, 5.0, 11).ticks,
               (std::vector<double> { -100, -90, -80, -70, -60, -50, -40, -30, -20, -10, 0 }));
    EXPECT_EQ (PlotAxis::linear ("ms", -10.0, 490.0, 12).ticks.front(), 0.0);
}
} // namespace

namespace
{
/** The highest row in the columns around x where a pixel is near colour; -1 when none is. */
int topmostRowNear (const juce::Image& image, juce::Rectangle<int> area, int x, juce::Colour colour)
{
    for (int y = area.getY(); y < area.getBottom(); ++y)
        if (pixelsNear (image, { x - 2, y, 5, 1 }, colour) > 0)
            return y;

    return -1;
}

TEST (MagnitudeOverlay, DrawsEachResponseAtItsLevelInItsColour)
{
    const auto frequencies = logGrid();
    const auto loud = PlotStyle::curveColour (1), quiet = PlotStyle::curveColour (2);
    const std::vector<MagnitudeCurve> curves { { "Seat 1", loud, frequencies, std::vector<double> (frequencies.size(), 0.0) },
                                               { "Seat 2", quiet, frequencies, std::vector<double> (frequencies.size(), -20.0) } };
    const auto image = renderPlotImage ([&] (juce::Graphics& g, juce::Rectangle<int> bounds) { drawMagnitudeResponses (g, bounds, curves, { 20.0, 20000.0 }); });

    // The axis tops out 5 dB above the loudest, rounded up to 5 dB, and spans 60 dB.
    const PlotFrame frame (image.getBounds(), PlotAxis::logarithmicFrequency ("Frequency (Hz)", 20.0, 20000.0),
                           PlotAxis::linear ("Magnitude (dB)", -55.0, 5.0, 7));
    const auto area = frame.getPlotArea().toNearestInt();
    const auto x = juce::roundToInt (frame.toScreen (100.0, 0.0).x);

    EXPECT_NEAR (topmostRowNear (image, area, x, loud), frame.toScreen (100.0, 0.0).y, 2.0);
    EXPECT_NEAR (topmostRowNear (image, area, x, quiet), frame.toScreen (100.0, -20.0).y, 2.0);
}

TEST (EnergyTimeOverlay, DrawsEveryResponseAgainstTheLoudestPeak)
{
    std::vector<float> loudPulse (4800, 0.0f), quietPulse (4800, 0.0f);
    loudPulse[100] = 1.0f;
    quietPulse[100] = 0.1f; // -20 dB
    const auto loud = PlotStyle::curveColour (1), quiet = PlotStyle::curveColour (2);
    const auto image = renderPlotImage ([&] (juce::Graphics& g, juce::Rectangle<int> bounds)
    {
        drawEnergyTimeCurves (g, bounds, { { "Seat 1", loud, loudPulse, 48000.0, 50 }, { "Seat 2", quiet, quietPulse, 48000.0, 50 } });
    });

    const auto firstMs = -50.0 / 48.0, lastMs = 4749.0 / 48.0;
    const PlotFrame frame (image.getBounds(), PlotAxis::linear ("Time (ms)", firstMs, lastMs, 12),
                           PlotAxis::linear ("Level re loudest peak (dB)", -100.0, 5.0, 11));
    const auto area = frame.getPlotArea().toNearestInt();
    const auto x = juce::roundToInt (frame.toScreen (50.0 / 48.0, 0.0).x);

    EXPECT_NEAR (topmostRowNear (image, area, x, loud), frame.toScreen (0.0, 0.0).y, 2.0);
    EXPECT_NEAR (topmostRowNear (image, area, x, quiet), frame.toScreen (0.0, -20.0).y, 2.0);
}

TEST (TotalDistortionOverlay, DrawsEachTotalAtItsLevelInItsColour)
{
    const auto frequencies = logGrid();
    const auto more = PlotStyle::curveColour (1), less = PlotStyle::curveColour (2);
    const std::vector<TotalDistortionCurve> curves { { "Seat 1", more, frequencies, std::vector<double> (frequencies.size(), -40.0) },
                                                     { "Seat 2", less, frequencies, std::vector<double> (frequencies.size(), -60.0) } };
    const auto image = renderPlotImage ([&] (juce::Graphics& g, juce::Rectangle<int> bounds)
    {
        drawTotalDistortions (g, bounds, curves, { 20.0, 20000.0 });
    });

    // The axis tops out at the highest level rounded up to 10 dB, and spans 80 dB.
    const PlotFrame frame (image.getBounds(), PlotAxis::logarithmicFrequency ("Frequency (Hz)", 20.0, 20000.0),
                           PlotAxis::linear ("Level re fundamental (dB)", -120.0, -40.0, 9));
    const auto area = frame.getPlotArea().toNearestInt();
    const auto x = juce::roundToInt (frame.toScreen (100.0, 0.0).x);

    EXPECT_NEAR (topmostRowNear (image, area, x, more), frame.toScreen (100.0, -40.0).y, 2.0);
    EXPECT_NEAR (topmostRowNear (image, area, x, less), frame.toScreen (100.0, -60.0).y, 2.0);
}
} // namespace
