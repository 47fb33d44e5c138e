#include "analysis/Deconvolution.h"
#include "analysis/Recording.h"

#include "TestSignals.h"
#include "tests/engine/TestFolders.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <limits>

#include <sys/stat.h>

namespace
{
using Bytes = std::vector<std::uint8_t>;

void append (Bytes& bytes, const void* data, size_t size)
{
    const auto* p = static_cast<const std::uint8_t*> (data);
    bytes.insert (bytes.end(), p, p + size);
}

void appendLittleEndian (Bytes& bytes, std::uint64_t value, int numBytes)
{
    for (int i = 0; i < numBytes; ++i)
        bytes.push_back ((std::uint8_t) (value >> (8 * i)));
}

struct WaveFormat
{
    const char* name;
    bool isFloat;
    int bits;
    bool extensible;
};

void PrintTo (const WaveFormat& f, std::ostream* os) { *os << f.name; }

void appendSample (Bytes& bytes, double value, const WaveFormat& format)
{
    if (format.isFloat && format.bits == 32)
    {
        const auto f = (float) value;
        append (bytes, &f, 4);
    }
    else if (format.isFloat)
    {
        append (bytes, &value, 8);
    }
    else
    {
        const auto fullScale = std::ldexp (1.0, format.bits - 1);
        const auto code = (std::int64_t) std::clamp (std::round (value * fullScale), -fullScale, fullScale - 1.0);
        appendLittleEndian (bytes, (std::uint64_t) code, format.bits / 8);
    }
}

/** A WAV file written byte by byte, independent of any library: channels of equal length. */
Bytes waveFile (const WaveFormat& format, const std::vector<std::vector<double>>& channels, std::uint32_t sampleRate = 48000)
{
    const auto numChannels = (int) channels.size();
    const auto blockAlign = numChannels * format.bits / 8;
    const auto tag = format.isFloat ? 3 : 1;

    Bytes fmt;
    appendLittleEndian (fmt, format.extensible ? 0xfffe : (std::uint64_t) tag, 2);
    appendLittleEndian (fmt, (std::uint64_t) numChannels, 2);
    appendLittleEndian (fmt, sampleRate, 4);
    appendLittleEndian (fmt, sampleRate * (std::uint32_t) blockAlign, 4);
    appendLittleEndian (fmt, (std::uint64_t) blockAlign, 2);
    appendLittleEndian (fmt, (std::uint64_t) format.bits, 2);

    if (format.extensible)
    {
        appendLittleEndian (fmt, 22, 2);
        appendLittleEndian (fmt, (std::uint64_t) format.bits, 2);
        appendLittleEndian (fmt, 0, 4); // no speaker positions
        appendLittleEndian (fmt, (std::uint64_t) tag, 2);
        append (fmt, "\x00\x00\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71", 14);
    }

    Bytes data;

    for (size_t i = 0; i < channels.front().size(); ++i)
        for (const auto& channel : channels)
            appendSample (data, channel[i], format);

    Bytes file;
    append (file, "RIFF", 4);
    appendLittleEndian (file, 4 + 8 + fmt.size() + 8 + data.size(), 4);
    append (file, "WAVEfmt ", 8);
    appendLittleEndian (file, fmt.size(), 4);
    file.insert (file.end(), fmt.begin(), fmt.end());
    append (file, "data", 4);
    appendLittleEndian (file, data.size(), 4);
    file.insert (file.end(), data.begin(), data.end());
    return file;
}

juce::File writeBytes (const juce::File& file, const Bytes& bytes)
{
    juce::FileOutputStream stream (file);

    if (! bytes.empty())
        stream.write (bytes.data(), bytes.size());

    return file;
}

// Exactly representable in every format under test, full scale included.
const std::vector<double> left { 0.0, 0.5, -0.5, 0.25, -1.0, 32767.0 / 32768.0, -0.125, 1.0 / 128.0 };
const std::vector<double> right { -1.0, 0.0, 0.75, -0.25, 0.5, -0.5, 0.125, -1.0 / 1024.0 };

const WaveFormat pcm16 { "PCM 16", false, 16, false };
const WaveFormat float32 { "float 32", true, 32, false };
const WaveFormat float64 { "float 64", true, 64, false };

class RecordingTest : public ::testing::Test
{
protected:
    ScratchFolder scratch;
};

class WaveFormats : public RecordingTest, public ::testing::WithParamInterface<WaveFormat>
{
};

TEST_P (WaveFormats, ReadEverySampleExactly)
{
    const auto format = GetParam();
    const auto file = writeBytes (scratch / "format.wav", waveFile (format, { left, right }, 44100));

    const auto result = readRecording (file, allChannels);

    ASSERT_TRUE (result.recording) << result.error;
    const auto& r = *result.recording;
    EXPECT_EQ (r.sampleRate, 44100.0);
    EXPECT_EQ (r.numChannelsInFile, 2);
    EXPECT_EQ (r.channelNumbers, (std::vector<int> { 1, 2 }));
    EXPECT_EQ (r.isFloat, format.isFloat);
    EXPECT_EQ (r.bitsPerSample, format.bits);
    ASSERT_EQ (r.channels.size(), 2u);
    EXPECT_EQ (r.channels[0], left);
    EXPECT_EQ (r.channels[1], right);
}

INSTANTIATE_TEST_SUITE_P (Formats, WaveFormats,
                          ::testing::Values (pcm16,
                                             WaveFormat { "PCM 24", false, 24, false },
                                             WaveFormat { "PCM 32", false, 32, false },
                                             float32,
                                             float64,
                                             WaveFormat { "extensible PCM 24", false, 24, true },
                                             WaveFormat { "extensible float 32", true, 32, true },
                                             WaveFormat { "extensible float 64", true, 64, true }));

struct FrameworkFormat
{
    const char* name;
    const char* extension;
    int bits;
};

void PrintTo (const FrameworkFormat& f, std::ostream* os) { *os << f.name; }

class OtherContainers : public RecordingTest, public ::testing::WithParamInterface<FrameworkFormat>
{
};

TEST_P (OtherContainers, ReadEverySampleExactly)
{
    const auto format = GetParam();
    const auto file = scratch / (juce::String ("format") + format.extension);
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();

    ASSERT_TRUE (testSignals::writeAudioFile (*formats.findFormatForFileExtension (format.extension), file, { left, right }, 96000.0, format.bits));
    const auto result = readRecording (file, 2);

    ASSERT_TRUE (result.recording) << result.error;
    EXPECT_EQ (result.recording->sampleRate, 96000.0);
    EXPECT_EQ (result.recording->numChannelsInFile, 2);
    EXPECT_EQ (result.recording->bitsPerSample, format.bits);
    EXPECT_EQ (result.recording->channelNumbers, std::vector<int> { 2 });
    EXPECT_EQ (result.recording->channels, std::vector<std::vector<double>> { right });
}

INSTANTIATE_TEST_SUITE_P (Formats, OtherContainers,
                          ::testing::Values (FrameworkFormat { "AIFF 16", ".aiff", 16 },
                                             FrameworkFormat { "AIFF 24", ".aiff", 24 },
                                             FrameworkFormat { "FLAC 16", ".flac", 16 },
                                             FrameworkFormat { "FLAC 24", ".flac", 24 }));

TEST_F (RecordingTest, ReadsTheChosenChannelOfMany)
{
    const std::vector<double> third { 0.25, 0.25, -0.25, -0.25, 0.0, 0.0, 0.5, 0.5 };
    const auto file = writeBytes (scratch / "three.wav", waveFile (float32, { left, right, third }));

    for (const auto& [channel, expected] : { std::pair { 1, left }, std::pair { 2, right }, std::pair { 3, third } })
    {
        const auto result = readRecording (file, channel);
        ASSERT_TRUE (result.recording) << result.error;
        EXPECT_EQ (result.recording->numChannelsInFile, 3);
        EXPECT_EQ (result.recording->channels, std::vector<std::vector<double>> { expected }) << "channel " << channel;
    }
}

TEST_F (RecordingTest, RoomToDeconvolveIsReservedBeyondTheSamplesOfEveryChannel)
{
    const auto file = writeBytes (scratch / "stereo.wav", waveFile (float32, { left, right }));
    const auto result = readRecording (file, allChannels, true);

    ASSERT_TRUE (result.recording) << result.error;
    EXPECT_EQ (result.recording->channels, (std::vector<std::vector<double>> { left, right }));

    for (const auto& channel : result.recording->channels)
        EXPECT_GE ((juce::int64) channel.capacity(), deconvolutionRoomFor ((juce::int64) left.size()));
}

TEST_F (RecordingTest, ChannelThatDoesNotExistNamesTheChannelCount)
{
    const auto file = writeBytes (scratch / "stereo.wav", waveFile (pcm16, { left, right }));

    for (const auto channel : { 3, -1 })
    {
        const auto result = readRecording (file, channel);
        EXPECT_FALSE (result.recording);
        EXPECT_TRUE (result.error.contains ("Channel " + juce::String (channel) + " does not exist")) << result.error;
        EXPECT_TRUE (result.error.contains ("2 channels")) << result.error;
    }
}

TEST_F (RecordingTest, ClipLevelIsTheLargestPositiveCode)
{
    const struct
    {
        bool isFloat;
        int bits;
        double level;
    } cases[] = { { false, 16, 32767.0 / 32768.0 },
                  { false, 24, 8388607.0 / 8388608.0 },
                  { false, 32, 2147483647.0 / 2147483648.0 },
                  { true, 32, 1.0 },
                  { true, 64, 1.0 } };

    for (const auto& c : cases)
    {
        Recording r;
        r.isFloat = c.isFloat;
        r.bitsPerSample = c.bits;
        EXPECT_EQ (r.clipLevel(), c.level) << c.bits << (c.isFloat ? " float" : " PCM");
    }
}

//==============================================================================
struct BadFile
{
    const char* name;
    std::function<Bytes()> bytes;
    const char* message;
};

void PrintTo (const BadFile& b, std::ostream* os) { *os << b.name; }

Bytes cutToSize (Bytes bytes, size_t size)
{
    bytes.resize (size);
    return bytes;
}

std::vector<double> withSample (double value)
{
    auto samples = left;
    samples[3] = value;
    return samples;
}

/** The file with its fmt chunk (right after "WAVE") written twice. */
Bytes withTwoFormatChunks (Bytes bytes)
{
    const Bytes format (bytes.begin() + 12, bytes.begin() + 12 + 8 + 16);
    bytes.insert (bytes.begin() + 12 + 8 + 16, format.begin(), format.end());
    const auto riffSize = (std::uint32_t) bytes.size() - 8;
    std::memcpy (bytes.data() + 4, &riffSize, 4);
    return bytes;
}

std::vector<std::vector<double>> silentChannels (int count) { return std::vector<std::vector<double>> ((size_t) count, { 0.0, 0.0 }); }

class BadFiles : public RecordingTest, public ::testing::WithParamInterface<BadFile>
{
};

TEST_P (BadFiles, FailWithAMessageThatSaysWhy)
{
    const auto& c = GetParam();
    const auto file = writeBytes (scratch / "bad.wav", c.bytes());

    const auto result = readRecording (file);

    EXPECT_FALSE (result.recording);
    EXPECT_TRUE (result.error.contains (c.message)) << result.error.toStdString();
    EXPECT_TRUE (result.error.contains ("bad.wav")) << result.error.toStdString();
}

const std::vector<double> longSignal (1000, 0.25);

INSTANTIATE_TEST_SUITE_P (
    Files, BadFiles,
    ::testing::Values (
        BadFile { "text", [] { const std::string text = "Levels: 3 dB, 6 dB, 9 dB.\n"; return Bytes (text.begin(), text.end()); }, "is not an audio file" },
        BadFile { "empty", [] { return Bytes(); }, "is empty" },
        BadFile { "header cut inside fmt", [] { return cutToSize (waveFile (pcm16, { left }), 30); }, "header is truncated" },
        BadFile { "header cut before data", [] { return cutToSize (waveFile (pcm16, { left }), 40); }, "header is truncated" },
        BadFile { "RIFF word only", [] { return cutToSize (waveFile (pcm16, { left }), 4); }, "header is truncated" },
        BadFile { "data cut short", [] { return cutToSize (waveFile (pcm16, { longSignal }), 44 + 1500); }, "declares 2000 bytes, but only 1500" },
        BadFile { "float 32 NaN", [] { return waveFile (float32, { withSample (std::numeric_limits<double>::quiet_NaN()) }); }, "NaN sample (channel 1, sample 3)" },
        BadFile { "float 32 infinity", [] { return waveFile (float32, { withSample (std::numeric_limits<double>::infinity()) }); }, "infinite sample" },
        BadFile { "float 64 infinity", [] { return waveFile (float64, { withSample (-std::numeric_limits<double>::infinity()) }); }, "infinite sample" },
        BadFile { "no samples", [] { return waveFile (pcm16, { {} }); }, "holds no samples" },
        BadFile { "3000 channels", [] { return waveFile (pcm16, silentChannels (3000)); }, "has 3000 channels; at most 1024 can be read." },
        BadFile { "1025 channels of float 64", [] { return waveFile (float64, silentChannels (1025)); }, "has 1025 channels" },
        BadFile { "1 Hz", [] { return waveFile (float32, { left }, 1); }, "has a sample rate of 1 Hz; only 8000 Hz to 768000 Hz can be read." },
        BadFile { "7999 Hz", [] { return waveFile (float32, { left }, 7999); }, "sample rate of 7999 Hz" },
        BadFile { "768001 Hz", [] { return waveFile (float32, { left }, 768001); }, "sample rate of 768001 Hz" },
        BadFile { "12-bit PCM", [] { return waveFile ({ "PCM 12", false, 12, false }, { left }); }, "holds 12-bit PCM samples, which cannot be read" },
        BadFile { "two fmt chunks", [] { return withTwoFormatChunks (waveFile (float32, { left })); }, "the header is malformed" },
        BadFile { "float 32 at +30 dBFS", [] { return waveFile (float32, { withSample (-std::pow (10.0, 30.0 / 20.0)) }); },
                  "holds a sample at +30.0 dBFS (channel 1, sample 3)" },
        BadFile { "float 64 at +4000 dBFS", [] { return waveFile (float64, { withSample (1.0e200) }); }, "+4000.0 dBFS" }));

TEST_F (RecordingTest, FloatSamplesUpTo24DbAboveFullScaleAreRead)
{
    for (const auto rate : { 8000u, 768000u })
    {
        const auto loud = std::pow (10.0, 23.9 / 20.0);
        const auto file = writeBytes (scratch / ("loud" + juce::String (rate) + ".wav"), waveFile (float64, { withSample (loud) }, rate));

        const auto result = readRecording (file);

        ASSERT_TRUE (result.recording) << result.error;
        EXPECT_EQ (result.recording->channels.front()[3], loud);
        EXPECT_EQ (result.recording->sampleRate, (double) rate);
    }
}

TEST_F (RecordingTest, OnlyRegularFilesAreRead)
{
    const auto pipe = scratch / "pipe.wav";
    ASSERT_EQ (mkfifo (pipe.getFullPathName().toRawUTF8(), 0644), 0);

    // Opening a pipe that nobody writes into would block for ever.
    EXPECT_EQ (readRecording (pipe).error, "pipe.wav is not a regular file (a pipe, a device or a socket); only a file on disk can be read.");
    EXPECT_TRUE (readRecording (juce::File ("/proc/self/status")).error.startsWith ("status cannot be read as a regular file"));
    EXPECT_EQ (readRecording (writeBytes (scratch / "empty.wav", {})).error, "empty.wav is empty (0 bytes).");
}

//==============================================================================
/** A FLAC file of longSignal whose STREAMINFO declares the given number of samples. */
juce::File flacDeclaring (const juce::File& file, juce::uint64 declared)
{
    juce::FlacAudioFormat flac;
    testSignals::writeAudioFile (flac, file, { longSignal }, 48000.0, 16);
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);

