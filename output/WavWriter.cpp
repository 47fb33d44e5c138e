#include "output/WavWriter.h"

#include "output/SystemError.h"
#include "synthesis/SweepParameters.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <memory>

namespace
{
constexpr size_t streamBufferBytes = 32768;

// The WAV writer allocates a conversion block as large as each call it gets, so the samples
// go in slices: one call with a whole float buffer would double the memory of the export.
constexpr int samplesPerSlice = 65536;

int bitsPerSampleFor (int bitDepth)
{
    if (bitDepth == static_cast<int> (BitDepth::Pcm16))
        return 16;

    if (bitDepth == static_cast<int> (BitDepth::Float32))
        return 32;

    return 24;
}

std::FILE* openEmptiedForWriting (const juce::File& file)
{
   #if JUCE_WINDOWS
    return _wfopen (file.getFullPathName().toWideCharPointer(), L"wb");
   #else
    return std::fopen (file.getFullPathName().toRawUTF8(), "wb");
   #endif
}

bool seekTo (std::FILE* handle, juce::int64 position)
{
   #if JUCE_WINDOWS
    return _fseeki64 (handle, position, SEEK_SET) == 0;
   #else
    return fseeko (handle, static_cast<off_t> (position), SEEK_SET) == 0;
   #endif
}

juce::int64 positionOf (std::FILE* handle)
{
   #if JUCE_WINDOWS
    return _ftelli64 (handle);
   #else
    return static_cast<juce::int64> (ftello (handle));
   #endif
}

/** A file stream for the WAV writer. Unlike juce::FileOutputStream it empties an existing
    file instead of appending to it, and it reports the failures that matter most on a full
    disk: those of the last buffer flush and of the close, which happen while the writer is
    being destroyed. The writer owns and deletes its stream, so the first failure's errno is
    kept in a variable that outlives it. */
class CheckedFileOutputStream final : public juce::OutputStream
{
public:
    CheckedFileOutputStream (const juce::File& file, int& firstErrorNumber)
        : handle (openEmptiedForWriting (file)),
          firstError (firstErrorNumber)
    {
        // With no buffer of its own given, the C library would keep its default size (4 KiB
        // on Linux) and make eight times as many system calls.
        if (record (handle != nullptr))
            std::setvbuf (handle, buffer.data(), _IOFBF, buffer.size());
    }

    ~CheckedFileOutputStream() override
    {
        if (handle != nullptr)
            record (std::fclose (handle) == 0);
    }

    bool openedOk() const { return handle != nullptr; }

    void flush() override { record (std::fflush (handle) == 0); }
    bool setPosition (juce::int64 newPosition) override { return record (seekTo (handle, newPosition)); }
    juce::int64 getPosition() override { return positionOf (handle); }

    bool write (const void* data, size_t numBytes) override
    {
        return record (std::fwrite (data, 1, numBytes, handle) == numBytes);
    }

private:
    /** Reads errno, so it must come straight after the call it judges. */
    bool record (bool succeeded)
    {
        // A C library that fails without saying why has still failed.
        if (! succeeded && firstError == 0)
            firstError = errno != 0 ? errno : EIO;

        return succeeded;
    }

    std::array<char, streamBufferBytes> buffer;
    std::FILE* handle;
    int& firstError;

    JUCE_DECLARE_NON_COPYABLE (CheckedFileOutputStream)
};

bool writeAllSamples (juce::AudioFormatWriter& writer, const juce::AudioBuffer<float>& buffer)
{
    const int numSamples = buffer.getNumChannels() > 0 ? buffer.getNumSamples() : 0;

    for (int start = 0; start < numSamples; start += samplesPerSlice)
        if (! writer.writeFromAudioSampleBuffer (buffer, start, std::min (samplesPerSlice, numSamples - start)))
            return false;

    return true;
}
} // namespace

juce::Result writeWavFile (const juce::File& file, const juce::AudioBuffer<float>& buffer, double sampleRate, int bitDepth)
{
    int firstError = 0;
    auto stream = std::make_unique<CheckedFileOutputStream> (file, firstError);

    if (! stream->openedOk())
        return juce::Result::fail (systemError::describe (firstError));

    const int bitsPerSample = bitsPerSampleFor (bitDepth);
    const auto sampleFormat = bitDepth == static_cast<int> (BitDepth::Float32) ? juce::AudioFormatWriterOptions::SampleFormat::floatingPoint
                                                                               : juce::AudioFormatWriterOptions::SampleFormat::integral;
    std::unique_ptr<juce::OutputStream> output (std::move (stream));
    juce::WavAudioFormat format;
    auto writer = format.createWriterFor (output, juce::AudioFormatWriterOptions {}.withSampleRate (sampleRate)
                                                                                  .withNumChannels (1)
                                                                                  .withBitsPerSample (bitsPerSample)
                                                                                  .withSampleFormat (sampleFormat));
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
