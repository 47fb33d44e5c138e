#include "plots/ResponseViews.h"

#include "analysis/TimeAndPhase.h"
#include "plots/PlotFrame.h"
#include "plots/PlotStyle.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <iterator>
#include <memory>

namespace
{
// The start view of the time plots: the direct sound and what follows it closely.
constexpr double startBeforePeakMs = 5.0;
constexpr double startAfterPeakMs = 30.0;
constexpr double amplitudeHeadroom = 1.1;
constexpr int amplitudeTicks = 11;
constexpr int viewTimeTicks = 12;

// The readout of a time plot knows up to this many points: every sample of most responses,
// the lowest and highest of each few of a long one.
constexpr int sampledReadoutPoints = 65536;

// The group delay is left out where the level lies this far below the response's peak, and its
// axis spans the middle of the delays, widened: a noisy band cannot squash the rest.
constexpr double groupDelayFloorDb = 40.0;
constexpr double viewDelayQuantile = 0.05;
constexpr double viewDelayWidening = 0.5;
constexpr double shortestViewDelaySpanMs = 1.0;

constexpr double phaseRoundingDegrees = 90.0;

/** A curve of a plot with its colour, for the legend. */
struct ColouredCurve
{
    TracedCurve traced;
    juce::Colour colour;
};

void drawColouredCurves (juce::Graphics& g, const PlotFrame& frame, const std::vector<ColouredCurve>& curves)
{
    std::vector<LegendEntry> legend;

    for (const auto& curve : curves)
    {
        frame.drawCurve (g, curve.traced.xs, curve.traced.ys, curve.colour, curves.size() > 1 ? 1.5f : 2.0f);
        legend.push_back ({ curve.traced.name, curve.colour });
    }

    frame.drawLegend (g, legend);
}

juce::String curveName (const std::vector<OverlaidResponse>& responses, const OverlaidResponse& response, const juce::String& viewName)
{
    return responses.size() > 1 ? response.name : viewName;
}

juce::Colour shownColour (const std::vector<OverlaidResponse>& responses, const OverlaidResponse& response)
{
    return responses.size() > 1 ? response.colour : PlotStyle::curveColour (0);
}

juce::String amplitudeText (double amplitude) { return juce::String (amplitude, 3); }
juce::String degreesText (double degrees) { return juce::String (degrees, 1) + juce::String (juce::CharPointer_UTF8 ("\xc2\xb0")); }

double peakMsOf (const ImpulseResponseAnalysis& analysis)
{
    return analysis.figures.latencySamples * 1000.0 / analysis.sampleRate;
}

//==============================================================================
/** A signal sampled at the response's rate, scaled for the plot. */
struct SampledCurve
{
    juce::String name;
    juce::Colour colour;
    std::shared_ptr<const std::vector<float>> samples;
    double scale;
    double sampleRate;
    int timeZeroIndex;

