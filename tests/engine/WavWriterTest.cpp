#include "output/WavWriter.h"

#include "RiffReader.h"
#include "TestFolders.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace
{
juce::AudioBuffer<float> bufferOf (const std::vector<float>& samples)
{
    juce::AudioBuffer<float> buffer (1, (int) samples.size());
    for (size_t i = 0; i < samples.size(); ++i)
        buffer.setSample (0, (int) i, samples[i]);
    return buffer;
}

juce::AudioBuffer<float> ramp (int numSamples)
{
    juce::AudioBuffer<float> buffer (1, numSamples);
    for (int i = 0; i < numSamples; ++i)
        buffer.setSample (0, i, (float) (i % 2000) / 1000.0f - 1.0f);
    return buffer;
}

riff::WavFile readBack (const juce::File& file)
{
    return riff::readWavFile (file.getFullPathName().toStdString());
}

std::uint32_t bitsOf (float value)
{
    std::uint32_t bits;
    std::memcpy (&bits, &value, sizeof (bits));
    return bits;
}

class WavWriterTest : public ::testing::Test
{
protected:
    ScratchFolder scratch;
};

//==============================================================================
struct FormatCase
{
    int bitDepth;
    int bitsPerSample;
    std::uint16_t formatTag;
};

void PrintTo (const FormatCase& c, std::ostream* os) { *os << "bitDepth " << c.bitDepth; }

class WavWriterFormat : public WavWriterTest, public ::testing::WithParamInterface<FormatCase>
{
};

TEST_P (WavWriterFormat, WritesMonoFileInTheMappedFormatWithoutMetadata)
{
    const auto c = GetParam();
    const auto file = scratch / "format.wav";

    ASSERT_TRUE (writeWavFile (file, ramp (5000), 48000.0, c.bitDepth));

    const auto wav = readBack (file);
    ASSERT_TRUE (wav.isValid()) << wav.problem;
    EXPECT_EQ (wav.strictProblem, "");
    EXPECT_EQ (wav.formatTag, c.formatTag);
    EXPECT_EQ (wav.bitsPerSample, c.bitsPerSample);
    EXPECT_EQ (wav.numChannels, 1);
    EXPECT_EQ (wav.numFrames(), 5000u);

    // JUCE pads the header with a JUNK chunk, and float files count their samples in a fact
    // chunk; anything else would be metadata.
    for (const auto& id : wav.chunkIds())
        EXPECT_TRUE (id == "fmt " || id == "data" || id == "JUNK" || id == "fact") << "unexpected chunk '" << id << "'";
}

INSTANTIATE_TEST_SUITE_P (WavBitDepthTable, WavWriterFormat,
                          ::testing::Values (FormatCase { 0, 16, riff::formatPcm },
                                             FormatCase { 1, 24, riff::formatPcm },
                                             FormatCase { 2, 32, riff::formatIeeeFloat },
                                             FormatCase { 3, 24, riff::formatPcm },
                                             FormatCase { 7, 24, riff::formatPcm },
                                             FormatCase { -1, 24, riff::formatPcm }));

//==============================================================================
TEST_F (WavWriterTest, FloatFileHoldsEverySampleBitForBitIncludingValuesBeyondFullScale)
{
    const std::vector<float> samples { 0.0f, -0.0f, 0.1f, -0.7f, 1.0f, -1.0f, 1.5f, -2.75f, 1000.0f,
                                       std::numeric_limits<float>::denorm_min(),
                                       std::numeric_limits<float>::max(),
                                       -std::numeric_limits<float>::max() };
    const auto file = scratch / "float.wav";

    ASSERT_TRUE (writeWavFile (file, bufferOf (samples), 48000.0, 2));

    const auto wav = readBack (file);
    ASSERT_TRUE (wav.isValid()) << wav.problem;
    ASSERT_EQ (wav.numFrames(), samples.size());

    for (size_t i = 0; i < samples.size(); ++i)
        EXPECT_EQ (wav.floatBits (i), bitsOf (samples[i])) << "sample " << i << " = " << samples[i];
}

TEST_F (WavWriterTest, NonFiniteSamplesAreRefusedInEveryFormatWritingNothing)
{
    for (const auto bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity() })
    {
        for (const auto bitDepth : { 0, 1, 2 })
        {
            const auto file = scratch / "bad.wav";
            const auto written = writeWavFile (file, bufferOf ({ 0.5f, bad, 0.25f }), 48000.0, bitDepth);

            EXPECT_TRUE (written.failed()) << bad << " at depth " << bitDepth;
            EXPECT_TRUE (written.getErrorMessage().contains ("NaN or infinite")) << written.getErrorMessage();
            EXPECT_FALSE (file.exists());
        }
    }
}

