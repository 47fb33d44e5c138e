/*
 * Reduces impulse responses to peak envelopes in dB and draws them against time, one response
 * alone or several together. The public functions share the helpers in the first anonymous
 * namespace: an axis or view fixes the span of time, samplesShown turns it into sample indices,
 * binSizeFor decides how many samples share a point, and peakEnvelope picks the loudest of each
 * bin. A single response is measured against its own peak, several against the loudest peak among
 * them. The view functions build their ranges from the same axes as the drawing functions, so a
 * caller's starting view matches what is drawn without one. No state is kept between calls.
 */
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
    // The index becomes a double before the subtraction, because an unsigned size_t minus a larger
    // time zero would wrap around. At 48000 Hz with time zero at sample 48, index 0 gives -48 *
    // 1000 / 48000 = -1 ms.
    return ((double) index - timeZeroIndex) * 1000.0 / sampleRate;
}

/** The loudest point of every run of binSize samples from first to end, where it lies, in dB
    re referenceEnergy: the curve that a pixel column can show of many samples is their peak.
    Only those points are converted to dB, as a long response has many more samples than the
    plot has columns. */
EnergyTimeEnvelope peakEnvelope (const std::vector<float>& impulseResponse, double sampleRate, int timeZeroIndex,
                                 juce::Range<size_t> samples, size_t binSize, double referenceEnergy)
{
    // Compares absolute values, so a negative swing counts as much as a positive one.
    const auto byMagnitude = [] (float a, float b) { return std::abs (a) < std::abs (b); };
    EnergyTimeEnvelope envelope;

    // binSize must be at least 1 or this loop would never advance; binSizeFor sees to that. An
    // empty range of samples gives an empty envelope.
    for (auto start = samples.getStart(); start < samples.getEnd(); start += binSize)
    {
        const auto first = impulseResponse.begin() + (std::ptrdiff_t) start;
        // The last bin may be shorter than the others, so its end is held to the end of the range.
        const auto end = impulseResponse.begin() + (std::ptrdiff_t) juce::jmin (samples.getEnd(), start + binSize);
        const auto loudest = std::max_element (first, end, byMagnitude);
        // The time is that of the loudest sample itself, not of the bin's start, so a peak stays
        // where it is at any zoom. The points are therefore unevenly spaced, but their times still
        // rise from bin to bin.
        envelope.timesMs.push_back (timeMs ((size_t) std::distance (impulseResponse.begin(), loudest), sampleRate, timeZeroIndex));
        envelope.levelsDb.push_back (energyDb (*loudest, referenceEnergy));
    }

    return envelope;
}

/** The plotted span: the whole response, at least one sample period wide. */
PlotAxis timeAxis (size_t numSamples, double sampleRate, int timeZeroIndex)
{
    const auto first = timeMs (0, sampleRate, timeZeroIndex);
    // With no samples or just one, both ends would fall on the same time, so the end is pushed out
    // by one sample period, about 0.021 ms at 48000 Hz.
    const auto last = juce::jmax (first + 1000.0 / sampleRate, timeMs (numSamples > 0 ? numSamples - 1 : 0, sampleRate, timeZeroIndex));
    return PlotAxis::linear ("Time (ms)", first, last, 12);
}

PlotAxis energyLevelAxis()
{
    return PlotAxis::linear ("Level re peak (dB)", -energyTimeRangeDb, energyTimeHeadroomDb, energyTimeLevelTicks);
}

/** The samples that fall within the shown times, with one more on either side so that the
    curve runs on to the plot's edges. */
juce::Range<size_t> samplesShown (juce::Range<double> timesMs, size_t numSamples, double sampleRate, int timeZeroIndex)
{
    // The inverse of timeMs, left as a fraction of a sample for the rounding below.
    const auto indexAt = [&] (double ms) { return ms * sampleRate / 1000.0 + timeZeroIndex; };
    const auto first = juce::jlimit (0.0, (double) numSamples, std::floor (indexAt (timesMs.getStart())) - 1.0);
    // The end is exclusive, hence 2 here against 1 at the start. At 48000 Hz with time zero at
    // sample 0, showing 1 to 2 ms covers indices 48 to 96 and gives the range 47 to 98, so samples
    // 47 to 97 are drawn. Both limits are applied while the values are still doubles, since
    // converting a negative one to size_t is undefined. A view wholly beside the response yields
    // an empty range.
    const auto end = juce::jlimit (0.0, (double) numSamples, std::ceil (indexAt (timesMs.getEnd())) + 2.0);
    return { (size_t) first, (size_t) end };
}

size_t binSizeFor (juce::Range<size_t> samples, int binCount)
{
    // Rounds up, so that there are never more bins than binCount: 1000 samples over 300 columns
    // give (1000 + 299) / 300 = 4 samples a bin and 250 bins. When there are fewer samples than
    // columns the size is 1 and each sample is its own point.
    return juce::jmax ((size_t) 1, (samples.getLength() + (size_t) binCount - 1) / (size_t) juce::jmax (1, binCount));
}

/** Only the samples in sight, a pixel column's worth to each point: zoomed in, every sample shows. */
EnergyTimeEnvelope envelopeInSight (const PlotFrame& frame, juce::Range<double> shownTimesMs,
                                    const std::vector<float>& impulseResponse, double sampleRate, int timeZeroIndex, double referenceEnergy)
{
    const auto samples = samplesShown (shownTimesMs, impulseResponse.size(), sampleRate, timeZeroIndex);
    // A plot area narrower than a pixel still counts as one column, which keeps the bin size
    // sensible.
    const auto pixelColumns = juce::jmax (1, (int) frame.getPlotArea().getWidth());
    return peakEnvelope (impulseResponse, sampleRate, timeZeroIndex, samples, binSizeFor (samples, pixelColumns), referenceEnergy);
}

