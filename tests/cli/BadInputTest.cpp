#include "CliRunner.h"
#include "TestFolders.h"
#include "TestRecordings.h"

#include "synthesis/SweepGenerator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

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

/** Every output the command line can ask for, so that a failure must leave none of them. */
CliRun deconvolveWithEveryOutput (const juce::File& folder, const juce::StringArray& moreArguments)
{
    juce::StringArray arguments { "deconvolve", "rec.wav", "-o", "ir.wav", "--harmonic-files", "--report", "r.json", "--plot", "p" };
    arguments.addArray (shortSweepOptions);
    arguments.addArray (moreArguments);
    return runCli (arguments, folder);
}

struct BadInputCase
{
    const char* name;
    std::function<void (const juce::File& folder)> prepare;
    juce::StringArray moreArguments;
    std::vector<std::string> expectedInErrors;
};

void PrintTo (const BadInputCase& c, std::ostream* os) { *os << c.name; }

class BadInputTest : public ::testing::TestWithParam<BadInputCase> {};

TEST_P (BadInputTest, FailsWithAMessageAndWritesNothing)
{
    const auto& c = GetParam();
    const ScratchFolder folder;
    c.prepare (folder.get());
    const auto inputs = namesIn (folder.get());

    const auto run = deconvolveWithEveryOutput (folder.get(), c.moreArguments);

    EXPECT_EQ (run.exitStatus, 1);
    EXPECT_EQ (run.output, "");
    EXPECT_EQ (juce::String (run.errors).trim().indexOfChar ('\n'), -1) << "one line:\n" << run.errors;

    for (const auto& expected : c.expectedInErrors)
        EXPECT_NE (run.errors.find (expected), std::string::npos) << expected << " in: " << run.errors;

    EXPECT_EQ (namesIn (folder.get()), inputs);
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
