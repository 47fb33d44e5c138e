#include "Recording.h"
#include "Deconvolution.h"

#include "synthesis/HugePages.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <numeric>

#if ! JUCE_WINDOWS
 #include <sys/stat.h>
#endif

namespace
{
constexpr int samplesPerBlock = 65536;

// Blocks are sized in bytes too, so that a header claiming thousands of channels cannot make
// the reader allocate more than this for its blocks.
constexpr int bytesPerBlock = 1 << 20;

// No interface records more; JUCE's WAV and AIFF readers also loop for ever on a frame wider
// than their 5,760-byte buffer, which 1,024 channels of 32 bits stay below.
constexpr int maxChannels = 1024;

constexpr double lowestSampleRate = 8000.0;
constexpr double highestSampleRate = 768000.0;

// Float files may go over full scale: a chain that clipped nothing but was scaled up, or a
// sum of channels, lands a few dB above it. Sixteen times full scale leaves ample room for
// those, while values further out are bytes that were never audio, whose squares overflow
// the analysis into inf and NaN.
constexpr double highestPeakDbfs = 24.0;

/** The chunked containers whose declared sizes can be checked against the file: JUCE's readers
    take a data chunk that runs past the end of the file at its word and read zeros there. */
struct Container
{
    const char* id;
    const char* formTypes[2];
    bool bigEndian;
    const char* formatChunk;
    const char* dataChunk;
};

const Container containers[] = {
    { "RIFF", { "WAVE", "WAVE" }, false, "fmt ", "data" },
    { "RF64", { "WAVE", "WAVE" }, false, "fmt ", "data" },
    { "FORM", { "AIFF", "AIFC" }, true, "COMM", "SSND" },
};

/** What the chunk scan of a WAV file learns about its samples: JUCE reads no 64-bit floats, so
    those are read here. */
struct WaveLayout
{
    int formatTag = 0;
    int numChannels = 0;
    double sampleRate = 0.0;
    int bitsPerSample = 0;
    juce::int64 dataStart = 0;
    juce::int64 dataBytes = 0;

    bool isFloat64() const { return formatTag == 3 && bitsPerSample == 64 && numChannels > 0 && sampleRate > 0.0; }
};

struct ContainerCheck
{
    juce::String error;
    WaveLayout wave;
    bool isWaveOrAiff = false;
};

juce::String nameOf (const juce::File& file) { return file.getFileName(); }

juce::String truncatedHeader (const juce::File& file, juce::int64 size)
{
    return nameOf (file) + ": the header is truncated: the file ends at byte " + juce::String (size)
         + ", before its audio data begins.";
}

class ChunkReader
{
public:
    ChunkReader (juce::FileInputStream& s, bool isBigEndian) : stream (s), bigEndian (isBigEndian) {}

    juce::String readId()
    {
        char id[4] {};
        stream.read (id, 4);
        return juce::String (id, 4);
    }

