#include "Recording.h"

#include "synthesis/HugePages.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <numeric>

namespace
{
constexpr int samplesPerBlock = 65536;

/** The chunked containers whose declared sizes can be checked against the file: JUCE's readers
    take a data chunk that runs past the end of the file at its word and read zeros there. */
struct Container
{
    const char* id;
    const char* formTypes[2];
    bool bigEndian;
    const char* dataChunk;
};

const Container containers[] = {
    { "RIFF", { "WAVE", "WAVE" }, false, "data" },
    { "RF64", { "WAVE", "WAVE" }, false, "data" },
    { "FORM", { "AIFF", "AIFC" }, true, "SSND" },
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

    SampleSink (std::vector<int> numbers, juce::int64 length) : channelNumbers (std::move (numbers))
    {
        for (size_t i = 0; i < channelNumbers.size(); ++i)
        {
            channels.push_back (vectorOnHugePages<double> ((size_t) length));
            channels.back().resize ((size_t) length);
        }
    }

    /** Stores one sample; false, with the error set, for NaN or infinity. */
    bool store (size_t channel, juce::int64 index, double value, const juce::File& file)
    {
        if (! std::isfinite (value))
        {
            error = nameOf (file) + " holds " + juce::String (std::isnan (value) ? "a NaN" : "an infinite")
                  + " sample (channel " + juce::String (channelNumbers[channel]) + ", sample " + juce::String (index)
                  + "); only finite samples can be analysed.";
            return false;
        }

        channels[channel][(size_t) index] = value;
        return true;
    }
};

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
    std::vector<std::vector<int>> blocks (sink.channelNumbers.size(), std::vector<int> (samplesPerBlock));
    std::vector<int*> destinations ((size_t) reader.numChannels, nullptr);

    for (size_t c = 0; c < blocks.size(); ++c)
        destinations[(size_t) sink.channelNumbers[c] - 1] = blocks[c].data();

    const auto convert = reader.usesFloatingPointData ? floatBitsToDouble : pcmToDouble;

    for (juce::int64 start = 0; start < length; start += samplesPerBlock)
    {
        const auto count = (int) std::min<juce::int64> (samplesPerBlock, length - start);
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
    std::vector<juce::uint64> block (numChannels * samplesPerBlock);
    stream.setPosition (wave.dataStart);

    for (juce::int64 start = 0; start < length; start += samplesPerBlock)
    {
        const auto count = (int) std::min<juce::int64> (samplesPerBlock, length - start);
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
} // namespace

double Recording::clipLevel() const
{
    if (isFloat || bitsPerSample <= 1)
        return 1.0;

    const auto fullScale = std::ldexp (1.0, bitsPerSample - 1);
    return (fullScale - 1.0) / fullScale;
}

RecordingOrError readRecording (const juce::File& file, int channel)
{
    if (! file.existsAsFile())
        return readFailure (file.getFullPathName() + " does not exist.");

    juce::FileInputStream stream (file);

    if (stream.failedToOpen())
        return readFailure (nameOf (file) + " cannot be opened: " + stream.getStatus().getErrorMessage());

    if (stream.getTotalLength() == 0)
        return readFailure (nameOf (file) + " is empty (0 bytes).");

    const auto check = checkContainer (file, stream);

    if (check.error.isNotEmpty())
        return readFailure (check.error);

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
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
        reader.reset (formats.createReaderFor (file));

        if (reader == nullptr)
            return readFailure (nameOf (file) + " is not an audio file that can be read (WAV, AIFF or FLAC).");

        recording.sampleRate = reader->sampleRate;
        recording.numChannelsInFile = (int) reader->numChannels;
        recording.isFloat = reader->usesFloatingPointData;
        recording.bitsPerSample = (int) reader->bitsPerSample;
    }

    const auto length = reader != nullptr ? reader->lengthInSamples : check.wave.dataBytes / (8 * check.wave.numChannels);

    if (length <= 0)
        return readFailure (nameOf (file) + " holds no samples.");

    if (length > std::numeric_limits<int>::max())
        return readFailure (nameOf (file) + " is too long: " + juce::String (length) + " samples per channel.");

    juce::String error;
    auto numbers = chooseChannels (channel, recording.numChannelsInFile, file, error);

    if (! numbers)
        return readFailure (error);

    SampleSink sink (std::move (*numbers), length);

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
