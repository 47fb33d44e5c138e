#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <vector>

/** The samples of an audio file, in double precision with full scale at ±1. */
struct Recording
{
    double sampleRate = 0.0;
    int numChannelsInFile = 0;
    std::vector<int> channelNumbers;           // counted from 1, one for each entry of channels
    std::vector<std::vector<double>> channels; // the chosen channels, all of the file's length
    bool isFloat = false;
    int bitsPerSample = 0;

    /** The magnitude at and above which a sample counts as clipped: 1.0 for float files, the
        largest positive code for PCM (e.g. 32767 / 32768 for 16 bits), which the negative
        full-scale code -1.0 also reaches. */
    double clipLevel() const;

    int numSamples() const { return channels.empty() ? 0 : (int) channels.front().size(); }
};

struct RecordingOrError
{
    std::optional<Recording> recording;
    juce::String error; // empty when recording is set
};

/** Pass as the channel to read every channel of the file. */
constexpr int allChannels = 0;

/** Reads a WAV (8/16/24/32-bit PCM, 32/64-bit float, WAVE_FORMAT_EXTENSIBLE), AIFF or FLAC file:
    the channel counted from 1, or every channel with allChannels. Fails with a message for a
    missing or empty file, anything but a regular file (a pipe would block the read), one that
    is not audio, a truncated or malformed header, a data chunk shorter than its declared size,
    a FLAC file whose samples end before its declared total, more than 1,024 channels, a sample
    rate outside 8 kHz to 768 kHz, a sample size that cannot be read, a file without samples,
    NaN or infinite samples, samples more than 24 dB above full scale, and a channel that the
    file does not have. Memory goes by what the file holds, never by what its header promises.
    With roomToDeconvolve, each channel's vector reserves, untouched, the room that
    deconvolveReleasing can run in, so that a channel about to be deconvolved is never copied. */
RecordingOrError readRecording (const juce::File& file, int channel = 1, bool roomToDeconvolve = false);
