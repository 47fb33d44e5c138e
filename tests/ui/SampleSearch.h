#pragma once

// Finding the sound in played or generated samples, for the playback tests.

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>
#include <vector>

/** The first channel of a buffer. */
inline std::vector<float> samplesOf (const juce::AudioBuffer<float>& buffer)
{
    return { buffer.getReadPointer (0), buffer.getReadPointer (0) + buffer.getNumSamples() };
}

/** The index of the first sample whose magnitude is above threshold, or -1 if there is none. */
inline long firstAbove (float threshold, const std::vector<float>& samples)
{
    const auto found = std::find_if (samples.begin(), samples.end(), [=] (float x) { return std::abs (x) > threshold; });
    return found == samples.end() ? -1 : (long) (found - samples.begin());
}

/** The index of the last sample whose magnitude is above threshold, or -1 if there is none. */
inline long lastAbove (float threshold, const std::vector<float>& samples)
{
    for (auto i = (long) samples.size(); --i >= 0;)
        if (std::abs (samples[(size_t) i]) > threshold)
            return i;

    return -1;
}
