#include "plots/EnergyTimePlot.h"

#include "plots/PlotFrame.h"
#include "plots/PlotStyle.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
constexpr double shownRangeDb = 100.0;
constexpr double headroomDb = 5.0;
constexpr int levelTickCount = 11; // every 10 dB

constexpr float fillAlpha = 0.25f;
const juce::Colour timeZeroColour = PlotStyle::secondaryText.withAlpha (0.6f);

std::vector<double> timesMs (size_t numSamples, double sampleRate, int timeZeroIndex)
{
    std::vector<double> times (numSamples);

    for (size_t i = 0; i < numSamples; ++i)
        times[i] = ((double) i - timeZeroIndex) * 1000.0 / sampleRate;

    return times;
}

/** The loudest point of every run of binSize samples, where it lies: the curve that a
    pixel column can show of many samples is their peak. */
struct Envelope
{
    std::vector<double> timesMs;
    std::vector<double> levelsDb;
};

Envelope peakEnvelope (const std::vector<double>& timesMs, const std::vector<double>& levelsDb, size_t binSize)
{
    Envelope envelope;

    for (size_t start = 0; start < levelsDb.size(); start += binSize)
    {
        const auto end = levelsDb.begin() + (std::ptrdiff_t) juce::jmin (levelsDb.size(), start + binSize);
        const auto loudest = (size_t) std::distance (levelsDb.begin(), std::max_element (levelsDb.begin() + (std::ptrdiff_t) start, end));
        envelope.timesMs.push_back (timesMs[loudest]);
        envelope.levelsDb.push_back (levelsDb[loudest]);
    }

    return envelope;
}

/** The plotted span: the whole response, at least one sample period wide. */
PlotAxis timeAxis (const std::vector<double>& times, double sampleRate)
{
    const auto first = times.empty() ? 0.0 : times.front();
    const auto last = juce::jmax (first + 1000.0 / sampleRate, times.empty() ? 0.0 : times.back());
    return PlotAxis::linear ("Time (ms)", first, last, 12);
}
} // namespace

std::vector<double> energyTimeCurveDb (const std::vector<float>& impulseResponse)
{
    double peakEnergy = 0.0;
    for (auto sample : impulseResponse)
        peakEnergy = juce::jmax (peakEnergy, (double) sample * sample);

    std::vector<double> levels (impulseResponse.size(), -std::numeric_limits<double>::infinity());

    if (peakEnergy > 0.0)
        for (size_t i = 0; i < impulseResponse.size(); ++i)
            levels[i] = 10.0 * std::log10 ((double) impulseResponse[i] * impulseResponse[i] / peakEnergy);

    return levels;
}

void drawEnergyTimeCurve (juce::Graphics& g,
                          juce::Rectangle<int> bounds,
                          const std::vector<float>& impulseResponse,
                          double sampleRate,
                          int timeZeroIndex)
{
    const auto times = timesMs (impulseResponse.size(), sampleRate, timeZeroIndex);
    const PlotFrame frame (bounds,
                           timeAxis (times, sampleRate),
                           PlotAxis::linear ("Level re peak (dB)", -shownRangeDb, headroomDb, levelTickCount));

    frame.drawFrame (g, "Energy-Time Curve");
    frame.drawMarker (g, 0.0, timeZeroColour);
    const auto pixelColumns = juce::jmax (1, (int) frame.getPlotArea().getWidth());
    const auto binSize = juce::jmax ((size_t) 1, (impulseResponse.size() + (size_t) pixelColumns - 1) / (size_t) pixelColumns);
    const auto envelope = peakEnvelope (times, energyTimeCurveDb (impulseResponse), binSize);
    const auto colour = PlotStyle::curveColour (0);

    frame.fillBelowCurve (g, envelope.timesMs, envelope.levelsDb, colour.withAlpha (fillAlpha));
    frame.drawCurve (g, envelope.timesMs, envelope.levelsDb, colour, 1.5f);
    frame.drawLegend (g, { { "Energy", PlotStyle::curveColour (0) }, { "Time zero", timeZeroColour } });
}