    juce::uint32 readUint32() { return (juce::uint32) (bigEndian ? stream.readIntBigEndian() : stream.readInt()); }
    int readUint16() { return (int) (juce::uint16) (bigEndian ? stream.readShortBigEndian() : stream.readShort()); }

private:
    juce::FileInputStream& stream;
    bool bigEndian;
};

void readWaveFormat (ChunkReader& reader, juce::uint32 chunkSize, WaveLayout& wave)
{
    wave.formatTag = reader.readUint16();
    wave.numChannels = reader.readUint16();
    wave.sampleRate = reader.readUint32();
    reader.readUint32(); // bytes per second
    reader.readUint16(); // block align
    wave.bitsPerSample = reader.readUint16();

    // WAVE_FORMAT_EXTENSIBLE: the real format tag opens the sub-format GUID.
    if (wave.formatTag == 0xfffe && chunkSize >= 40)
    {
        reader.readUint16(); // extension size
        reader.readUint16(); // valid bits
        reader.readUint32(); // channel mask
        wave.formatTag = reader.readUint16();
    }
}

/** Walks the chunks of a RIFF, RF64 or AIFF file up to its data chunk. Other files pass: their
    reader decides. */
ContainerCheck checkContainer (const juce::File& file, juce::FileInputStream& stream)
{
    ContainerCheck check;
    const auto fileSize = stream.getTotalLength();
    char head[4] {};
    stream.read (head, 4);

    const auto* container = std::find_if (std::begin (containers), std::end (containers),
                                          [&] (const Container& c) { return std::memcmp (head, c.id, 4) == 0; });

    if (container == std::end (containers))
        return check;

    ChunkReader reader (stream, container->bigEndian);
    check.isWaveOrAiff = true;

    if (fileSize < 12)
    {
        check.error = truncatedHeader (file, fileSize);
        return check;
    }

    reader.readUint32();
    const auto formType = reader.readId();

    if (formType != container->formTypes[0] && formType != container->formTypes[1])
        return check;

    juce::uint64 rf64DataBytes = 0;
    bool formatSeen = false;

    for (juce::int64 position = 12; position + 8 <= fileSize;)
    {
        stream.setPosition (position);
        const auto id = reader.readId();
        const auto size = reader.readUint32();
        const auto contentStart = position + 8;

        if (id == "ds64" && size >= 16)
        {
            reader.readUint32(); // RIFF size, low and high words
            reader.readUint32();
            rf64DataBytes = reader.readUint32();
            rf64DataBytes |= (juce::uint64) reader.readUint32() << 32;
        }

        if (id == container->dataChunk)
        {
            const auto declared = (size == 0xffffffffu && rf64DataBytes > 0) ? (juce::int64) rf64DataBytes : (juce::int64) size;
            const auto present = fileSize - contentStart;

            if (declared > present)
                check.error = nameOf (file) + ": the audio data is cut short: its data chunk declares "
                            + juce::String (declared) + " bytes, but only " + juce::String (present) + " follow in the file.";

            check.wave.dataStart = contentStart;
            check.wave.dataBytes = declared;
            return check;
        }

        if (contentStart + size > fileSize)
            break;

        // Readers disagree on which of two format chunks counts, so neither does.
        if (id == container->formatChunk)
        {
            if (formatSeen)
            {
                check.error = nameOf (file) + ": the header is malformed: it holds more than one \""
                            + juce::String (container->formatChunk).trim() + "\" chunk.";
                return check;
            }

            formatSeen = true;
        }

        if (id == "fmt " && size >= 16)
            readWaveFormat (reader, size, check.wave);

        position = contentStart + size + (size & 1);
    }

    check.error = truncatedHeader (file, fileSize);
    return check;
}

/** Samples of the chosen channels, filled block by block from either reader. */
struct SampleSink
{
    std::vector<int> channelNumbers;
    std::vector<std::vector<double>> channels;
    juce::String error;

    SampleSink (std::vector<int> numbers, juce::int64 length, juce::int64 room) : channelNumbers (std::move (numbers))
    {
        for (size_t i = 0; i < channelNumbers.size(); ++i)
        {
            channels.push_back (vectorOnHugePages<double> ((size_t) std::max (length, room)));
            channels.back().resize ((size_t) length);
        }
    }