    double timeMs (size_t index) const { return ((double) index - timeZeroIndex) * 1000.0 / sampleRate; }
};

/** The samples from first to end as points; where a bin holds several, its lowest and highest in
    their order, which is all that a pixel column can show of them. */
TracedCurve tracedSamples (const SampledCurve& curve, juce::Range<size_t> samples, size_t binSize)
{
    TracedCurve traced { curve.name, {}, {} };
    const auto& values = *curve.samples;
    const auto add = [&] (size_t i)
    {
        traced.xs.push_back (curve.timeMs (i));
        traced.ys.push_back (values[i] * curve.scale);
    };

    for (auto start = samples.getStart(); start < samples.getEnd(); start += binSize)
    {
        const auto end = juce::jmin (samples.getEnd(), start + binSize);

        if (end - start == 1)
        {
            add (start);
            continue;
        }

        const auto [lowest, highest] = std::minmax_element (values.begin() + (std::ptrdiff_t) start, values.begin() + (std::ptrdiff_t) end);
        const auto low = (size_t) std::distance (values.begin(), lowest), high = (size_t) std::distance (values.begin(), highest);
        add (juce::jmin (low, high));
        add (juce::jmax (low, high));
    }

    return traced;
}

size_t sampleBinSize (size_t count, int points)
{
    return juce::jmax ((size_t) 1, (count + (size_t) points - 1) / (size_t) juce::jmax (1, points));
}

/** The samples within the shown times, one more either side so that the curve runs to the edges. */
juce::Range<size_t> samplesInSight (const SampledCurve& curve, juce::Range<double> timesMs)
{
    const auto count = (double) curve.samples->size();
    const auto indexAt = [&] (double ms) { return ms * curve.sampleRate / 1000.0 + curve.timeZeroIndex; };
    return { (size_t) juce::jlimit (0.0, count, std::floor (indexAt (timesMs.getStart())) - 1.0),
             (size_t) juce::jlimit (0.0, count, std::ceil (indexAt (timesMs.getEnd())) + 2.0) };
}

/** What the readout knows of a curve: every sample over the start view, where one zooms in to
    read them, and the lowest and highest of each few of a long response elsewhere. */
TracedCurve readoutCurve (const SampledCurve& curve, juce::Range<double> startTimesMs)
{
    const auto count = curve.samples->size();
    const auto near = samplesInSight (curve, startTimesMs);
    const auto binSize = sampleBinSize (count, sampledReadoutPoints / 2);
    auto traced = tracedSamples (curve, { 0, near.getStart() }, binSize);

    for (const auto& part : { tracedSamples (curve, near, 1), tracedSamples (curve, { near.getEnd(), count }, binSize) })
    {
        traced.xs.insert (traced.xs.end(), part.xs.begin(), part.xs.end());
        traced.ys.insert (traced.ys.end(), part.ys.begin(), part.ys.end());
    }

    return traced;
}

struct TimeViews
{
    PlotView full, start;
};

TimeViews timeViews (const std::vector<SampledCurve>& curves, const std::vector<double>& peaksMs)
{
    auto span = juce::Range<double>::emptyRange (0.0);

    for (const auto& curve : curves)
    {
        const juce::Range<double> own (curve.timeMs (0), juce::jmax (curve.timeMs (0) + 1000.0 / curve.sampleRate, curve.timeMs (curve.samples->size() - 1)));
        span = span.isEmpty() ? own : span.getUnionWith (own);
    }

    const auto [earliest, latest] = std::minmax_element (peaksMs.begin(), peaksMs.end());
    const auto around = juce::Range<double> (*earliest - startBeforePeakMs, *latest + startAfterPeakMs).getIntersectionWith (span);
    const juce::Range<double> amplitudes (-amplitudeHeadroom, amplitudeHeadroom);
    return { { span, amplitudes }, { around.isEmpty() ? span : around, amplitudes } };
}

/** Time curves over the view, or the start view in a file; only the samples in sight are traced. */
ExplorablePlot sampledCurvesPlot (std::vector<SampledCurve> curves, const std::vector<double>& peaksMs,
                                  const juce::String& title, const juce::String& amplitudeLabel)
{
    const auto views = timeViews (curves, peaksMs);

    ExplorablePlot plot;
    plot.fullView = views.full;
    plot.startView = views.start;

    for (const auto& curve : curves)
        plot.curves.push_back (readoutCurve (curve, views.start.x));

    plot.xText = ReadoutText::milliseconds;
    plot.yText = amplitudeText;
    plot.draw = [curves = std::move (curves), views, title, amplitudeLabel] (juce::Graphics& g, juce::Rectangle<int> bounds, const std::optional<PlotView>& view)
    {
        const auto shown = view.value_or (views.start);
        const PlotFrame frame (bounds, PlotAxis::linear ("Time (ms)", views.full.x.getStart(), views.full.x.getEnd(), viewTimeTicks),
                               PlotAxis::linear (amplitudeLabel, views.full.y.getStart(), views.full.y.getEnd(), amplitudeTicks), shown);
        const auto columns = juce::jmax (1, (int) frame.getPlotArea().getWidth());
        std::vector<ColouredCurve> inSight;

        for (const auto& curve : curves)
        {
            const auto samples = samplesInSight (curve, shown.x);
            inSight.push_back ({ tracedSamples (curve, samples, sampleBinSize (samples.getLength(), columns)), curve.colour });
        }

        frame.drawFrame (g, title);
        drawColouredCurves (g, frame, inSight);
    };
    return plot;
}

double largestMagnitudeOf (const std::vector<float>& samples)
{
    const auto [lowest, highest] = std::minmax_element (samples.begin(), samples.end());
    return samples.empty() ? 0.0 : juce::jmax (std::abs ((double) *lowest), std::abs ((double) *highest));
}

/** Each response's samples (the impulse response itself, or what is made of it) scaled alike, by
    the largest magnitude among them all. */
template <typename SamplesOf>
ExplorablePlot scaledTimePlot (const std::vector<OverlaidResponse>& responses, SamplesOf samplesOf,
                               const juce::String& title, const juce::String& viewName, const juce::String& oneLabel, const juce::String& severalLabel)
{
    std::vector<SampledCurve> curves;
    std::vector<double> peaksMs;
    double largest = 0.0;

    for (const auto& response : responses)
    {
        const auto& analysis = *response.analysis;
        curves.push_back ({ curveName (responses, response, viewName), shownColour (responses, response), samplesOf (response.analysis),
                            1.0, analysis.sampleRate, analysis.timeZeroIndex });
        largest = juce::jmax (largest, largestMagnitudeOf (*curves.back().samples));
        peaksMs.push_back (peakMsOf (analysis));
    }

    for (auto& curve : curves)
        curve.scale = largest > 0.0 ? 1.0 / largest : 1.0;

    return sampledCurvesPlot (std::move (curves), peaksMs, title, responses.size() > 1 ? severalLabel : oneLabel);
}

//==============================================================================
/** The frequencies of the response that lie within the analysis's valid band. */
juce::Range<size_t> validPoints (const OverlaidResponse& response)
{
    const auto& band = response.analysis->validBand;
    const auto& hz = response.analysis->response.frequenciesHz;

    if (band.highHz <= band.lowHz)
        return { 0, hz.size() };

    const auto first = std::lower_bound (hz.begin(), hz.end(), band.lowHz * (1.0 - 1.0e-9));
    const auto end = std::upper_bound (first, hz.end(), band.highHz * (1.0 + 1.0e-9));
    return { (size_t) std::distance (hz.begin(), first), (size_t) std::distance (hz.begin(), end) };
}

std::vector<double> validSlice (const std::vector<double>& values, juce::Range<size_t> points)
{
    const auto end = juce::jmin (values.size(), points.getEnd());
    return { values.begin() + (std::ptrdiff_t) juce::jmin (points.getStart(), end), values.begin() + (std::ptrdiff_t) end };
}

double delayTakenOut (const ImpulseResponseAnalysis& analysis, PhaseOptions options)
{
    return options.keepDelay ? 0.0 : analysis.figures.latencySamples / analysis.sampleRate;
}

juce::Range<double> frequencySpan (const std::vector<ColouredCurve>& curves)
{
    auto span = juce::Range<double>::emptyRange (0.0);

    for (const auto& curve : curves)
        if (! curve.traced.xs.empty())
        {
            const juce::Range<double> own (curve.traced.xs.front(), juce::jmax (curve.traced.xs.back(), curve.traced.xs.front() * 2.0));
            span = span.isEmpty() ? own : span.getUnionWith (own);
        }

    return span.isEmpty() ? juce::Range<double> (20.0, 20000.0) : span;
}

std::vector<double> finiteValuesOf (const std::vector<ColouredCurve>& curves)
{
    std::vector<double> values;

    for (const auto& curve : curves)
        std::copy_if (curve.traced.ys.begin(), curve.traced.ys.end(), std::back_inserter (values), [] (double v) { return std::isfinite (v); });

    return values;
}

/** Curves against log frequency, kept by value, over the view or the full view. */
ExplorablePlot frequencyPlot (std::vector<ColouredCurve> curves, const juce::String& title, PlotAxis yAxis,
                              std::function<juce::String (double)> yText)
{
    const auto span = frequencySpan (curves);
    const auto xAxis = PlotAxis::logarithmicFrequency ("Frequency (Hz)", span.getStart(), span.getEnd());

    ExplorablePlot plot;
    plot.fullView = { span, { yAxis.minimum, yAxis.maximum } };
    plot.logarithmicX = true;

    for (const auto& curve : curves)
        plot.curves.push_back (curve.traced);

    plot.xText = ReadoutText::hertz;
    plot.yText = std::move (yText);
    plot.draw = [curves = std::move (curves), title, xAxis, yAxis] (juce::Graphics& g, juce::Rectangle<int> bounds, const std::optional<PlotView>& view)
    {
        const PlotFrame frame (bounds, xAxis, yAxis, view);
        frame.drawFrame (g, title);
        drawColouredCurves (g, frame, curves);
    };
    return plot;
}

PlotAxis unwrappedPhaseAxis (const juce::String& label, const std::vector<ColouredCurve>& curves)
{
    const auto values = finiteValuesOf (curves);
    auto low = -180.0, high = 180.0;

    if (! values.empty())
    {
        const auto [lowest, highest] = std::minmax_element (values.begin(), values.end());
        low = juce::jmin (low, phaseRoundingDegrees * std::floor (*lowest / phaseRoundingDegrees));
        high = juce::jmax (high, phaseRoundingDegrees * std::ceil (*highest / phaseRoundingDegrees));
    }

    return PlotAxis::linear (label, low, high, 8);
}

PlotAxis groupDelayAxis (const juce::String& label, const std::vector<ColouredCurve>& curves)
{
    return PlotAxis::middleOf (label, finiteValuesOf (curves), viewDelayQuantile, viewDelayWidening, shortestViewDelaySpanMs);
}
} // namespace

