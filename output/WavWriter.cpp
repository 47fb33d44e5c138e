#include "output/WavWriter.h"

#include "output/CheckedFileOutputStream.h"
#include "output/SystemError.h"
#include "synthesis/SweepParameters.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace
{
// The WAV writer allocates a conversion block as large as each call it gets, so the samples
// go in slices: one call with a whole float buffer would double the memory of the export.
constexpr int samplesPerSlice = 65536;

int pcmBitsPerSampleFor (int bitDepth)
{
    return bitDepth == static_cast<int> (BitDepth::Pcm16) ? 16 : 24;
}

bool writeAllSamples (juce::AudioFormatWriter& writer, const juce::AudioBuffer<float>& buffer)
{
    const int numSamples = buffer.getNumChannels() > 0 ? buffer.getNumSamples() : 0;

    for (int start = 0; start < numSamples; start += samplesPerSlice)
        if (! writer.writeFromAudioSampleBuffer (buffer, start, std::min (samplesPerSlice, numSamples - start)))
            return false;

    return true;
}

juce::Result writePcmWav (const juce::File& file, const juce::AudioBuffer<float>& buffer, double sampleRate, int bitsPerSample)
{
    int firstError = 0;
    auto stream = std::make_unique<CheckedFileOutputStream> (file, firstError);

    if (! stream->openedOk())
        return juce::Result::fail (systemError::describe (firstError));

    std::unique_ptr<juce::OutputStream> output (std::move (stream));
    juce::WavAudioFormat format;
    auto writer = format.createWriterFor (output, juce::AudioFormatWriterOptions {}.withSampleRate (sampleRate)
                                                                                  .withNumChannels (1)
                                                                                  .withBitsPerSample (bitsPerSample)
                                                                                  .withSampleFormat (juce::AudioFormatWriterOptions::SampleFormat::integral));
    if (writer == nullptr)
        return juce::Result::fail ("The WAV format does not take " + juce::String (bitsPerSample) + "-bit samples");

    const bool samplesWritten = writeAllSamples (*writer, buffer);

    // Completes the header with the final lengths and closes the file; a failure on the way
    // lands in firstError, as does the reason for samples that could not be written.
    writer.reset();

    if (firstError != 0)
        return juce::Result::fail (systemError::describe (firstError));

    return samplesWritten ? juce::Result::ok() : juce::Result::fail ("The WAV writer refused the samples");
}

constexpr juce::uint32 floatHeaderBytes = 12 + (8 + 18) + (8 + 4) + 8;
constexpr juce::uint32 mostFloatSamples = (0xffffffffu - floatHeaderBytes) / 4;

/** A mono float WAV as the standard has it, which JUCE's writer does not follow: every format
    but PCM has the cbSize field in its fmt chunk, and a fact chunk with the number of samples.
    Strict readers refuse the file without them. */
bool writeFloatWav (juce::OutputStream& out, const juce::AudioBuffer<float>& buffer, double sampleRate)
{
    const auto numSamples = (juce::uint32) (buffer.getNumChannels() > 0 ? buffer.getNumSamples() : 0);
    const auto dataBytes = numSamples * 4;
    const auto rate = (int) sampleRate;
    constexpr short waveFormatIeeeFloat = 3;

    bool ok = out.write ("RIFF", 4) && out.writeInt ((int) (floatHeaderBytes - 8 + dataBytes)) && out.write ("WAVE", 4)
           && out.write ("fmt ", 4) && out.writeInt (18) && out.writeShort (waveFormatIeeeFloat) && out.writeShort (1)
           && out.writeInt (rate) && out.writeInt (rate * 4) && out.writeShort (4) && out.writeShort (32)
           && out.writeShort (0) // cbSize: no extension
           && out.write ("fact", 4) && out.writeInt (4) && out.writeInt ((int) numSamples)
           && out.write ("data", 4) && out.writeInt ((int) dataBytes);

    std::vector<juce::uint32> slice ((size_t) std::min<juce::uint32> (numSamples, samplesPerSlice));

    for (juce::uint32 start = 0; ok && start < numSamples; start += samplesPerSlice)
    {
        const auto count = std::min<juce::uint32> (samplesPerSlice, numSamples - start);
        const auto* samples = buffer.getReadPointer (0, (int) start);

        for (juce::uint32 i = 0; i < count; ++i)
        {
            std::memcpy (&slice[i], samples + i, 4);
            slice[i] = juce::ByteOrder::swapIfBigEndian (slice[i]);
        }

        ok = out.write (slice.data(), count * 4);
    }

    return ok;
}

bool allFinite (const juce::AudioBuffer<float>& buffer)
{
    if (buffer.getNumChannels() == 0)
        return true;

    const auto* samples = buffer.getReadPointer (0);
    return std::all_of (samples, samples + buffer.getNumSamples(), [] (float s) { return std::isfinite (s); });
}
} // namespace

juce::Result writeWavFile (const juce::File& file, const juce::AudioBuffer<float>& buffer, double sampleRate, int bitDepth)
{
    // A float file would keep them, and every reader downstream would choke on them.
    if (! allFinite (buffer))
        return juce::Result::fail ("The samples hold NaN or infinite values; nothing was written");

    if (bitDepth != static_cast<int> (BitDepth::Float32))
        return writePcmWav (file, buffer, sampleRate, pcmBitsPerSampleFor (bitDepth));

    if ((juce::int64) buffer.getNumSamples() > mostFloatSamples)
        return juce::Result::fail ("Too many samples for a WAV file: " + juce::String (buffer.getNumSamples()));

    return writeCheckedFile (file, [&] (juce::OutputStream& out) { return writeFloatWav (out, buffer, sampleRate); },
                             "The WAV writer refused the samples");
}