    /** Stores one sample; false, with the error set, for NaN, infinity or a sample far above
        full scale. */
    bool store (size_t channel, juce::int64 index, double value, const juce::File& file)
    {
        static const auto highestPeak = juce::Decibels::decibelsToGain (highestPeakDbfs);

        if (! std::isfinite (value))
        {
            error = nameOf (file) + " holds " + juce::String (std::isnan (value) ? "a NaN" : "an infinite")
                  + " sample (" + placeOf (channel, index) + "); only finite samples can be analysed.";
            return false;
        }

        if (std::abs (value) > highestPeak)
        {
            error = nameOf (file) + " holds a sample at +" + juce::String (20.0 * std::log10 (std::abs (value)), 1) + " dBFS ("
                  + placeOf (channel, index) + "); no recording goes above +" + juce::String (highestPeakDbfs, 0)
                  + " dBFS, so the file is taken as damaged.";
            return false;
        }

        channels[channel][(size_t) index] = value;
        return true;
    }

private:
    juce::String placeOf (size_t channel, juce::int64 index) const
    {
        return "channel " + juce::String (channelNumbers[channel]) + ", sample " + juce::String (index);
    }
};

/** Frames per block of numChannels samples of bytesPerSample each: never more than the file's
    length, nor more than bytesPerBlock, yet at least one. */
int framesPerBlock (size_t numChannels, int bytesPerSample, juce::int64 length)
{
    const auto fitting = bytesPerBlock / ((juce::int64) numChannels * bytesPerSample);
    return (int) juce::jlimit<juce::int64> (1, std::min<juce::int64> (samplesPerBlock, length), fitting);
}

double pcmToDouble (int leftJustified) { return leftJustified / 2147483648.0; }

double floatBitsToDouble (int bits)
{
    float value;
    std::memcpy (&value, &bits, sizeof (value));
    return value;
}

void readWithFramework (juce::AudioFormatReader& reader, SampleSink& sink, const juce::File& file)
{
    const auto length = reader.lengthInSamples;
    const auto blockLength = framesPerBlock (sink.channelNumbers.size(), (int) sizeof (int), length);
    std::vector<std::vector<int>> blocks (sink.channelNumbers.size(), std::vector<int> ((size_t) blockLength));
    std::vector<int*> destinations ((size_t) reader.numChannels, nullptr);

    for (size_t c = 0; c < blocks.size(); ++c)
        destinations[(size_t) sink.channelNumbers[c] - 1] = blocks[c].data();

    const auto convert = reader.usesFloatingPointData ? floatBitsToDouble : pcmToDouble;

    for (juce::int64 start = 0; start < length; start += blockLength)
    {
        const auto count = (int) std::min<juce::int64> (blockLength, length - start);
        reader.read (destinations.data(), (int) destinations.size(), start, count, false);

        for (size_t c = 0; c < blocks.size(); ++c)
            for (int i = 0; i < count; ++i)
                if (! sink.store (c, start + i, convert (blocks[c][(size_t) i]), file))
                    return;
    }
}

void readFloat64Wave (juce::FileInputStream& stream, const WaveLayout& wave, SampleSink& sink, const juce::File& file)
{
    const auto numChannels = (size_t) wave.numChannels;
    const auto length = wave.dataBytes / (juce::int64) (8 * numChannels);
    const auto blockLength = framesPerBlock (numChannels, 8, length);
    std::vector<juce::uint64> block (numChannels * (size_t) blockLength);
    stream.setPosition (wave.dataStart);

    for (juce::int64 start = 0; start < length; start += blockLength)
    {
        const auto count = (int) std::min<juce::int64> (blockLength, length - start);
        stream.read (block.data(), (int) (numChannels * (size_t) count * 8));

        for (size_t c = 0; c < sink.channelNumbers.size(); ++c)
        {
            const auto* frames = block.data() + sink.channelNumbers[c] - 1;

            for (int i = 0; i < count; ++i)
            {
                const auto bits = juce::ByteOrder::swapIfBigEndian (frames[(size_t) i * numChannels]);
                double value;
                std::memcpy (&value, &bits, sizeof (value));

                if (! sink.store (c, start + i, value, file))
                    return;
            }
        }
    }
}

std::optional<std::vector<int>> chooseChannels (int channel, int numChannels, const juce::File& file, juce::String& error)
{
    if (channel == allChannels)
    {
        std::vector<int> all ((size_t) numChannels);
        std::iota (all.begin(), all.end(), 1);
        return all;
    }

    if (channel < 1 || channel > numChannels)
    {
        error = "Channel " + juce::String (channel) + " does not exist: " + nameOf (file) + " has "
              + juce::String (numChannels) + (numChannels == 1 ? " channel" : " channels") + " (counted from 1).";
        return {};
    }

    return std::vector<int> { channel };
}

RecordingOrError readFailure (juce::String message) { return { {}, std::move (message) }; }

/** Why the file cannot be read as a file on disk; empty when it can. A pipe or a device would
    block the read or never end. */
juce::String whyNotARegularFile (const juce::File& file)
{
   #if ! JUCE_WINDOWS
    struct stat status {};

    if (stat (file.getFullPathName().toRawUTF8(), &status) == 0 && ! S_ISREG (status.st_mode))
        return nameOf (file) + " is not a regular file (a pipe, a device or a socket); only a file on disk can be read.";
   #endif

    return {};
}

/** A file of 0 bytes is empty, unless it is one that the system makes up on reading, as those
    under /proc are: those report 0 bytes whatever they hold. */
juce::String whyNothingToRead (const juce::File& file, juce::FileInputStream& stream)
{
    char probe = 0;

    if (stream.read (&probe, 1) > 0)
        return nameOf (file) + " cannot be read as a regular file: it reports a size of 0 bytes yet has content, as files"
                               " that the system makes up (those under /proc) do; copy it into a file first.";

    return nameOf (file) + " is empty (0 bytes).";
}

/** A FLAC file's bytes with the total number of samples in its STREAMINFO zeroed. JUCE's reader
    takes that total at its word: it sizes the recording by it and reads zeros past the samples
    that are really there. Without it, the reader counts the samples by decoding them all, which
    costs no memory; the declared total is kept to tell a cut file. */
struct FlacSource
{
    juce::MemoryBlock bytes;
    juce::int64 declaredLength = 0; // 0 where the encoder did not know it
};

std::optional<FlacSource> readFlacSource (juce::FileInputStream& stream)
{
    char head[4] {};
    stream.setPosition (0);
    stream.read (head, 4);

    if (std::memcmp (head, "fLaC", 4) != 0 && std::memcmp (head, "ID3", 3) != 0)
        return {};

    FlacSource source;
    stream.setPosition (0);
    stream.readIntoMemoryBlock (source.bytes);
    auto* bytes = static_cast<juce::uint8*> (source.bytes.getData());
    const auto size = source.bytes.getSize();
    size_t start = 0;

    // An ID3v2 tag may come first; its size is written in bytes of seven bits.
    if (size >= 10 && std::memcmp (bytes, "ID3", 3) == 0)
        start = 10 + (size_t) ((bytes[6] & 0x7f) << 21 | (bytes[7] & 0x7f) << 14 | (bytes[8] & 0x7f) << 7 | (bytes[9] & 0x7f))
              + ((bytes[5] & 0x10) != 0 ? 10 : 0);

    // "fLaC", STREAMINFO's block header, then its body, whose bytes 10 to 17 pack the sample
    // rate, the channels, the bits per sample and, in their low 36 bits, the total.
    constexpr size_t totalOffset = 4 + 4 + 13;

    if (size < start + totalOffset + 5 || std::memcmp (bytes + start, "fLaC", 4) != 0 || (bytes[start + 4] & 0x7f) != 0)
        return {};

    auto* total = bytes + start + totalOffset;
    source.declaredLength = (juce::int64) (total[0] & 0x0f) << 32;

    for (int i = 1; i < 5; ++i)
        source.declaredLength |= (juce::int64) total[i] << (8 * (4 - i));

    total[0] &= 0xf0;
    std::fill (total + 1, total + 5, (juce::uint8) 0);
    return source;
}

juce::String hertz (double rate)
{
    return (rate == std::round (rate) ? juce::String ((juce::int64) rate) : juce::String (rate, 3)) + " Hz";
}

bool isReadableSampleFormat (const Recording& recording)
{
    if (recording.isFloat)
        return recording.bitsPerSample == 32 || recording.bitsPerSample == 64;

    return recording.bitsPerSample == 8 || recording.bitsPerSample == 16 || recording.bitsPerSample == 24
        || recording.bitsPerSample == 32;
}

/** What makes the file's format unreadable, before any sample is read; empty when nothing
    does. WAV and AIFF files of other sample sizes hold samples that JUCE would read as zeros. */
juce::String whyUnreadable (const Recording& recording, bool isWaveOrAiff, const juce::File& file)
{
    if (recording.numChannelsInFile > maxChannels)
        return nameOf (file) + " has " + juce::String (recording.numChannelsInFile) + " channels; at most "
             + juce::String (maxChannels) + " can be read.";

    if (! (recording.sampleRate >= lowestSampleRate && recording.sampleRate <= highestSampleRate))
        return nameOf (file) + " has a sample rate of " + hertz (recording.sampleRate) + "; only " + hertz (lowestSampleRate)
             + " to " + hertz (highestSampleRate) + " can be read.";

    if (isWaveOrAiff && ! isReadableSampleFormat (recording))
        return nameOf (file) + " holds " + juce::String (recording.bitsPerSample) + "-bit " + (recording.isFloat ? "float" : "PCM")
             + " samples, which cannot be read: only 8-, 16-, 24- and 32-bit PCM and 32- and 64-bit float can.";

    return {};
}
} // namespace

