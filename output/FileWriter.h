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

/** A writer of a JSON value as text, ending with a new line. Fails, writing nothing, when a
    number in it is NaN or infinite: JSON has no such numbers, and juce::JSON would write words
    that no reader takes. */
FileWriter jsonWriter (const juce::var& json);

/** A writer of one channel of samples, each times gain, as a WAV file. */
FileWriter monoWavWriter (const std::vector<float>& samples, float gain, double sampleRate, BitDepth format);
FileWriter monoWavWriter (const std::vector<double>& samples, double sampleRate, BitDepth format);
