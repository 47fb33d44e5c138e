#pragma once

// Broken and hostile audio files, made at test time from their header fields: what a file
// promises (channels, sample rate, sample size, data size, sample count) is set apart from
// what it holds, so that a test can lie in any field.

#include <juce_audio_formats/juce_audio_formats.h>

#include <cstring>
#include <random>
#include <vector>

namespace brokenFiles
{
/** The fields of a WAV header, and the data that follows it. */
struct Wav
{
    int formatTag = 3;            // 1 PCM, 3 IEEE float
    int numChannels = 1;
    juce::uint32 sampleRate = 48000;
    int bitsPerSample = 32;
    juce::MemoryBlock data;       // as written, whatever the fields say
    bool twoFormatChunks = false;
};

inline juce::MemoryBlock bytesOf (const Wav& wav)
{
    const auto blockAlign = (juce::uint32) (wav.numChannels * wav.bitsPerSample / 8);
    juce::MemoryOutputStream format;
    format.writeShort ((short) wav.formatTag);
    format.writeShort ((short) wav.numChannels);
    format.writeInt ((int) wav.sampleRate);
    format.writeInt ((int) (wav.sampleRate * blockAlign));
    format.writeShort ((short) blockAlign);
    format.writeShort ((short) wav.bitsPerSample);

    juce::MemoryOutputStream chunks;
    chunks.write ("WAVE", 4);

    for (int i = 0; i < (wav.twoFormatChunks ? 2 : 1); ++i)
    {
        chunks.write ("fmt ", 4);
        chunks.writeInt ((int) format.getDataSize());
        chunks << format.getMemoryBlock();
    }

    chunks.write ("data", 4);
    chunks.writeInt ((int) wav.data.getSize());
    chunks << wav.data;

    juce::MemoryOutputStream file;
    file.write ("RIFF", 4);
    file.writeInt ((int) chunks.getDataSize());
    file << chunks.getMemoryBlock();
    return file.getMemoryBlock();
}

/** size bytes, all of one value. */
inline juce::MemoryBlock filled (size_t size, int value = 0)
{
    juce::MemoryBlock block (size);
    block.fillWith ((juce::uint8) value);
    return block;
}

/** Samples as the data of a 64-bit float WAV. */
inline juce::MemoryBlock float64Data (const std::vector<double>& samples)
{
    juce::MemoryOutputStream out;
    for (const auto sample : samples)
        out.writeDouble (sample);

    return out.getMemoryBlock();
}

/** An AIFF file of numFrames frames of silence, its header as given. */
inline juce::MemoryBlock aiffBytes (int numChannels, int bitsPerSample, juce::uint32 numFrames)
{
    const auto dataBytes = numFrames * (juce::uint32) (numChannels * bitsPerSample / 8);
    juce::MemoryOutputStream file;
    file.write ("FORM", 4);
    file.writeIntBigEndian ((int) (4 + 8 + 18 + 8 + 8 + dataBytes));
    file.write ("AIFFCOMM", 8);
    file.writeIntBigEndian (18);
    file.writeShortBigEndian ((short) numChannels);
    file.writeIntBigEndian ((int) numFrames);
    file.writeShortBigEndian ((short) bitsPerSample);
    file.write ("\x40\x0e\xbb\x80\x00\x00\x00\x00\x00\x00", 10); // 48000 as an 80-bit float
    file.write ("SSND", 4);
    file.writeIntBigEndian ((int) (8 + dataBytes));
    file.writeIntBigEndian (0); // offset
    file.writeIntBigEndian (0); // block size
    file << filled (dataBytes);
    return file.getMemoryBlock();
}

/** The bytes of a 16-bit mono FLAC file of the samples, as JUCE's encoder writes it into
    scratch (which it fills in its closing steps, as it completes STREAMINFO). */
inline juce::MemoryBlock flacBytes (const std::vector<float>& samples, double sampleRate, const juce::File& scratch)
{
    {
        std::unique_ptr<juce::OutputStream> output = std::make_unique<juce::FileOutputStream> (scratch);
        auto writer = juce::FlacAudioFormat().createWriterFor (output, juce::AudioFormatWriterOptions {}.withSampleRate (sampleRate)
                                                                                                      .withNumChannels (1)
                                                                                                      .withBitsPerSample (16));
        const float* channels[] = { samples.data() };
        writer->writeFromFloatArrays (channels, 1, (int) samples.size());
    }

    juce::MemoryBlock bytes;
    scratch.loadFileAsData (bytes);
    scratch.deleteFile();
    return bytes;
}

/** The FLAC file with STREAMINFO's total number of samples per channel set to declared: the
    low 36 bits of bytes 18 to 25. */
inline juce::MemoryBlock withDeclaredLength (juce::MemoryBlock flac, juce::uint64 declared)
{
    auto* bytes = static_cast<juce::uint8*> (flac.getData());
    bytes[21] = (juce::uint8) ((bytes[21] & 0xf0) | ((declared >> 32) & 0x0f));

    for (int i = 0; i < 4; ++i)
        bytes[22 + i] = (juce::uint8) (declared >> (8 * (3 - i)));

    return flac;
}

inline juce::MemoryBlock cutTo (juce::MemoryBlock bytes, size_t size)
{
    bytes.setSize (size);
    return bytes;
}

/** The bytes with count of them, chosen by seed within the first span bytes, set to values
    chosen by seed too: the same damage on every run. */
inline juce::MemoryBlock withFlippedBytes (juce::MemoryBlock bytes, unsigned seed, int count, size_t span)
{
    std::mt19937 random (seed);
    std::uniform_int_distribution<size_t> position (0, std::min (span, bytes.getSize()) - 1);
    std::uniform_int_distribution<int> value (0, 255);

    for (int i = 0; i < count; ++i)
        bytes[position (random)] = (char) value (random);

    return bytes;
}

inline void write (const juce::File& file, const juce::MemoryBlock& bytes) { file.replaceWithData (bytes.getData(), bytes.getSize()); }
} // namespace brokenFiles