double Recording::clipLevel() const
{
    if (isFloat || bitsPerSample <= 1)
        return 1.0;

    const auto fullScale = std::ldexp (1.0, bitsPerSample - 1);
    return (fullScale - 1.0) / fullScale;
}

RecordingOrError readRecording (const juce::File& file, int channel, bool roomToDeconvolve)
{
    if (! file.existsAsFile())
        return readFailure (file.getFullPathName() + " does not exist.");

    if (const auto error = whyNotARegularFile (file); error.isNotEmpty())
        return readFailure (error);

    juce::FileInputStream stream (file);

    if (stream.failedToOpen())
        return readFailure (nameOf (file) + " cannot be opened: " + stream.getStatus().getErrorMessage());

    if (stream.getTotalLength() == 0)
        return readFailure (whyNothingToRead (file, stream));

    const auto check = checkContainer (file, stream);

    if (check.error.isNotEmpty())
        return readFailure (check.error);

    // Declared before the reader, which reads from its bytes.
    std::optional<FlacSource> flac;
    std::unique_ptr<juce::AudioFormatReader> reader;
    Recording recording;

    if (check.wave.isFloat64())
    {
        recording.sampleRate = check.wave.sampleRate;
        recording.numChannelsInFile = check.wave.numChannels;
        recording.isFloat = true;
        recording.bitsPerSample = 64;
    }
    else
    {
        if (! check.isWaveOrAiff)
            flac = readFlacSource (stream);

        if (flac)
        {
            reader.reset (juce::FlacAudioFormat().createReaderFor (new juce::MemoryInputStream (flac->bytes, false), true));
        }
        else
        {
            juce::AudioFormatManager formats;
            formats.registerBasicFormats();
            reader.reset (formats.createReaderFor (file));
        }

        if (reader == nullptr)
            return readFailure (nameOf (file) + " is not an audio file that can be read (WAV, AIFF or FLAC).");

        recording.sampleRate = reader->sampleRate;
        recording.numChannelsInFile = (int) reader->numChannels;
        recording.isFloat = reader->usesFloatingPointData;
        recording.bitsPerSample = (int) reader->bitsPerSample;
    }

    if (const auto error = whyUnreadable (recording, check.isWaveOrAiff, file); error.isNotEmpty())
        return readFailure (error);

    const auto length = reader != nullptr ? reader->lengthInSamples : check.wave.dataBytes / (8 * check.wave.numChannels);

    if (flac && flac->declaredLength > length)
        return readFailure (nameOf (file) + ": the audio data is cut short: its header declares " + juce::String (flac->declaredLength)
                            + " samples per channel, but only " + juce::String (length) + " follow in the file.");

    if (length <= 0)
        return readFailure (nameOf (file) + " holds no samples.");

    if (length > std::numeric_limits<int>::max())
        return readFailure (nameOf (file) + " is too long: " + juce::String (length) + " samples per channel.");

    juce::String error;
    auto numbers = chooseChannels (channel, recording.numChannelsInFile, file, error);

    if (! numbers)
        return readFailure (error);

    SampleSink sink (std::move (*numbers), length, roomToDeconvolve ? deconvolutionRoomFor (length) : 0);

    if (reader != nullptr)
        readWithFramework (*reader, sink, file);
    else
        readFloat64Wave (stream, check.wave, sink, file);

    if (sink.error.isNotEmpty())
        return readFailure (sink.error);

    recording.channelNumbers = std::move (sink.channelNumbers);
    recording.channels = std::move (sink.channels);
    return { std::move (recording), {} };
}
