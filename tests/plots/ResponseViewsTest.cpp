#include "analysis/FrequencyResponse.h"
#include "plots/AnalysisPlots.h"
#include "plots/PlotFrame.h"
#include "plots/PlotImage.h"
#include "plots/ResponseViews.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>
#include <tuple>

namespace
{
constexpr double sampleRate = 48000.0;

/** A pure delay: one impulse, peakIndex samples after time zero, in a response a second long. */
std::shared_ptr<const ImpulseResponseAnalysis> delayedImpulse (int timeZeroIndex, int peakIndex, float height, int length = 48000)
{
    auto analysis = std::make_shared<ImpulseResponseAnalysis>();
    analysis->sampleRate = sampleRate;
    analysis->timeZeroIndex = timeZeroIndex;
    analysis->impulseResponse.assign ((size_t) length, 0.0f);
    analysis->impulseResponse[(size_t) (timeZeroIndex + peakIndex)] = height;
    analysis->figures.latencySamples = peakIndex;
    analysis->validBand = { 20.0, 20000.0 };
    analysis->response = frequencyResponseOf ({ analysis->impulseResponse.begin(), analysis->impulseResponse.end() },
                                              timeZeroIndex, sampleRate, analysis->validBand, 6);
    return analysis;
}

std::vector<OverlaidResponse> oneResponse()
{
    return { { "Seat 1", PlotStyle::curveColour (0), delayedImpulse (100, 480, 0.5f), {} } };
}

std::vector<OverlaidResponse> twoResponses()
{
    return { { "Seat 1", PlotStyle::curveColour (0), delayedImpulse (100, 480, 0.5f), {} },
             { "Seat 2", PlotStyle::curveColour (1), delayedImpulse (100, 960, 0.25f), {} } };
}

const juce::Rectangle<float> plotArea (100.0f, 50.0f, 1000.0f, 500.0f);

/** The readout at the point of the curve at x, y on the plot's start view. */
juce::String readoutAt (const ExplorablePlot& plot, double x, double y)
{
    const auto view = plot.initialView();
    const juce::Point<float> pointer (plotArea.getX() + (float) ViewAxis::proportionOf (view.x, x, plot.logarithmicX) * plotArea.getWidth(),
                                      plotArea.getBottom() - (float) ViewAxis::proportionOf (view.y, y, plot.logarithmicY) * plotArea.getHeight());
    const auto point = plot.nearestPoint (view, plotArea, pointer);
    return point.has_value() ? plot.readoutText (*point) : juce::String();
}

TEST (ImpulseResponseView, StartsAboutThePeakAndReachesOverTheWholeResponse)
{
    // The peak lies 10 ms after time zero; the response runs from -100 samples to its end.
    const auto plot = ResponseViews::impulseResponses (oneResponse());
    EXPECT_NEAR (plot.fullView.x.getStart(), -100.0 / 48.0, 1.0e-9);
    EXPECT_NEAR (plot.fullView.x.getEnd(), 47899.0 / 48.0, 1.0e-9);
    ASSERT_TRUE (plot.startView.has_value());
    EXPECT_TRUE (plot.startView->x.contains (10.0));
    EXPECT_GE (plot.startView->x.getStart(), 10.0 - 10.0);
    EXPECT_LE (plot.startView->x.getEnd(), 10.0 + 50.0);

    // Normalised to the peak, read sample by sample.
    EXPECT_EQ (readoutAt (plot, 10.0, 1.0), "Impulse response: 10.0 ms, 1.000");
    EXPECT_EQ (readoutAt (plot, 10.0 + 1.0 / 48.0, 0.0), "Impulse response: 10.0 ms, 0.000");
}

TEST (ImpulseResponseView, ReadsALongResponseSampleBySampleAboutItsPeak)
{
    // Ten seconds: far more samples than the readout keeps of the whole, yet near the peak every one.
    const std::vector<OverlaidResponse> responses { { "Hall", PlotStyle::curveColour (0), delayedImpulse (100, 240, 0.5f, 480000), {} } };
    const auto plot = ResponseViews::impulseResponses (responses);
    EXPECT_LT (plot.curves.front().xs.size(), 70000u);
    EXPECT_EQ (readoutAt (plot, 5.0, 1.0), "Impulse response: 5.00 ms, 1.000");
    EXPECT_EQ (readoutAt (plot, 5.0 + 1.0 / 48.0, 0.0), "Impulse response: 5.02 ms, 0.000");
    EXPECT_EQ (readoutAt (plot, 5.0 - 1.0 / 48.0, 0.0), "Impulse response: 4.98 ms, 0.000");
}

TEST (ImpulseResponseView, ComparesSeveralAgainstTheLoudestPeakUnderTheirNames)
{
    const auto plot = ResponseViews::impulseResponses (twoResponses());
    ASSERT_EQ (plot.curves.size(), 2u);
    EXPECT_EQ (readoutAt (plot, 10.0, 1.0), "Seat 1: 10.0 ms, 1.000");
    EXPECT_EQ (readoutAt (plot, 20.0, 0.5), "Seat 2: 20.0 ms, 0.500");
    EXPECT_TRUE (plot.startView->x.contains (20.0));
}

TEST (StepResponseView, OfADelayedImpulseStepsUpToOneAtThePeak)
{
    const auto plot = ResponseViews::stepResponses (oneResponse());
    EXPECT_EQ (readoutAt (plot, 10.0 - 1.0 / 48.0, 0.0), "Step response: 9.98 ms, 0.000");
    EXPECT_EQ (readoutAt (plot, 12.0, 1.0), "Step response: 12.0 ms, 1.000");
}

struct PhaseCase
{
    const char* name;
    PhaseOptions options;
    double (*expectedDegrees) (double hz); // of a delay of 10 ms
};

void PrintTo (const PhaseCase& c, std::ostream* os) { *os << c.name; }

class PhaseViewTest : public ::testing::TestWithParam<PhaseCase> {};

TEST_P (PhaseViewTest, TakesOutTheDelayToThePeakUnlessKept)
{
    const auto& c = GetParam();
    const auto plot = ResponseViews::phases (oneResponse(), c.options);
    ASSERT_EQ (plot.curves.size(), 1u);
    const auto& curve = plot.curves.front();
    EXPECT_GE (curve.xs.front(), 20.0 * (1.0 - 1.0e-9));
    EXPECT_LE (curve.xs.back(), 20000.0 * (1.0 + 1.0e-9));
    EXPECT_TRUE (plot.logarithmicX);

    for (size_t i = 0; i < curve.xs.size(); ++i)
    {
        if (std::isnan (curve.ys[i]))
            continue; // where the wrapped phase breaks

        ASSERT_NEAR (curve.ys[i], c.expectedDegrees (curve.xs[i]), 1.0e-3) << curve.xs[i] << " Hz";
        ASSERT_TRUE (plot.fullView.y.contains (curve.ys[i]) || curve.ys[i] == plot.fullView.y.getEnd());
    }
}

double noPhase (double) { return 0.0; }
double delayPhase (double hz) { return -360.0 * hz * 0.01; }
double wrappedDelayPhase (double hz) { return juce::radiansToDegrees (std::remainder (juce::degreesToRadians (delayPhase (hz)), juce::MathConstants<double>::twoPi)); }

INSTANTIATE_TEST_SUITE_P (Options, PhaseViewTest, ::testing::Values (
    PhaseCase { "wrapped, delay taken out", { false, false }, noPhase },
    PhaseCase { "unwrapped, delay taken out", { true, false }, noPhase },
    PhaseCase { "wrapped, delay kept", { false, true }, wrappedDelayPhase },
    PhaseCase { "unwrapped, delay kept", { true, true }, delayPhase }));

TEST (PhaseView, UnwrappedStartsWithinHalfATurnOfNought)
{
    // Whole turns that unwrapping from 0 Hz left in the phase mean nothing.
    auto turned = std::make_shared<ImpulseResponseAnalysis> (*delayedImpulse (100, 480, 0.5f));

    for (auto& radians : turned->response.phaseRadians)
        radians += 3.0 * juce::MathConstants<double>::twoPi;

    const std::vector<OverlaidResponse> responses { { "Seat 1", PlotStyle::curveColour (0), turned, {} } };

    for (const auto& curve : ResponseViews::phases (responses, { true, false }).curves)
        for (const auto degrees : curve.ys)
            ASSERT_NEAR (degrees, 0.0, 1.0e-3);
}

TEST (GroupDelayView, OfADelayIsThatDelayOrNoneReThePeak)
{
    for (const auto keep : { false, true })
    {
        const auto plot = ResponseViews::groupDelays (twoResponses(), { false, keep });
        ASSERT_EQ (plot.curves.size(), 2u);

        for (size_t c = 0; c < 2; ++c)
        {
            const auto expectedMs = keep ? 10.0 * (double) (c + 1) : 0.0;

            for (const auto delay : plot.curves[c].ys)
                ASSERT_NEAR (delay, expectedMs, 1.0e-6) << plot.curves[c].name;

            EXPECT_TRUE (plot.fullView.y.contains (expectedMs));
        }
    }
}

TEST (ResponseViews, DrawWithoutADisplayWithTheirCurvesInColour)
{
    const auto responses = twoResponses();

    for (const auto& plot : { ResponseViews::impulseResponses (responses), ResponseViews::stepResponses (responses),
                              ResponseViews::phases (responses, {}), ResponseViews::groupDelays (responses, {}) })
    {
        const auto image = renderPlotImage (plot.fileDrawing());
        int coloured = 0;

        for (int y = 0; y < image.getHeight(); y += 2)
            for (int x = 0; x < image.getWidth(); x += 2)
                if (image.getPixelAt (x, y).getPixelARGB().getNativeARGB() == PlotStyle::curveColour (1).getPixelARGB().getNativeARGB())
                    ++coloured;

        EXPECT_GT (coloured, 10);
    }
}
} // namespace