namespace ResponseViews
{
ExplorablePlot impulseResponses (const std::vector<OverlaidResponse>& responses)
{
    const auto samplesOf = [] (const std::shared_ptr<const ImpulseResponseAnalysis>& analysis)
    {
        return std::shared_ptr<const std::vector<float>> (analysis, &analysis->impulseResponse);
    };
    return scaledTimePlot (responses, samplesOf, "Impulse Response", "Impulse response", "Amplitude re the peak", "Amplitude re the loudest peak");
}

ExplorablePlot stepResponses (const std::vector<OverlaidResponse>& responses)
{
    const auto samplesOf = [] (const std::shared_ptr<const ImpulseResponseAnalysis>& analysis)
    {
        return std::make_shared<const std::vector<float>> (stepResponseOf (analysis->impulseResponse));
    };
    return scaledTimePlot (responses, samplesOf, "Step Response", "Step response", "Step re its largest value", "Step re the largest value");
}

ExplorablePlot phases (const std::vector<OverlaidResponse>& responses, PhaseOptions options)
{
    std::vector<ColouredCurve> curves;

    for (const auto& response : responses)
    {
        const auto& analysis = *response.analysis;
        const auto points = validPoints (response);
        const auto hz = validSlice (analysis.response.frequenciesHz, points);
        const auto radians = validSlice (analysis.response.phaseRadians, points);
        const auto delay = delayTakenOut (analysis, options);
        TracedCurve traced { curveName (responses, response, "Phase"), {}, {} };

        if (options.unwrapped)
        {
            traced.xs = hz;
            traced.ys = phaseWithoutDelay (hz, radians, delay);

            // Unwrapped from 0 Hz through the band below the sweep's, where the response is
            // noise, the phase may carry whole turns that mean nothing: it starts within half a
            // turn of 0 instead.
            const auto turns = traced.ys.empty() ? 0.0 : std::round (traced.ys.front() / juce::MathConstants<double>::twoPi);
            std::transform (traced.ys.begin(), traced.ys.end(), traced.ys.begin(),
                            [turns] (double r) { return juce::radiansToDegrees (r - turns * juce::MathConstants<double>::twoPi); });
        }
        else
        {
            auto wrapped = wrappedPhaseDegrees (hz, radians, delay);
            traced.xs = std::move (wrapped.frequenciesHz);
            traced.ys = std::move (wrapped.degrees);
        }

        curves.push_back ({ std::move (traced), shownColour (responses, response) });
    }

    const auto label = juce::String (options.unwrapped ? "Unwrapped phase" : "Phase") + (options.keepDelay ? " (degrees)" : " re the peak (degrees)");
    const auto axis = options.unwrapped ? unwrappedPhaseAxis (label, curves) : PlotAxis::linear (label, -180.0, 180.0, 8);
    return frequencyPlot (std::move (curves), "Phase", axis, degreesText);
}

ExplorablePlot groupDelays (const std::vector<OverlaidResponse>& responses, PhaseOptions options)
{
    std::vector<ColouredCurve> curves;

    for (const auto& response : responses)
    {
        const auto& analysis = *response.analysis;
        const auto points = validPoints (response);
        const auto hz = validSlice (analysis.response.frequenciesHz, points);
        auto delays = validSlice (groupDelaySeconds (analysis.response, groupDelayFloorDb), points);
        const auto delay = delayTakenOut (analysis, options);
        std::transform (delays.begin(), delays.end(), delays.begin(), [delay] (double s) { return (s - delay) * 1000.0; });
        curves.push_back ({ { curveName (responses, response, "Group delay"), hz, std::move (delays) }, shownColour (responses, response) });
    }

    const auto axis = groupDelayAxis (options.keepDelay ? "Group delay (ms)" : "Group delay re the peak (ms)", curves);
    return frequencyPlot (std::move (curves), "Group Delay", axis, ReadoutText::milliseconds);
}
} // namespace ResponseViews