/** The header of a float file as the WAVE standard has it for every coding but PCM: an
    18-byte fmt chunk ending in cbSize = 0, then a fact chunk that counts the samples. */
TEST_F (WavWriterTest, FloatHeaderHasTheFormatExtensionAndTheSampleCount)
{
    const auto file = scratch / "float.wav";
    ASSERT_TRUE (writeWavFile (file, ramp (1001), 44100.0, 2));

    juce::MemoryBlock bytes;
    ASSERT_TRUE (file.loadFileAsData (bytes));
    juce::MemoryInputStream in (bytes, false);
    const auto readId = [&in] { char id[4] {}; in.read (id, 4); return std::string (id, 4); };

    EXPECT_EQ (readId(), "RIFF");
    EXPECT_EQ (in.readInt(), (int) bytes.getSize() - 8);
    EXPECT_EQ (readId(), "WAVE");
    EXPECT_EQ (readId(), "fmt ");
    EXPECT_EQ (in.readInt(), 18);
    EXPECT_EQ (in.readShort(), 3);     // WAVE_FORMAT_IEEE_FLOAT
    EXPECT_EQ (in.readShort(), 1);     // channels
    EXPECT_EQ (in.readInt(), 44100);
    EXPECT_EQ (in.readInt(), 44100 * 4);
    EXPECT_EQ (in.readShort(), 4);     // block align
    EXPECT_EQ (in.readShort(), 32);
    EXPECT_EQ (in.readShort(), 0);     // cbSize
    EXPECT_EQ (readId(), "fact");
    EXPECT_EQ (in.readInt(), 4);
    EXPECT_EQ (in.readInt(), 1001);
    EXPECT_EQ (readId(), "data");
    EXPECT_EQ (in.readInt(), 1001 * 4);
    EXPECT_EQ (in.getNumBytesRemaining(), 1001 * 4);
}

/** sox reads headers strictly, and warns of a float file without the fmt extension. */
TEST_F (WavWriterTest, SoxReadsEveryFormatWithoutAWarning)
{
    if (! juce::File ("/usr/bin/sox").existsAsFile())
        GTEST_SKIP() << "sox is not installed (scripts/setup.sh installs it)";

    for (const auto bitDepth : { 0, 1, 2 })
    {
        const auto file = scratch / ("sox" + juce::String (bitDepth) + ".wav");
        ASSERT_TRUE (writeWavFile (file, ramp (4800), 48000.0, bitDepth));

        juce::ChildProcess sox;
        ASSERT_TRUE (sox.start (juce::StringArray { "/usr/bin/sox", "--info", "-V2", file.getFullPathName() }));
        const auto output = sox.readAllProcessOutput();

        EXPECT_EQ (sox.getExitCode(), 0u) << output;
        EXPECT_FALSE (output.containsIgnoreCase ("warn")) << output;
        EXPECT_TRUE (output.contains ("Duration       : 00:00:00.10 = 4800 samples")) << output;
    }
}

