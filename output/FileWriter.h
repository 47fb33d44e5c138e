#pragma once

#include "synthesis/SweepParameters.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <vector>

/** Writes one file's content into the (temporary) file it is given. Writers that take their
    samples by reference need them to outlive the writer. */
using FileWriter = std::function<juce::Result (const juce::File& file)>;

/** A writer of text, as UTF-8. */
FileWriter textWriter (const juce::String& text);

/** A writer of one channel of samples, each times gain, as a WAV file. */
FileWriter monoWavWriter (const std::vector<float>& samples, float gain, double sampleRate, BitDepth format);
FileWriter monoWavWriter (const std::vector<double>& samples, double sampleRate, BitDepth format);