    // The low 36 bits of STREAMINFO's bytes 10 to 17, which follow "fLaC" and the block header.
    auto* total = static_cast<juce::uint8*> (bytes.getData()) + 4 + 4 + 13;
    total[0] = (juce::uint8) ((total[0] & 0xf0) | ((declared >> 32) & 0x0f));
    for (int i = 1; i < 5; ++i)
        total[i] = (juce::uint8) (declared >> (8 * (4 - i)));

    file.replaceWithData (bytes.getData(), bytes.getSize());
    return file;
}

TEST_F (RecordingTest, FlacThatDeclaresMoreSamplesThanItHoldsIsCutShort)
{
    for (const juce::uint64 declared : { 1001ull, 50000000ull, 2147483647ull, 2000000000ull, (1ull << 36) - 1 })
    {
        const auto result = readRecording (flacDeclaring (scratch / "lying.flac", declared));

        EXPECT_FALSE (result.recording);
        EXPECT_EQ (result.error, "lying.flac: the audio data is cut short: its header declares " + juce::String ((juce::int64) declared)
                                     + " samples per channel, but only 1000 follow in the file.");
    }
}

TEST_F (RecordingTest, FlacWithoutADeclaredLengthIsCountedAndReadWhole)
{
    const auto result = readRecording (flacDeclaring (scratch / "unknown.flac", 0));

    ASSERT_TRUE (result.recording) << result.error;
    EXPECT_EQ (result.recording->channels.front(), longSignal);
}