EnergyTimeEnvelope envelopeOfAll (const std::vector<float>& impulseResponse, double sampleRate, int timeZeroIndex, int binCount, double referenceEnergy)
{
    const juce::Range<size_t> all (0, impulseResponse.size());
    return peakEnvelope (impulseResponse, sampleRate, timeZeroIndex, all, binSizeFor (all, binCount), referenceEnergy);
}
} // namespace

PlotView energyTimeView (size_t numSamples, double sampleRate, int timeZeroIndex)
{
    const auto times = timeAxis (numSamples, sampleRate, timeZeroIndex);
    const auto levels = energyLevelAxis();
    return { { times.minimum, times.maximum }, { levels.minimum, levels.maximum } };
}

EnergyTimeEnvelope energyTimeEnvelope (const std::vector<float>& impulseResponse, double sampleRate, int timeZeroIndex, int binCount)
{
    // Its own peak is the reference, so the envelope's highest point lies at 0 dB.
    return envelopeOfAll (impulseResponse, sampleRate, timeZeroIndex, binCount, peakEnergyOf (impulseResponse));
}

EnergyTimeReadout energyTimeReadout (const std::vector<float>& impulseResponse, double sampleRate, int timeZeroIndex, int binCount)
{
    // Found once and used twice, as the envelope's reference and as the value handed back, so the
    // two cannot disagree.
    const auto peakEnergy = peakEnergyOf (impulseResponse);
    return { envelopeOfAll (impulseResponse, sampleRate, timeZeroIndex, binCount, peakEnergy), peakEnergy };
}

void drawEnergyTimeCurve (juce::Graphics& g,
                          juce::Rectangle<int> bounds,
                          const std::vector<float>& impulseResponse,
                          double sampleRate,
                          int timeZeroIndex,
                          const std::optional<PlotView>& view)
{
    const PlotFrame frame (bounds, timeAxis (impulseResponse.size(), sampleRate, timeZeroIndex), energyLevelAxis(), view);

    frame.drawFrame (g, "Energy-Time Curve");
    frame.drawMarker (g, 0.0, timeZeroColour);

    // Has to be the same span of time that the frame shows, or the envelope would be cut short of
    // the plot's edges or binned too coarsely.
    const auto shownTimes = view.has_value() ? view->x : energyTimeView (impulseResponse.size(), sampleRate, timeZeroIndex).x;
    // The reference is the peak of the whole response, not of the part in sight, so levels stay
    // put while zooming and panning.
    const auto envelope = envelopeInSight (frame, shownTimes, impulseResponse, sampleRate, timeZeroIndex, peakEnergyOf (impulseResponse));
    const auto colour = PlotStyle::curveColour (0);

    // Filled first, so that the opaque line lies on top of the translucent area.
    frame.fillBelowCurve (g, envelope.timesMs, envelope.levelsDb, colour.withAlpha (fillAlpha));
    frame.drawCurve (g, envelope.timesMs, envelope.levelsDb, colour, 1.5f);
    frame.drawLegend (g, { { "Energy", PlotStyle::curveColour (0) }, { "Time zero", timeZeroColour } });
}

namespace
{
double loudestEnergyOf (const std::vector<EnergyTimeCurve>& curves)
{
    // Stays 0 when there are no curves.
    double loudest = 0.0;

    for (const auto& curve : curves)
        loudest = juce::jmax (loudest, peakEnergyOf (curve.impulseResponse));

    return loudest;
}
} // namespace

PlotView energyTimesView (const std::vector<EnergyTimeCurve>& curves)
{
    auto span = juce::Range<double>::emptyRange (0.0);

    for (const auto& curve : curves)
    {
        const auto axis = timeAxis (curve.impulseResponse.size(), curve.sampleRate, curve.timeZeroIndex);
        // The first curve replaces the empty span instead of joining it, because a union with 0 to
        // 0 would drag time zero into a plot that starts later. Spans of -5 to 100 ms and 2 to 300
        // ms join to -5 to 300 ms. Without curves the span stays empty.
        span = span.isEmpty() ? juce::Range<double> (axis.minimum, axis.maximum) : span.getUnionWith ({ axis.minimum, axis.maximum });
    }

    const auto levels = energyLevelAxis();
    return { span, { levels.minimum, levels.maximum } };
}

void drawEnergyTimeCurves (juce::Graphics& g, juce::Rectangle<int> bounds, const std::vector<EnergyTimeCurve>& curves,
                           const std::optional<PlotView>& view)
{
    const auto full = energyTimesView (curves);
    const auto loudestEnergy = loudestEnergyOf (curves);
    const PlotFrame frame (bounds,
                           PlotAxis::linear ("Time (ms)", full.x.getStart(), full.x.getEnd(), 12),
                           PlotAxis::linear ("Level re loudest peak (dB)", full.y.getStart(), full.y.getEnd(), energyTimeLevelTicks),
                           view);
    std::vector<LegendEntry> legend;

    frame.drawFrame (g, "Energy-Time Curve");
    frame.drawMarker (g, 0.0, timeZeroColour);

    for (const auto& curve : curves)
    {
        // The time span is common to the curves, but each turns it into samples by its own rate
        // and time zero, so responses recorded at different rates line up in time.
        const auto envelope = envelopeInSight (frame, view.value_or (full).x, curve.impulseResponse, curve.sampleRate, curve.timeZeroIndex, loudestEnergy);
        frame.drawCurve (g, envelope.timesMs, envelope.levelsDb, curve.colour, 1.5f);
        legend.push_back ({ curve.name, curve.colour });
    }

    legend.push_back ({ "Time zero", timeZeroColour });
    frame.drawLegend (g, legend);
}
