#pragma once

// Recordings for the deconvolution tests, written byte by byte so that a test can put into
// them exactly what it needs: any channel count, NaN, a header that lies about the data size.

#include "RiffReader.h"

#include <juce_core/juce_core.h>

#include <cstring>
#include <vector>

using Channels = std::vector<std::vector<float>>;

/** The short sweep that the deconvolution tests generate and deconvolve. */
inline const juce::StringArray shortSweepOptions { "--time", "1", "--post", "0.5" };

/** The generate command line of that sweep as 32-bit float, named "s": s_sweep.wav,
    s_inverse.wav. */
inline juce::StringArray shortFloatSweepGeneration()
{
    juce::StringArray generate { "generate", "--name", "s", "--format", "float32" };
    generate.addArray (shortSweepOptions);
    return generate;
}

/** The bytes of a 32-bit float WAV file holding the channels (all of one length). */
inline juce::MemoryBlock floatWavBytes (const Channels& channels, int sampleRate)
{
    const auto numChannels = (juce::uint32) channels.size();
    const auto numFrames = (juce::uint32) channels.front().size();
    const auto dataBytes = numFrames * numChannels * 4;

    juce::MemoryOutputStream out;
    out.write ("RIFF", 4);
    out.writeInt ((int) (36 + dataBytes));
    out.write ("WAVEfmt ", 8);
    out.writeInt (16);
    out.writeShort (3); // IEEE float
    out.writeShort ((short) numChannels);
    out.writeInt (sampleRate);
    out.writeInt ((int) (sampleRate * numChannels * 4));
    out.writeShort ((short) (numChannels * 4));
    out.writeShort (32);
    out.write ("data", 4);
    out.writeInt ((int) dataBytes);

    for (juce::uint32 frame = 0; frame < numFrames; ++frame)
        for (const auto& channel : channels)
            out.writeFloat (channel[frame]);

    return out.getMemoryBlock();
}

inline void writeFloatWav (const juce::File& file, const Channels& channels, int sampleRate)
{
    const auto bytes = floatWavBytes (channels, sampleRate);
    file.replaceWithData (bytes.getData(), bytes.getSize());
}

/** Channel 0 of a WAV file that the program wrote, on the scale of full scale = 1. */
inline std::vector<double> readSamples (const juce::File& file)
{
    const auto wav = riff::readWavFile (file.getFullPathName().toStdString());
    std::vector<double> samples;

    for (size_t frame = 0; frame < wav.numFrames(); ++frame)
        samples.push_back (wav.normalisedSample (frame));

    return samples;
}
