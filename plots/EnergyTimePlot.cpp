#include "plots/EnergyTimePlot.h"

#include "analysis/Measurements.h"
#include "plots/PlotFrame.h"
#include "plots/PlotStyle.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double energyTimeRangeDb = 100.0;
constexpr double energyTimeHeadroomDb = 5.0;
constexpr int energyTimeLevelTicks = 11; // every 10 dB

constexpr float fillAlpha = 0.25f;
const juce::Colour timeZeroColour = PlotStyle::secondaryText.withAlpha (0.6f);

double timeMs (size_t index, double sampleRate, int timeZeroIndex)
{
    return ((double) index - timeZeroIndex) * 1000.0 / sampleRate;
}

/** The loudest point of every run of binSize samples, where it lies: the curve that a
    pixel column can show of many samples is their peak. Only those points are converted to
    dB, as a long response has many more samples than the plot has columns. */
struct Envelope
{
    std::vector<double> timesMs;
    std::vector<double> levelsDb;
};

Envelope peakEnvelope (const std::vector<float>& impulseResponse, double sampleRate, int timeZeroIndex, size_t binSize)
{
    const auto peakEnergy = peakEnergyOf (impulseResponse);
    const auto byMagnitude = [] (float a, float b) { return std::abs (a) < std::abs (b); };
    Envelope envelope;

    for (size_t start = 0; start < impulseResponse.size(); start += binSize)
    {
        const auto first = impulseResponse.begin() + (std::ptrdiff_t) start;
        const auto end = impulseResponse.begin() + (std::ptrdiff_t) juce::jmin (impulseResponse.size(), start + binSize);
        const auto loudest = std::max_element (first, end, byMagnitude);
        envelope.timesMs.push_back (timeMs ((size_t) std::distance (impulseResponse.begin(), loudest), sampleRate, timeZeroIndex));
        envelope.levelsDb.push_back (energyDb (*loudest, peakEnergy));
    }

    return envelope;
}

/** The plotted span: the whole response, at least one sample period wide. */
PlotAxis timeAxis (size_t numSamples, double sampleRate, int timeZeroIndex)
{
    const auto first = timeMs (0, sampleRate, timeZeroIndex);
    const auto last = juce::jmax (first + 1000.0 / sampleRate, timeMs (numSamples > 0 ? numSamples - 1 : 0, sampleRate, timeZeroIndex));
    return PlotAxis::linear ("Time (ms)", first, last, 12);
}
} // namespace

void drawEnergyTimeCurve (juce::Graphics& g,
                          juce::Rectangle<int> bounds,
                          const std::vector<float>& impulseResponse,
                          double sampleRate,
                          int timeZeroIndex)
{
    const PlotFrame frame (bounds,
                           timeAxis (impulseResponse.size(), sampleRate, timeZeroIndex),
                           PlotAxis::linear ("Level re peak (dB)", -energyTimeRangeDb, energyTimeHeadroomDb, energyTimeLevelTicks));

    frame.drawFrame (g, "Energy-Time Curve");
    frame.drawMarker (g, 0.0, timeZeroColour);
    const auto pixelColumns = juce::jmax (1, (int) frame.getPlotArea().getWidth());
    const auto binSize = juce::jmax ((size_t) 1, (impulseResponse.size() + (size_t) pixelColumns - 1) / (size_t) pixelColumns);
    const auto envelope = peakEnvelope (impulseResponse, sampleRate, timeZeroIndex, binSize);
    const auto colour = PlotStyle::curveColour (0);

    frame.fillBelowCurve (g, envelope.timesMs, envelope.levelsDb, colour.withAlpha (fillAlpha));
    frame.drawCurve (g, envelope.timesMs, envelope.levelsDb, colour, 1.5f);
    frame.drawLegend (g, { { "Energy", PlotStyle::curveColour (0) }, { "Time zero", timeZeroColour } });
}

namespace
{
/** Samples per pixel column over the span shown: the envelope keeps the loudest of each run. */
size_t envelopeBinSize (const PlotFrame& frame, juce::Range<double> spanMs, double sampleRate)
{
    const auto pixelColumns = juce::jmax (1.0, (double) frame.getPlotArea().getWidth());
    return (size_t) juce::jmax (1.0, std::ceil (spanMs.getLength() * sampleRate / 1000.0 / pixelColumns));
}
} // namespace

void drawEnergyTimeCurves (juce::Graphics& g, juce::Rectangle<int> bounds, const std::vector<EnergyTimeCurve>& curves)
{
    auto span = juce::Range<double>::emptyRange (0.0);
    double loudestEnergy = 0.0;

    for (const auto& curve : curves)
    {
        const auto axis = timeAxis (curve.impulseResponse.size(), curve.sampleRate, curve.timeZeroIndex);
        span = span.isEmpty() ? juce::Range<double> (axis.minimum, axis.maximum) : span.getUnionWith ({ axis.minimum, axis.maximum });
        loudestEnergy = juce::jmax (loudestEnergy, peakEnergyOf (curve.impulseResponse));
    }

    const PlotFrame frame (bounds,
                           PlotAxis::linear ("Time (ms)", span.getStart(), span.getEnd(), 12),
                           PlotAxis::linear ("Level re loudest peak (dB)", -energyTimeRangeDb, energyTimeHeadroomDb, energyTimeLevelTicks));
    std::vector<LegendEntry> legend;

    frame.drawFrame (g, "Energy-Time Curve");
    frame.drawMarker (g, 0.0, timeZeroColour);

    for (const auto& curve : curves)
    {
        // Each envelope is in dB re its own peak: moved down by how far that peak lies below the loudest.
        auto envelope = peakEnvelope (curve.impulseResponse, curve.sampleRate, curve.timeZeroIndex, envelopeBinSize (frame, span, curve.sampleRate));
        const auto peakDb = 10.0 * std::log10 (peakEnergyOf (curve.impulseResponse) / loudestEnergy);

        for (auto& level : envelope.levelsDb)
            level += peakDb;

        frame.drawCurve (g, envelope.timesMs, envelope.levelsDb, curve.colour, 1.5f);
        legend.push_back ({ curve.name, curve.colour });
    }

    legend.push_back ({ "Time zero", timeZeroColour });
    frame.drawLegend (g, legend);
}