TEST_F (WavWriterTest, LongFloatBufferSurvivesBeingWrittenInSlices)
{
    juce::AudioBuffer<float> buffer (1, 200001);
    for (int i = 0; i < buffer.getNumSamples(); ++i)
        buffer.setSample (0, i, std::sin ((float) i * 0.01f) * 1.25f);

    const auto file = scratch / "long.wav";
    ASSERT_TRUE (writeWavFile (file, buffer, 96000.0, 2));

    const auto wav = readBack (file);
    ASSERT_TRUE (wav.isValid()) << wav.problem;
    ASSERT_EQ (wav.numFrames(), 200001u);

    for (int i = 0; i < buffer.getNumSamples(); ++i)
        ASSERT_EQ (wav.floatBits ((size_t) i), bitsOf (buffer.getSample (0, i))) << "sample " << i;
}

struct IntegerCase
{
    float sample;
    std::int32_t pcm16;
    std::int32_t pcm24;
};

TEST_F (WavWriterTest, IntegerFilesHoldScaledAndClippedSamples)
{
    // Full scale maps to the largest code, beyond it clips; nothing adds dither.
    const std::vector<IntegerCase> cases {
        { 0.0f, 0, 0 },
        { 0.5f, 16384, 4194304 },
        { -0.5f, -16384, -4194304 },
        { 0.25f, 8192, 2097152 },
        { 1.0f / 32768.0f, 1, 256 },
        { -1.0f / 32768.0f, -1, -256 },
        { 1.0f / 8388608.0f, 0, 1 },
        { 1.0f, 32767, 8388607 },
        { -1.0f, -32768, -8388608 },
        { 1.5f, 32767, 8388607 },
        { -3.0f, -32768, -8388608 },
    };

    std::vector<float> samples;
    for (const auto& c : cases)
        samples.push_back (c.sample);

    for (const int bitDepth : { 0, 1 })
    {
        const auto file = scratch / ("pcm" + juce::String (bitDepth) + ".wav");
        ASSERT_TRUE (writeWavFile (file, bufferOf (samples), 44100.0, bitDepth));

        const auto wav = readBack (file);
        ASSERT_TRUE (wav.isValid()) << wav.problem;
        ASSERT_EQ (wav.numFrames(), cases.size());

        for (size_t i = 0; i < cases.size(); ++i)
            EXPECT_EQ (wav.pcmSample (i), bitDepth == 0 ? cases[i].pcm16 : cases[i].pcm24)
                << "sample " << cases[i].sample << " at bitDepth " << bitDepth;
    }
}

TEST_F (WavWriterTest, EmptyBufferGivesWellFormedFileWithoutFrames)
{
    for (const int bitDepth : { 0, 1, 2 })
    {
        const auto file = scratch / ("empty" + juce::String (bitDepth) + ".wav");
        ASSERT_TRUE (writeWavFile (file, juce::AudioBuffer<float> (1, 0), 48000.0, bitDepth));

        const auto wav = readBack (file);
        ASSERT_TRUE (wav.isValid()) << wav.problem;
        EXPECT_EQ (wav.numFrames(), 0u);
    }
}

TEST_F (WavWriterTest, SampleRateIsWrittenUnchanged)
{
    for (const double rate : { 44100.0, 48000.0, 88200.0, 96000.0, 192000.0 })
    {
        const auto file = scratch / ("rate" + juce::String ((int) rate) + ".wav");
        ASSERT_TRUE (writeWavFile (file, ramp (100), rate, 1));

        const auto wav = readBack (file);
        ASSERT_TRUE (wav.isValid()) << wav.problem;
        EXPECT_EQ (wav.sampleRate, (std::uint32_t) rate);
        EXPECT_EQ (wav.bytesPerSecond, (std::uint32_t) rate * 3);
    }
}

