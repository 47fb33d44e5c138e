#pragma once

#include "Deconvolution.h"

#include <juce_core/juce_core.h>

/** The figures, tables, warnings and notes of an analysis as a JSON object (for juce::JSON),
    without the sample data of the responses. Times in seconds, levels in dB, frequencies in Hz;
    a figure that does not exist (e.g. the first clipped sample of an unclipped recording) is
    null. */
juce::var toJson (const ImpulseResponseAnalysis& analysis);
