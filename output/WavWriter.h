#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/** Writes channel 0 of buffer as a mono WAV file: bitDepth 0 gives 16-bit PCM, 2 gives
    32-bit float, any other value 24-bit PCM. The sample rate is written unchanged, with no
    metadata; float files get the fmt extension and the fact chunk that strict readers ask for.
    Refuses samples that are NaN or infinite, writing nothing. Succeeds only when every sample,
    the final header, the sync and the close succeeded; a failure carries the system's reason
    for the first call that failed, e.g. "No space left on device". An existing file is emptied first, so it ends up holding only the new content.
    Creates no folders and deletes nothing: after a failure, whatever was written stays on disk. */
juce::Result writeWavFile (const juce::File& file, const juce::AudioBuffer<float>& buffer, double sampleRate, int bitDepth);
