#pragma once

#include "Deconvolution.h"
#include "Gating.h"
#include "MinimumPhase.h"
#include "Spectrogram.h"
#include "Waterfall.h"

#include <memory>
#include <optional>

/** The gated response of an analysed impulse response with what is drawn of it, as the window
    and the command line both show them. */
struct GateAnalysis
{
    GatedResponse gated;
    MinimumPhaseResponse minimumPhase;
    Waterfall waterfall;
};

struct GateAnalysisOrError
{
    std::optional<GateAnalysis> analysis;
    juce::String error; // empty when analysis is set
};

/** The gate over the analysis's valid band, at the smoothing given. */
GatingOptions gatingOptionsFor (const ImpulseResponseAnalysis& analysis, const Gate& gate, int smoothingFraction);

/** Gates the analysis's impulse response and measures the minimum phase and the cumulative
    spectral decay (at its default slices) of what the gate lets through. Fails with the
    message of the step that failed ("waterfall: ..." for the decay). Never throws. */
GateAnalysisOrError analyseGate (const ImpulseResponseAnalysis& analysis, const GatingOptions& options);

/** The line that heads a gated response's text: "Gated 0.5ms:hann,5ms:tukey: valid from 181.8 Hz". */
juce::String gatedResponseComment (const GatedResponse& gated);

/** The spectrogram of the whole impulse response at the default window, or at half the
    response's length for one shorter than two of those windows, so that the picture still
    shows it change. Never throws. */
SpectrogramOrError responseSpectrogram (const ImpulseResponseAnalysis& analysis);