TEST_F (RecordingTest, CutFlacIsRefused)
{
    const auto file = flacDeclaring (scratch / "cut.flac", 1000);
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    file.replaceWithData (bytes.getData(), bytes.getSize() - 2); // into the last frame's checksum

    const auto result = readRecording (file);

    EXPECT_FALSE (result.recording);
    EXPECT_TRUE (result.error.startsWith ("cut.flac: the audio data is cut short: its header declares 1000 samples per channel")) << result.error;
}

TEST_F (RecordingTest, CutShortAiffIsRefusedToo)
{
    const auto file = scratch / "cut.aiff";
    juce::AiffAudioFormat aiff;
    ASSERT_TRUE (testSignals::writeAudioFile (aiff, file, { longSignal }, 48000.0, 16));
    juce::MemoryBlock content;
    ASSERT_TRUE (file.loadFileAsData (content));
    file.replaceWithData (content.getData(), content.getSize() - 500);

    const auto result = readRecording (file);

    EXPECT_FALSE (result.recording);
    EXPECT_TRUE (result.error.contains ("cut short")) << result.error;
}

TEST_F (RecordingTest, MissingFileIsNamed)
{
    const auto result = readRecording (scratch / "nowhere.wav");

    EXPECT_FALSE (result.recording);
    EXPECT_TRUE (result.error.contains ("nowhere.wav does not exist")) << result.error;
}
} // namespace
