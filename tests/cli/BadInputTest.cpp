#include "BrokenFiles.h"
#include "CliRunner.h"
#include "TestFolders.h"
#include "TestRecordings.h"

#include "synthesis/SweepGenerator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include <sys/stat.h>
#include <unistd.h>

namespace
{
/** The sweep of shortSweepOptions as generate writes it in float: what a system that changes
    nothing would give back. */
std::vector<float> playedSweep()
{
    auto parameters = SweepParameters::defaults();
    parameters.sweepTimeSeconds = 1.0;
    parameters.postSilenceSeconds = 0.5;
    const auto generated = SweepGenerator::generate (parameters);
    const auto* samples = generated.sweep.getReadPointer (0);
    return { samples, samples + generated.sweep.getNumSamples() };
}

// A hostile file must neither hang the program nor make it allocate by what its header
// promises; a hang or a giant allocation fails the run instead of stalling the machine.
const RunOptions hostileFileLimits { 120, 256, {}, {}, 0, {} };

/** Every output the command line can ask for, so that a failure must leave none of them. */
CliRun deconvolveWithEveryOutput (const juce::File& folder, const juce::StringArray& moreArguments,
                                  const juce::String& recording = "rec.wav")
{
    juce::StringArray arguments { "deconvolve", recording, "-o", "ir.wav", "--harmonic-files", "--report", "r.json", "--plot", "p" };
    arguments.addArray (shortSweepOptions);
    arguments.addArray (moreArguments);
    return runCli (arguments, folder, hostileFileLimits);
}

juce::int64 sizeOfInputs (const juce::File& folder)
{
    juce::int64 total = 0;
    for (const auto& file : folder.findChildFiles (juce::File::findFiles, false))
        total += file.getSize();

    return total;
}

/** Reading a file may take a few times its size (samples widen to doubles), plus what the
    program needs for any input; a header's promises must not count. Under AddressSanitizer
    the shadow memory swamps the figure, and the allocation limit checks instead. */
void expectMemoryWithinBound (const CliRun& run, juce::int64 inputBytes)
{
    constexpr juce::int64 allowanceKib = 64 * 1024;

    if (! isAddressSanitized())
    {
        EXPECT_LE (run.peakMemoryKib, 4 * inputBytes / 1024 + allowanceKib) << "for " << inputBytes << " bytes of input";
    }
}

/** Nothing but the inputs is left: no output, and no hidden temporary file. */
void expectNothingWritten (const juce::File& folder, const juce::StringArray& inputs)
{
    EXPECT_EQ (namesIn (folder), inputs);
}

void expectOneLineOfError (const CliRun& run)
{
    EXPECT_FALSE (run.timedOut);
    EXPECT_EQ (run.exitStatus, 1);
    EXPECT_EQ (run.output, "");
    EXPECT_EQ (juce::String (run.errors).trim().indexOfChar ('\n'), -1) << "one line:\n" << run.errors;
}

struct BadInputCase
{
    const char* name;
    std::function<void (const juce::File& folder)> prepare;
    juce::StringArray moreArguments;
    std::vector<std::string> expectedInErrors;
    const char* recording = "rec.wav";
};

void PrintTo (const BadInputCase& c, std::ostream* os) { *os << c.name; }

class BadInputTest : public ::testing::TestWithParam<BadInputCase> {};

TEST_P (BadInputTest, FailsWithAMessageAndWritesNothing)
{
    const auto& c = GetParam();
    const ScratchFolder folder;
    c.prepare (folder.get());
    const auto inputs = namesIn (folder.get());

    const auto run = deconvolveWithEveryOutput (folder.get(), c.moreArguments, c.recording);

    expectOneLineOfError (run);

    for (const auto& expected : c.expectedInErrors)
        EXPECT_NE (run.errors.find (expected), std::string::npos) << expected << " in: " << run.errors;

    expectNothingWritten (folder.get(), inputs);
    expectMemoryWithinBound (run, sizeOfInputs (folder.get()));
}

void writeSweepRecording (const juce::File& folder) { writeFloatWav (folder.getChildFile ("rec.wav"), { playedSweep() }, 48000); }

INSTANTIATE_TEST_SUITE_P (Inputs, BadInputTest, ::testing::Values (
    BadInputCase { "missing recording", [] (const juce::File&) {}, {}, { "rec.wav" } },
    BadInputCase { "not an audio file",
                   [] (const juce::File& folder) { (folder.getChildFile ("rec.wav")).replaceWithText ("a shopping list\n"); },
                   {}, { "rec.wav is not an audio file" } },
    BadInputCase { "truncated",
                   [] (const juce::File& folder)
                   {
                       const auto bytes = floatWavBytes ({ playedSweep() }, 48000);
                       (folder.getChildFile ("rec.wav")).replaceWithData (bytes.getData(), bytes.getSize() / 2);
                   },
                   {}, { "rec.wav", "cut short" } },
    BadInputCase { "NaN",
                   [] (const juce::File& folder)
                   {
                       auto samples = playedSweep();
                       samples[1000] = std::numeric_limits<float>::quiet_NaN();
                       writeFloatWav (folder.getChildFile ("rec.wav"), { samples }, 48000);
                   },
                   {}, { "NaN" } },
    BadInputCase { "sample rate mismatch",
                   [] (const juce::File& folder) { writeFloatWav (folder.getChildFile ("rec.wav"), { playedSweep() }, 44100); },
                   {}, { "44100 Hz", "48000 Hz" } },
    BadInputCase { "missing channel", writeSweepRecording, { "--channel", "2" }, { "Channel 2 does not exist" } },
    BadInputCase { "silent",
                   [] (const juce::File& folder) { writeFloatWav (folder.getChildFile ("rec.wav"), { std::vector<float> (72000, 0.0f) }, 48000); },
                   {}, { "no signal" } },
    BadInputCase { "a 1 kHz tone instead of the sweep",
                   [] (const juce::File& folder)
                   {
                       std::vector<float> tone (72000);
                       for (size_t i = 0; i < tone.size(); ++i)
                           tone[i] = 0.5f * (float) std::sin (2.0 * 3.14159265358979 * 1000.0 * (double) i / 48000.0);
                       writeFloatWav (folder.getChildFile ("rec.wav"), { tone }, 48000);
                   },
                   {}, { "No sweep found in channel 1: " } },
    BadInputCase { "missing output folder", writeSweepRecording, { "-o", "missing/ir.wav" }, { "missing/ir.wav", "no such folder" } },
    BadInputCase { "output is a folder",
                   [] (const juce::File& folder)
                   {
                       writeSweepRecording (folder);
                       (folder.getChildFile ("ir.wav")).createDirectory();
                   },
                   {}, { "ir.wav: is a folder" } },
    BadInputCase { "unreadable settings",
                   writeSweepRecording,
                   { "--settings", "missing.json" }, { "missing.json: no such settings file" } }));

//==============================================================================
std::function<void (const juce::File&)> writing (const char* name, std::function<juce::MemoryBlock()> bytes)
{
    return [name, bytes] (const juce::File& folder) { brokenFiles::write (folder.getChildFile (name), bytes()); };
}

brokenFiles::Wav wavOf (int formatTag, int numChannels, juce::uint32 rate, int bitsPerSample, size_t dataBytes)
{
    return { formatTag, numChannels, rate, bitsPerSample, brokenFiles::filled (dataBytes, 1), false };
}

juce::MemoryBlock sweepFlac()
{
    const auto sweep = playedSweep();
    return brokenFiles::flacBytes (sweep, 48000, juce::File::createTempFile ("flac"));
}

juce::MemoryBlock settingsNested (int depth)
{
    const auto text = juce::String::repeatedString ("[", depth) + juce::String::repeatedString ("]", depth);
    return { text.toRawUTF8(), text.getNumBytesAsUTF8() };
}

std::function<void (const juce::File&)> sweepAnd (const char* name, std::function<juce::MemoryBlock()> bytes)
{
    return [name, bytes] (const juce::File& folder)
    {
        writeSweepRecording (folder);
        brokenFiles::write (folder.getChildFile (name), bytes());
    };
}

INSTANTIATE_TEST_SUITE_P (HostileFiles, BadInputTest, ::testing::Values (
    // JUCE's WAV and AIFF readers loop for ever on a frame wider than 5,760 bytes.
    BadInputCase { "3000 channels of 16 bits", writing ("rec.wav", [] { return bytesOf (wavOf (1, 3000, 48000, 16, 3000 * 2 * 4)); }),
                   {}, { "rec.wav has 3000 channels; at most 1024 can be read." } },
    BadInputCase { "1441 channels of float 32", writing ("rec.wav", [] { return bytesOf (wavOf (3, 1441, 48000, 32, 1441 * 4 * 4)); }),
                   {}, { "rec.wav has 1441 channels; at most 1024 can be read." } },
    BadInputCase { "3000 channels of AIFF", writing ("rec.aiff", [] { return brokenFiles::aiffBytes (3000, 16, 4); }),
                   {}, { "rec.aiff has 3000 channels" }, "rec.aiff" },
    BadInputCase { "65535 channels of float 64 in 1 MB", writing ("rec.wav", [] { return bytesOf (wavOf (3, 65535, 48000, 64, 1 << 20)); }),
                   {}, { "rec.wav has 65535 channels" } },
    // Read, with blocks sized by the file rather than by 65,536 frames of every channel.
    BadInputCase { "1000 channels in 16 KB", writing ("rec.wav", [] { return bytesOf (wavOf (1, 1000, 48000, 16, 16000)); }),
                   {}, { "No sweep found in channel 1" } },
    BadInputCase { "a sample rate of 1 Hz", writing ("rec.wav", [] { return bytesOf (wavOf (3, 1, 1, 32, 288000)); }),
                   {}, { "rec.wav has a sample rate of 1 Hz; only 8000 Hz to 768000 Hz can be read." } },
    BadInputCase { "a sample rate of 1 MHz", writing ("rec.wav", [] { return bytesOf (wavOf (3, 1, 1000000, 32, 4000)); }),
                   {}, { "sample rate of 1000000 Hz" } },
    BadInputCase { "12-bit PCM", writing ("rec.wav", [] { return bytesOf (wavOf (1, 1, 48000, 12, 4000)); }),
                   {}, { "rec.wav holds 12-bit PCM samples, which cannot be read" } },
    BadInputCase { "20-bit PCM", writing ("rec.wav", [] { return bytesOf (wavOf (1, 1, 48000, 20, 4000)); }),
                   {}, { "rec.wav holds 20-bit PCM samples" } },
    BadInputCase { "12-bit AIFF", writing ("rec.aiff", [] { return brokenFiles::aiffBytes (1, 12, 4000); }),
                   {}, { "rec.aiff holds 12-bit PCM samples" }, "rec.aiff" },
    BadInputCase { "two fmt chunks",
                   writing ("rec.wav", []
                            {
                                auto wav = wavOf (3, 1, 48000, 32, 4000);
                                wav.twoFormatChunks = true;
                                return bytesOf (wav);
                            }),
                   {}, { "rec.wav: the header is malformed: it holds more than one \"fmt\" chunk." } },
    BadInputCase { "float 64 samples far above full scale",
                   writing ("rec.wav",
                            []
                            {
                                std::vector<double> samples;
                                for (const auto s : playedSweep())
                                    samples.push_back (s * 1.0e200);

                                return bytesOf (brokenFiles::Wav { 3, 1, 48000, 64, brokenFiles::float64Data (samples), false });
                            }),
                   {}, { "dBFS (channel 1, sample", "no recording goes above +24 dBFS" } },
    BadInputCase { "FLAC declaring 2e9 samples", writing ("rec.flac", [] { return brokenFiles::withDeclaredLength (sweepFlac(), 2000000000); }),
                   {}, { "rec.flac: the audio data is cut short: its header declares 2000000000 samples per channel, but only 72000" },
                   "rec.flac" },
    BadInputCase { "FLAC declaring 2^31 - 1 samples", writing ("rec.flac", [] { return brokenFiles::withDeclaredLength (sweepFlac(), 2147483647); }),
                   {}, { "declares 2147483647 samples" }, "rec.flac" },
    BadInputCase { "FLAC declaring 50 M samples", writing ("rec.flac", [] { return brokenFiles::withDeclaredLength (sweepFlac(), 50000000); }),
                   {}, { "declares 50000000 samples" }, "rec.flac" },
    BadInputCase { "FLAC cut in half",
                   writing ("rec.flac", []
                            {
                                const auto flac = sweepFlac();
                                return brokenFiles::cutTo (flac, flac.getSize() / 2);
                            }),
                   {}, { "rec.flac: the audio data is cut short: its header declares 72000 samples per channel" }, "rec.flac" },
    BadInputCase { "a named pipe",
                   [] (const juce::File& folder) { mkfifo (folder.getChildFile ("rec.wav").getFullPathName().toRawUTF8(), 0644); },
                   {}, { "rec.wav is not a regular file" } },
    BadInputCase { "a file under /proc",
                   [] (const juce::File&) {},
                   {}, { "status cannot be read as a regular file" }, "/proc/self/status" },
    BadInputCase { "settings nested 100,000 deep", sweepAnd ("d.json", [] { return settingsNested (100000); }),
                   { "--settings", "d.json" }, { "d.json: not a settings file: it is larger than 64 KiB" } },
    BadInputCase { "settings nested 30,000 deep in 60 KB", sweepAnd ("d.json", [] { return settingsNested (30000); }),
                   { "--settings", "d.json" }, { "d.json: not a settings file: its values nest more than 16 levels deep" } }));

//==============================================================================
struct ByteFlipCase
{
    const char* name;
    const char* recording;
    std::function<juce::MemoryBlock()> intact;
    size_t span; // the flips fall within the first span bytes
};

void PrintTo (const ByteFlipCase& c, std::ostream* os) { *os << c.name; }

class ByteFlipTest : public ::testing::TestWithParam<ByteFlipCase> {};

/** Damage at random, but the same on every run: whatever a file turns into, the program reads
    it or refuses it with one line, in bounded time and memory, and leaves either its outputs
    or nothing. */
TEST_P (ByteFlipTest, EveryDamagedFileIsReadOrRefusedCleanly)
{
    const auto& c = GetParam();
    const auto intact = c.intact();

    for (unsigned seed = 1; seed <= 12; ++seed)
    {
        SCOPED_TRACE ("seed " + std::to_string (seed));
        const ScratchFolder folder;
        brokenFiles::write (folder / c.recording, brokenFiles::withFlippedBytes (intact, seed, 4, c.span));
        const auto inputs = namesIn (folder.get());

        const auto run = deconvolveWithEveryOutput (folder.get(), {}, c.recording);

        ASSERT_FALSE (run.timedOut);
        ASSERT_TRUE (run.exitStatus == 0 || run.exitStatus == 1) << run.exitStatus << ": " << run.errors;

        if (run.exitStatus == 1)
        {
            expectOneLineOfError (run);
            expectNothingWritten (folder.get(), inputs);
        }
        else
        {
            EXPECT_TRUE ((folder / "ir.wav").existsAsFile());

            for (const auto& name : namesIn (folder.get()))
                EXPECT_FALSE (name.startsWithChar ('.')) << "a temporary file left: " << name;
        }

        expectMemoryWithinBound (run, (juce::int64) intact.getSize());
    }
}

INSTANTIATE_TEST_SUITE_P (Recordings, ByteFlipTest, ::testing::Values (
    ByteFlipCase { "WAV header", "rec.wav", [] { return floatWavBytes ({ playedSweep() }, 48000); }, 44 },
    ByteFlipCase { "AIFF header", "rec.aiff", [] { return brokenFiles::aiffBytes (1, 16, 72000); }, 54 },
    ByteFlipCase { "FLAC", "rec.flac", sweepFlac, std::numeric_limits<size_t>::max() }));

TEST (BadOutput, AnUnwritableFolderIsAFailureThatLeavesNothing)
{
    const ScratchFolder folder;
    writeSweepRecording (folder.get());
    const ScopedTmpfs readOnly (folder / "ro", 1 << 20, ScopedTmpfs::readOnly);

    if (! readOnly.isMounted())
        GTEST_SKIP() << readOnly.whyNot();

    // The report, in a writable folder, must not appear either.
    const auto run = deconvolveWithEveryOutput (folder.get(), { "-o", "ro/ir.wav" });

    EXPECT_EQ (run.exitStatus, 1);
    EXPECT_NE (run.errors.find ("ro/ir.wav: Read-only file system"), std::string::npos) << run.errors;
    EXPECT_TRUE (namesIn (readOnly.folder()).isEmpty());
    EXPECT_EQ (namesIn (folder.get()), (juce::StringArray { "rec.wav", "ro" }));
}

//==============================================================================
/** A response that analyse reads: noise decaying by 60 dB in half a second. */
void writeDecayingNoise (const juce::File& file)
{
    juce::Random random (7);
    std::vector<float> samples (48000);

    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = (random.nextFloat() * 2.0f - 1.0f) * std::pow (10.0f, -3.0f * (float) i / 24000.0f);

    writeFloatWav (file, { samples }, 48000);
}

/** Fills the disk but for room bytes (a tmpfs counts whole pages of 4 KiB). */
void fillUp (const juce::File& folder, int room)
{
    const auto filler = folder.getChildFile ("filler");

    {
        juce::FileOutputStream stream (filler);
        const std::vector<char> block (4096, 'x');

        while (stream.write (block.data(), block.size()) && stream.getStatus().wasOk())
            stream.flush();
    }

    ASSERT_EQ (truncate (filler.getFullPathName().toRawUTF8(), filler.getSize() - room), 0);
}

struct FullDiskCase
{
    const char* name;
    juce::StringArray arguments; // writing its text output onto the full disk, under full/
    const char* target;
    int room; // less than the output needs: a part of it fits, or none
};

void PrintTo (const FullDiskCase& c, std::ostream* os) { *os << c.name; }

class FullDiskTest : public ::testing::TestWithParam<FullDiskCase> {};

/** A nearly full disk takes part of a write without an error; only a count of what was
    written, and the flush, sync and close, tell that the file was cut. */
TEST_P (FullDiskTest, ATextOutputCutByAFullDiskIsAFailureThatLeavesNothing)
{
    const auto& c = GetParam();
    const ScratchFolder folder;
    writeSweepRecording (folder.get());
    writeDecayingNoise (folder / "ir.wav");
    const ScopedTmpfs disk (folder / "full", 64 * 1024);

    if (! disk.isMounted())
        GTEST_SKIP() << disk.whyNot();

    fillUp (disk.folder(), c.room);

    const auto run = runCli (c.arguments, folder.get(), hostileFileLimits);

    EXPECT_EQ (run.exitStatus, 1) << run.errors;
    EXPECT_NE (run.errors.find ((folder / c.target).getFullPathName().toStdString() + ": No space left on device"), std::string::npos)
        << run.errors;
    EXPECT_EQ (namesIn (disk.folder()), juce::StringArray { "filler" });
    EXPECT_EQ (namesIn (folder.get()), (juce::StringArray { "full", "ir.wav", "rec.wav" }));
}

INSTANTIATE_TEST_SUITE_P (Outputs, FullDiskTest, ::testing::Values (
    FullDiskCase { "deconvolve report", { "deconvolve", "rec.wav", "-o", "out.wav", "--report", "full/r.json", "--time", "1", "--post", "0.5" },
                   "full/r.json", 4096 },
    FullDiskCase { "analyse report", { "analyse", "ir.wav", "--report", "full/r.json" }, "full/r.json", 4096 },
    FullDiskCase { "analyse table", { "analyse", "ir.wav", "--csv", "full/t.csv" }, "full/t.csv", 0 },
    FullDiskCase { "saved settings", { "generate", "--time", "1", "--save-settings", "full/s.json" }, "full/s.json", 0 }));

//==============================================================================
struct WarningCase
{
    const char* name;
    std::function<std::vector<float> (std::vector<float>)> record;
    std::string expectedWarning;
};

void PrintTo (const WarningCase& c, std::ostream* os) { *os << c.name; }

class WarningTest : public ::testing::TestWithParam<WarningCase> {};

TEST_P (WarningTest, GoesToStandardErrorAndTheResponseIsStillWritten)
{
    const ScratchFolder folder;
    writeFloatWav (folder / "rec.wav", { GetParam().record (playedSweep()) }, 48000);

    const auto run = deconvolveWithEveryOutput (folder.get(), {});

    EXPECT_EQ (run.exitStatus, 0) << run.errors;
    EXPECT_EQ (run.errors.rfind ("arvenstrom-cli deconvolve: warning: ", 0), 0u) << run.errors;
    EXPECT_NE (run.errors.find (GetParam().expectedWarning), std::string::npos) << run.errors;
    EXPECT_EQ (run.output.find ("warning"), std::string::npos) << run.output;
    EXPECT_TRUE ((folder / "ir.wav").existsAsFile());

    const auto report = juce::JSON::parse (folder / "r.json");
    EXPECT_EQ (report["channels"][0]["measurement"]["warnings"].size(), 1);
}

INSTANTIATE_TEST_SUITE_P (Recordings, WarningTest, ::testing::Values (
    WarningCase { "clipped",
                  [] (std::vector<float> samples)
                  {
                      for (auto& sample : samples)
                          sample = juce::jlimit (-1.0f, 1.0f, sample * 2.0f);
                      return samples;
                  },
                  "samples of the recording are at full scale" },
    WarningCase { "cut short",
                  [] (std::vector<float> samples)
                  {
                      samples.resize (samples.size() - 12000); // a quarter second of the tail
                      return samples;
                  },
                  "The recording stops 0.250 s before the sweep and its tail ended" },
    WarningCase { "stopped half-way through the sweep",
                  [] (std::vector<float> samples)
                  {
                      samples.resize (24000);
                      return samples;
                  },
                  "it is cut at the high end, and the response is valid only from 20.0 Hz to 633 Hz" },
    WarningCase { "started 50 ms into the sweep",
                  [] (std::vector<float> samples)
                  {
                      samples.erase (samples.begin(), samples.begin() + 2400);
                      return samples;
                  },
                  "The recording starts 0.050 s after the sweep began: it is cut at the low end" }));
} // namespace
