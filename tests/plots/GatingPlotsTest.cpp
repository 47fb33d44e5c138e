#include "plots/GatingPlots.h"
#include "plots/PlotFrame.h"
#include "plots/SpectrogramPlot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>

namespace
{
constexpr double plotRate = 48000.0;
constexpr double plotPi = 3.14159265358979323846;

/** A loudspeaker-like response: a damped 2 kHz ring 2 ms after time zero, and a reflection 5 ms
    after it. */
std::vector<float> speakerInRoom()
{
    std::vector<float> h (9600, 0.0f);

    for (int n = 0; n < 2000; ++n)
    {
        const auto ring = (float) (std::exp (-n / 20.0) * std::cos (2.0 * plotPi * 2000.0 * n / plotRate));
        h[(size_t) (576 + n)] += ring;
        h[(size_t) (816 + n)] += 0.5f * ring;
    }

    return h;
}

GatedResponse gatedSpeaker()
{
    GatingOptions options;
    options.gate.right.lengthSeconds = 0.004;
    return *gateResponse (speakerInRoom(), 480, plotRate, options).gated;
}

std::shared_ptr<const Spectrogram> spectrogramOfSine (double frequencyHz)
{
    std::vector<float> h (48000);

    for (size_t n = 0; n < h.size(); ++n)
        h[n] = (float) std::sin (2.0 * plotPi * frequencyHz * (double) n / plotRate);

    return std::make_shared<const Spectrogram> (*spectrogramOf (h, 0, plotRate).spectrogram);
}

bool isLike (juce::Colour pixel, juce::Colour colour)
{
    return std::abs (pixel.getRed() - colour.getRed()) + std::abs (pixel.getGreen() - colour.getGreen())
             + std::abs (pixel.getBlue() - colour.getBlue()) < 30;
}

template <typename Predicate>
int countWhere (const juce::Image& image, juce::Rectangle<int> area, Predicate&& predicate)
{
    int count = 0;

    for (auto y = area.getY(); y < area.getBottom(); ++y)
        for (auto x = area.getX(); x < area.getRight(); ++x)
            count += predicate (image.getPixelAt (x, y)) ? 1 : 0;

    return count;
}

const juce::Rectangle<int> plotBounds (0, 0, PlotStyle::imageWidth, PlotStyle::imageHeight);

/** The frame that a plot over these frequencies lays out, for finding a frequency's column. */
PlotFrame frequencyFrame (const std::vector<double>& frequenciesHz)
{
    return { plotBounds, PlotAxis::logarithmicFrequency ({}, frequenciesHz.front(), frequenciesHz.back()), PlotAxis::linear ({}, 0.0, 1.0, 2) };
}

struct GatingPlotCase
{
    const char* name;
    std::function<PlotDrawing()> drawing;
};

void PrintTo (const GatingPlotCase& c, std::ostream* os) { *os << c.name; }

class GatingPlotPictures : public ::testing::TestWithParam<GatingPlotCase>
{
};

TEST_P (GatingPlotPictures, DrawWithoutADisplay)
{
    ASSERT_EQ (std::getenv ("DISPLAY"), nullptr) << "the test must run without an X display";

    const auto image = renderPlotImage (GetParam().drawing());
    const auto plotArea = frequencyFrame ({ 20.0, 20000.0 }).getPlotArea().toNearestInt();
    const auto isText = [] (juce::Colour pixel) { return isLike (pixel, PlotStyle::text); };
    const auto isDrawing = [] (juce::Colour pixel) { return ! isLike (pixel, PlotStyle::plotArea) && ! isLike (pixel, PlotStyle::grid); };

    EXPECT_EQ (image.getWidth(), PlotStyle::imageWidth);
    EXPECT_EQ (image.getPixelAt (0, 0).getARGB(), PlotStyle::background.getARGB());
    EXPECT_GT (countWhere (image, { plotArea.getX(), 0, plotArea.getWidth(), plotArea.getY() }, isText), 50) << "no title";
    EXPECT_GT (countWhere (image, plotBounds.withTop (plotArea.getBottom() + 30), isText), 50) << "no axis label";
    EXPECT_GT (countWhere (image, plotArea.reduced (2), isDrawing), 2000) << "nothing drawn";
}

INSTANTIATE_TEST_SUITE_P (
    Plots, GatingPlotPictures,
    ::testing::Values (GatingPlotCase { "gated magnitude", [] { return GatingPlots::gatedMagnitude (gatedSpeaker()); } },
                       GatingPlotCase { "phase", [] { const auto g = gatedSpeaker(); return GatingPlots::phase (g, *minimumPhaseOf (g).response); } },
                       GatingPlotCase { "excess group delay", [] { const auto g = gatedSpeaker(); return GatingPlots::excessGroupDelay (g, *minimumPhaseOf (g).response); } },
                       GatingPlotCase { "waterfall", [] { return GatingPlots::waterfall (*waterfallOf (gatedSpeaker()).waterfall); } },
                       GatingPlotCase { "spectrogram", [] { return GatingPlots::spectrogram (spectrogramOfSine (1000.0)); } }));

TEST (GatedMagnitudePlot, MarksTheLowestValidFrequencyAndDimsTheBandBelow)
{
    const auto gated = gatedSpeaker();
    const auto image = renderPlotImage (GatingPlots::gatedMagnitude (gated));
    const auto frame = frequencyFrame (gated.response.frequenciesHz);
    const auto area = frame.getPlotArea().toNearestInt();
    const auto markerX = juce::roundToInt (frame.toScreen (gated.lowestValidFrequencyHz, 0.0).x);
    // The dashed marker is a line of one pixel, shared by two columns where it falls between:
    // yellowish rather than its own yellow.
    const auto isMarker = [] (juce::Colour pixel) { return pixel.getRed() - pixel.getBlue() > 40 && pixel.getGreen() - pixel.getBlue() > 40; };
    const auto isCurve = [] (juce::Colour pixel) { return isLike (pixel, PlotStyle::curveColour (0)); };
    const auto column = [&] (int x) { return juce::Rectangle<int> (x, area.getY() + 100, 1, area.getHeight() - 100); };

    EXPECT_GT (countWhere (image, column (markerX - 1).withWidth (3), isMarker), 100) << "no marker at " << markerX;
    EXPECT_EQ (countWhere (image, column (markerX - 40), isMarker), 0);
    EXPECT_EQ (countWhere (image, area.withRight (markerX - 2), isCurve), 0) << "the band below is not dimmed";
    EXPECT_GT (countWhere (image, area.withLeft (markerX + 2), isCurve), 500);
}

TEST (SpectrogramPlot, ShowsASineBrightestAtItsFrequency)
{
    const auto spectrogram = spectrogramOfSine (1000.0);
    const auto image = renderPlotImage (GatingPlots::spectrogram (spectrogram));
    const PlotFrame frame (plotBounds, PlotAxis::linear ({}, spectrogram->frameTimesSeconds.front() * 1000.0,
                                                         spectrogram->frameTimesSeconds.back() * 1000.0, 2),
                           PlotAxis::logarithmicFrequency ({}, 20.0, 20000.0));

    for (const auto ms : { 300.0, 500.0, 700.0 })
    {
        const auto atSine = frame.toScreen (ms, 1000.0).toInt();
        const auto below = frame.toScreen (ms, 100.0).toInt();
        EXPECT_TRUE (isLike (image.getPixelAt (atSine.x, atSine.y), spectrogramColour (1.0))) << ms << " ms";
        EXPECT_TRUE (isLike (image.getPixelAt (below.x, below.y), spectrogramColour (0.0))) << ms << " ms";
    }
}

TEST (SpectrogramColour, BrightensStepByStepFromTheBottomOfTheRangeToItsTop)
{
    auto previous = spectrogramColour (0.0).getPerceivedBrightness();

    for (int step = 1; step <= 100; ++step)
    {
        const auto brightness = spectrogramColour (step / 100.0).getPerceivedBrightness();
        ASSERT_GT (brightness, previous) << step;
        previous = brightness;
    }

    EXPECT_EQ (spectrogramColour (-1.0), spectrogramColour (0.0));
    EXPECT_EQ (spectrogramColour (2.0), spectrogramColour (1.0));
}
} // namespace