/** Compared, calibrated responses read in dB SPL, each moved by its own calibration; with one
    of them uncalibrated, all stay in dB, as two units cannot share the axis. */
TEST (MagnitudesView, AreInDbSplWhereEveryResponseIsCalibrated)
{
    struct Case
    {
        std::optional<double> secondOffsetDb; // none: the second is not calibrated
        juce::String unit;
        double firstShiftDb, secondShiftDb;
    };

    for (const auto& [secondOffset, unit, firstShift, secondShift] : { Case { 110.0, "dB SPL", 120.0, 110.0 }, Case { {}, "dB", 0.0, 0.0 } })
    {
        auto responses = twoResponses();

        for (auto& overlaid : responses)
            overlaid.response = overlaid.analysis->response;

        responses[0].level = { 120.0, "dB SPL" };

        if (secondOffset.has_value())
            responses[1].level = { *secondOffset, "dB SPL" };

        const auto plot = AnalysisPlots::explorableMagnitudes (responses);
        EXPECT_EQ (plot.yText (-6.0), "-6.0 " + unit);

        for (const auto& [curve, response, shift] : { std::tuple { 0, responses[0].response, firstShift }, std::tuple { 1, responses[1].response, secondShift } })
        {
            const auto& levels = response.smoothedMagnitudeDb.empty() ? response.magnitudeDb : response.smoothedMagnitudeDb;
            ASSERT_EQ (plot.curves[(size_t) curve].ys.size(), levels.size());
            EXPECT_NEAR (plot.curves[(size_t) curve].ys[levels.size() / 2], levels[levels.size() / 2] + shift, 1e-9) << unit;
        }
    }
}
