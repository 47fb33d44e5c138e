#include "output/WavWriter.h"

#include "synthesis/SweepParameters.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <array>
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
    being destroyed. The writer owns and deletes its stream, so failures are recorded in a
    flag that outlives it. */
class CheckedFileOutputStream final : public juce::OutputStream
{
public:
    CheckedFileOutputStream (const juce::File& file, bool& failureFlag)
        : handle (openEmptiedForWriting (file)),
          failed (failureFlag)
    {
        // With no buffer of its own given, the C library would keep its default size (4 KiB
        // on Linux) and make eight times as many system calls.
        if (handle != nullptr)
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
    bool record (bool succeeded)
    {
        if (! succeeded)
            failed = true;

        return succeeded;
    }

    std::array<char, streamBufferBytes> buffer;
    std::FILE* handle;
    bool& failed;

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

bool writeWavFile (const juce::File& file, const juce::AudioBuffer<float>& buffer, double sampleRate, int bitDepth)
{
    bool streamFailed = false;
    auto stream = std::make_unique<CheckedFileOutputStream> (file, streamFailed);

    if (! stream->openedOk())
        return false;

    juce::WavAudioFormat format;
    std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (stream.get(), sampleRate, 1,
                                                                             bitsPerSampleFor (bitDepth), {}, 0));
    if (writer == nullptr)
        return false;

    stream.release();
    const bool samplesWritten = writeAllSamples (*writer, buffer);

    // Completes the header with the final lengths and closes the file; a failure on the way
    // lands in streamFailed.
    writer.reset();
    return samplesWritten && ! streamFailed;
}
