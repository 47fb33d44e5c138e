// Times the export of the largest pair the settings panel allows (a 100 s sweep and its 60 s
// inverse at 192000 Hz) against writing the very same bytes, already in memory, with plain
// buffered stdio, and reports the peak memory that the export adds to the two buffers it is
// handed. The 24-bit export is the figure that counts; the 32-bit float export needs no sample
// conversion, so its ratio shows what the export's own file handling costs.
//
// Each is timed twice: until the bytes are in the page cache (where a plain write is a bare
// memory copy, which no sample conversion can match), and until both files are on the disk
// (fsync), which is when a measurement's files are really written. The framework's sample
// conversion is also timed alone, into a stream that discards the bytes, to show how much of
// the 24-bit export it takes.
#include "output/ExportPair.h"
#include "tests/benchmarks/PeakMemory.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

namespace
{
constexpr int runs = 3;
constexpr double sampleRate = 192000.0;
constexpr int sweepSamples = 19200000;
constexpr int inverseSamples = 11520000;

juce::AudioBuffer<float> sineOf (int numSamples, double frequencyHz)
{
    juce::AudioBuffer<float> buffer (1, numSamples);
    auto* x = buffer.getWritePointer (0);

    for (int i = 0; i < numSamples; ++i)
        x[i] = (float) (0.7 * std::sin (6.283185307179586 * frequencyHz * i / sampleRate));

    return buffer;
}

/** The best time of fn over the runs; cleanUp runs after each, untimed. */
template <typename Fn, typename CleanUp>
double bestSecondsOf (Fn&& fn, CleanUp&& cleanUp)
{
    double best = 1.0e9;

    for (int run = 0; run < runs; ++run)
    {
        const auto start = std::chrono::steady_clock::now();
        fn();
        best = std::min (best, std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count());
        cleanUp();
    }

    return best;
}

juce::MemoryBlock contentsOf (const juce::File& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData (block);
    return block;
}

void syncToDisk (const juce::File& file)
{
    const int descriptor = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY);

    if (descriptor >= 0)
    {
        ::fsync (descriptor);
        ::close (descriptor);
    }
}

bool writePlain (const juce::File& file, const juce::MemoryBlock& bytes)
{
    auto* handle = std::fopen (file.getFullPathName().toRawUTF8(), "wb");

    if (handle == nullptr)
        return false;

    std::setvbuf (handle, nullptr, _IOFBF, 1 << 20);
    const bool written = std::fwrite (bytes.getData(), 1, bytes.getSize(), handle) == bytes.getSize();
    return std::fclose (handle) == 0 && written;
}

/** Counts what it is given and keeps nothing. */
class DiscardingOutputStream final : public juce::OutputStream
{
public:
    void flush() override {}
    bool setPosition (juce::int64 newPosition) override { position = newPosition; return true; }
    juce::int64 getPosition() override { return position; }
    bool write (const void*, size_t numBytes) override { position += (juce::int64) numBytes; return true; }

private:
    juce::int64 position = 0;
};

/** Runs the framework's 24-bit WAV writer over both buffers with no file behind it. Its float
    to integer path converts in small blocks of its own, so whole buffers can go in one call. */
bool convertTo24BitWithoutFile (const juce::AudioBuffer<float>& sweep, const juce::AudioBuffer<float>& inverse)
{
    bool converted = true;

    for (const auto* buffer : { &sweep, &inverse })
    {
        juce::WavAudioFormat format;
        std::unique_ptr<juce::OutputStream> discarding = std::make_unique<DiscardingOutputStream>();
        const auto writer = format.createWriterFor (discarding, juce::AudioFormatWriterOptions {}.withSampleRate (sampleRate)
                                                                                                .withNumChannels (1)
                                                                                                .withBitsPerSample (24));
        converted = writer != nullptr && writer->writeFromAudioSampleBuffer (*buffer, 0, buffer->getNumSamples()) && converted;
    }

    return converted;
}

struct Timing
{
    double exportSeconds = 0.0;
    double plainSeconds = 0.0;
};

struct Figures
{
    Timing inCache, onDisk;
    double peakAddedBytes = 0.0;
    size_t bytesOnDisk = 0;
};