struct ExplorableGatingCase
{
    const char* name;
    std::function<ExplorablePlot (const GatedResponse&, const MinimumPhaseResponse&)> plot;
    std::vector<juce::String> curveNames;
    const char* unit; // that the readout of a value ends with
};

void PrintTo (const ExplorableGatingCase& c, std::ostream* os) { *os << c.name; }

class ExplorableGatingPlots : public ::testing::TestWithParam<ExplorableGatingCase>
{
};

TEST_P (ExplorableGatingPlots, ReadOutTheirCurvesOverLogFrequencyWithUnits)
{
    const auto gated = gatedSpeaker();
    const auto plot = GetParam().plot (gated, *minimumPhaseOf (gated).response);

    EXPECT_TRUE (plot.logarithmicX);
    EXPECT_FALSE (plot.logarithmicY);
    EXPECT_NEAR (plot.fullView.x.getStart(), gated.response.frequenciesHz.front(), 1e-9);
    ASSERT_EQ (plot.curves.size(), GetParam().curveNames.size());

    for (size_t c = 0; c < plot.curves.size(); ++c)
    {
        EXPECT_EQ (plot.curves[c].name, GetParam().curveNames[c]);
        EXPECT_TRUE (std::is_sorted (plot.curves[c].xs.begin(), plot.curves[c].xs.end()));
    }

    // A point at 2 kHz, the ring's frequency, half-way up the view.
    const juce::Rectangle<float> area (0.0f, 0.0f, 1000.0f, 500.0f);
    const auto pointer = juce::Point<float> ((float) ViewAxis::proportionOf (plot.fullView.x, 2000.0, true) * area.getWidth(), 250.0f);
    const auto nearest = plot.nearestPoint (plot.fullView, area, pointer);
    ASSERT_TRUE (nearest.has_value());
    EXPECT_TRUE (plot.readoutText (*nearest).endsWith (GetParam().unit)) << plot.readoutText (*nearest);
}

INSTANTIATE_TEST_SUITE_P (
    Plots, ExplorableGatingPlots,
    ::testing::Values (ExplorableGatingCase { "gated magnitude", [] (const GatedResponse& g, const MinimumPhaseResponse&) { return GatingPlots::explorableGatedMagnitude (g); },
                                              { "1/6 octave", "Unsmoothed" }, " dB" },
                       ExplorableGatingCase { "phase", GatingPlots::explorablePhase, { "Phase re the peak", "Minimum phase" }, "\xc2\xb0" },
                       ExplorableGatingCase { "excess group delay", GatingPlots::explorableExcessGroupDelay, { "Excess group delay" }, " ms" }));
