#include "GateAnalysis.h"
#include "Measurements.h"

GatingOptions gatingOptionsFor (const ImpulseResponseAnalysis& analysis, const Gate& gate, int smoothingFraction)
{
    GatingOptions options;
    options.gate = gate;
    options.band = analysis.validBand;
    options.smoothingFraction = smoothingFraction;
    return options;
}

GateAnalysisOrError analyseGate (const ImpulseResponseAnalysis& analysis, const GatingOptions& options)
{
    auto gated = gateResponse (analysis.impulseResponse, analysis.timeZeroIndex, analysis.sampleRate, options);

    if (! gated.gated.has_value())
        return { std::nullopt, gated.error };

    auto minimumPhase = minimumPhaseOf (*gated.gated);

    if (! minimumPhase.response.has_value())
        return { std::nullopt, "minimum phase: " + minimumPhase.error };

    auto waterfall = waterfallOf (*gated.gated);

    if (! waterfall.waterfall.has_value())
        return { std::nullopt, "waterfall: " + waterfall.error };

    return { GateAnalysis { std::move (*gated.gated), std::move (*minimumPhase.response), std::move (*waterfall.waterfall) }, {} };
}

juce::String gatedResponseComment (const GatedResponse& gated)
{
    return "Gated " + toString (gated.gate) + ": valid from " + hertzText (gated.lowestValidFrequencyHz);
}

SpectrogramOrError responseSpectrogram (const ImpulseResponseAnalysis& analysis)
{
    SpectrogramOptions options;
    options.windowSeconds = juce::jmin (options.windowSeconds, 0.5 * (double) analysis.impulseResponse.size() / analysis.sampleRate);
    return spectrogramOf (analysis.impulseResponse, analysis.timeZeroIndex, analysis.sampleRate, options);
}