bool measure (const juce::File& folder, BitDepth bitDepth, const juce::AudioBuffer<float>& sweep,
              const juce::AudioBuffer<float>& inverse, Figures& figures)
{
    SweepParameters params;
    params.outputFolderPath = folder.getFullPathName();
    params.sampleRate = sampleRate;
    params.bitDepth = bitDepth;

    ExportResult result;
    const auto deleteExported = [&]
    {
        result.sweepFile.deleteFile();
        result.inverseFile.deleteFile();
    };

    resetPeakResidentBytes();
    const auto peakBeforeBytes = peakResidentBytes();
    result = exportSweepPair (params, sweep, inverse);
    figures.peakAddedBytes = peakResidentBytes() - peakBeforeBytes;

    if (! result.success)
    {
        std::printf ("export failed: %s\n", result.errorMessage.toRawUTF8());
        return false;
    }

    // The plain write gets the exact bytes of the exported files, already in memory.
    const auto sweepBytes = contentsOf (result.sweepFile);
    const auto inverseBytes = contentsOf (result.inverseFile);
    figures.bytesOnDisk = sweepBytes.getSize() + inverseBytes.getSize();
    deleteExported();

    const auto plainSweep = folder.getChildFile ("plain_sweep.wav");
    const auto plainInverse = folder.getChildFile ("plain_inverse.wav");
    const auto deletePlain = [&]
    {
        plainSweep.deleteFile();
        plainInverse.deleteFile();
    };
    bool written = true;

    for (const bool sync : { false, true })
    {
        auto& timing = sync ? figures.onDisk : figures.inCache;

        timing.exportSeconds = bestSecondsOf ([&]
                                              {
                                                  result = exportSweepPair (params, sweep, inverse);

                                                  if (sync)
                                                  {
                                                      syncToDisk (result.sweepFile);
                                                      syncToDisk (result.inverseFile);
                                                  }
                                              },
                                              deleteExported);

        timing.plainSeconds = bestSecondsOf ([&]
                                             {
                                                 written = writePlain (plainSweep, sweepBytes) && writePlain (plainInverse, inverseBytes) && written;

                                                 if (sync)
                                                 {
                                                     syncToDisk (plainSweep);
                                                     syncToDisk (plainInverse);
                                                 }
                                             },
                                             deletePlain);
    }

    if (! written)
        std::printf ("plain write failed\n");

    return written;
}

void print (const char* format, const Figures& f)
{
    std::printf ("%s: %.1f MB on disk\n", format, (double) f.bytesOnDisk / 1.0e6);

    for (const auto& [where, timing] : { std::pair { "in the page cache", f.inCache }, std::pair { "on the disk (fsync)", f.onDisk } })
    {
        std::printf ("  %s\n", where);
        std::printf ("    export:             %.3f s\n", timing.exportSeconds);
        std::printf ("    plain stdio write:  %.3f s\n", timing.plainSeconds);
        std::printf ("    ratio:              %.2f (target <= 1.00)\n", timing.exportSeconds / timing.plainSeconds);
    }

    std::printf ("  peak memory added:  %.1f MB\n", f.peakAddedBytes / (1024.0 * 1024.0));
}
} // namespace

int main()
{
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("arvenstrom-export-benchmark", {});
    folder.createDirectory();

    const auto sweep = sineOf (sweepSamples, 997.0);
    const auto inverse = sineOf (inverseSamples, 331.0);

    Figures pcm24, float32;
    const bool exported = measure (folder, BitDepth::Pcm24, sweep, inverse, pcm24)
                       && measure (folder, BitDepth::Float32, sweep, inverse, float32);
    folder.deleteRecursively();

    // After the exports, so that it cannot lower the peak memory they add.
    bool converted = true;
    const auto conversionSeconds = bestSecondsOf ([&] { converted = convertTo24BitWithoutFile (sweep, inverse) && converted; }, [] {});
    const bool ok = exported && converted;

    if (! ok)
        return 1;

    std::printf ("pair: %d + %d samples at %.0f Hz, best of %d runs\n", sweepSamples, inverseSamples, sampleRate, runs);
    print ("24-bit PCM", pcm24);
    std::printf ("  the framework's float -> 24-bit conversion alone, no file: %.3f s\n", conversionSeconds);
    print ("32-bit float (no sample conversion)", float32);
    std::printf ("memory target: <= %.1f MB added, one float buffer of the sweep\n",
                 (double) sweepSamples * sizeof (float) / (1024.0 * 1024.0));
    return 0;
}