//==============================================================================
TEST_F (WavWriterTest, ExistingFileHoldsOnlyTheNewContent)
{
    const auto file = scratch / "existing.wav";
    ASSERT_TRUE (file.replaceWithData (std::vector<char> (1 << 20, '\xab').data(), 1 << 20));

    ASSERT_TRUE (writeWavFile (file, bufferOf ({ 0.5f, -0.25f }), 48000.0, 2));

    const auto wav = readBack (file);
    ASSERT_TRUE (wav.isValid()) << wav.problem;
    ASSERT_EQ (wav.numFrames(), 2u);
    EXPECT_EQ (wav.floatSample (0), 0.5f);
    EXPECT_EQ (wav.floatSample (1), -0.25f);
}

TEST_F (WavWriterTest, MissingFolderFailsWithTheReasonAndCreatesNothing)
{
    const auto folder = scratch / "missing";

    const auto written = writeWavFile (folder.getChildFile ("a.wav"), ramp (10), 48000.0, 1);

    EXPECT_EQ (written.getErrorMessage(), "No such file or directory");
    EXPECT_FALSE (folder.exists());
}

TEST_F (WavWriterTest, PathNamingAFolderFailsWithTheReason)
{
    const auto folder = scratch / "folder.wav";
    ASSERT_TRUE (folder.createDirectory());

    EXPECT_EQ (writeWavFile (folder, ramp (10), 48000.0, 1).getErrorMessage(), "Is a directory");
    EXPECT_TRUE (folder.isDirectory());
}

TEST_F (WavWriterTest, ReadOnlyFolderFailsWithTheReasonAndCreatesNothing)
{
    const ScopedTmpfs readOnly (scratch / "readonly", 1 << 20, ScopedTmpfs::readOnly);
    if (! readOnly.isMounted())
        GTEST_SKIP() << readOnly.whyNot();

    const auto written = writeWavFile (readOnly.folder().getChildFile ("a.wav"), ramp (10), 48000.0, 1);

    EXPECT_EQ (written.getErrorMessage(), "Read-only file system");
    EXPECT_EQ (readOnly.folder().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
}

//==============================================================================
struct FullDiskCase
{
    const char* name;
    int bitDepth;
    std::int64_t bytesBeyondDisk;
};

void PrintTo (const FullDiskCase& c, std::ostream* os) { *os << c.name; }

class WavWriterFullDisk : public WavWriterTest, public ::testing::WithParamInterface<FullDiskCase>
{
};

TEST_P (WavWriterFullDisk, ReportsTheFullDisk)
{
    constexpr std::int64_t diskBytes = 64 * 1024;
    const auto c = GetParam();

    // The size of a header without samples, taken from a file on a roomy disk.
    const auto emptyFile = scratch / "empty.wav";
    ASSERT_TRUE (writeWavFile (emptyFile, juce::AudioBuffer<float> (1, 0), 48000.0, c.bitDepth));
    const auto headerBytes = emptyFile.getSize();
    const int bytesPerSample = c.bitDepth == 0 ? 2 : (c.bitDepth == 2 ? 4 : 3);
    const auto numSamples = (int) ((diskBytes + c.bytesBeyondDisk - headerBytes) / bytesPerSample);

    const ScopedTmpfs disk (scratch / "disk", (size_t) diskBytes);
    if (! disk.isMounted())
        GTEST_SKIP() << disk.whyNot();

    const auto written = writeWavFile (disk.folder().getChildFile ("full.wav"), ramp (numSamples), 48000.0, c.bitDepth);
    EXPECT_EQ (written.getErrorMessage(), "No space left on device");
}

// A disk that fills only with the last few bytes fails in the final flush, which runs while
// the writer finishes the header and closes the file.
INSTANTIATE_TEST_SUITE_P (WavDiskCases, WavWriterFullDisk,
                          ::testing::Values (FullDiskCase { "FarBeyondTheDisk", 2, 1 << 20 },
                                             FullDiskCase { "LastBytes16Bit", 0, 100 },
                                             FullDiskCase { "LastBytes24Bit", 1, 100 },
                                             FullDiskCase { "LastBytesFloat", 2, 100 }),
                          [] (const auto& testCase) { return std::string (testCase.param.name); });
} // namespace
