#include "CliRunner.h"
#include "TestFolders.h"
#include "TestRecordings.h"

#include "synthesis/SweepGenerator.h"

#include <gtest/gtest.h>

namespace
{
void writePlayedSweep (const juce::File& file)
{
    auto parameters = SweepParameters::defaults();
    parameters.sweepTimeSeconds = 1.0;
    parameters.postSilenceSeconds = 0.5;
    const auto generated = SweepGenerator::generate (parameters);
    const auto* samples = generated.sweep.getReadPointer (0);
    writeFloatWav (file, { std::vector<float> (samples, samples + generated.sweep.getNumSamples()) }, 48000);
}

struct InterruptionCase
{
    const char* name;
    const char* point;       // where the program raises the signal on itself
    int signalNumber;
    bool outputsInPlace;     // the signal came during the final moves, which it waited for
};

void PrintTo (const InterruptionCase& c, std::ostream* os) { *os << c.name; }

class InterruptionTest : public ::testing::TestWithParam<InterruptionCase> {};

/** The signal is raised by the program itself at a chosen point (a seam for tests), so that
    it lands where it must, not at random. */
TEST_P (InterruptionTest, RemovesEveryTemporaryFileAndSaysWhatIsInPlace)
{
    const auto& c = GetParam();
    const ScratchFolder folder;
    writePlayedSweep (folder / "rec.wav");

    juce::StringArray arguments { "deconvolve", "rec.wav", "-o", "ir.wav", "--report", "r.json", "--plot", "p" };
    arguments.addArray (shortSweepOptions);
    RunOptions options;
    options.seconds = 120;
    options.environment.add ("ARVENSTROM_INTERRUPT_AT=" + juce::String (c.point) + ":" + juce::String (c.signalNumber));

    const auto run = runCli (arguments, folder.get(), options);

    EXPECT_EQ (run.exitStatus, 128 + c.signalNumber) << run.errors;
    const juce::StringArray outputs { "ir.wav", "p_distortion.png", "p_etc.png", "p_magnitude.png", "r.json", "rec.wav" };

    if (c.outputsInPlace)
    {
        EXPECT_EQ (namesIn (folder.get()), outputs);
        EXPECT_EQ (run.errors.rfind ("arvenstrom-cli deconvolve: interrupted: already in place: ", 0), 0u) << run.errors;

        for (const auto& name : outputs)
        {
            if (name != "rec.wav")
            {
                EXPECT_NE (run.errors.find ((folder / name).getFullPathName().toStdString()), std::string::npos) << name << " in " << run.errors;
            }
        }
    }
    else
    {
        EXPECT_EQ (namesIn (folder.get()), juce::StringArray { "rec.wav" });
        EXPECT_EQ (run.errors, "arvenstrom-cli deconvolve: interrupted: nothing was written\n");
    }
}

INSTANTIATE_TEST_SUITE_P (Signals, InterruptionTest, ::testing::Values (
    InterruptionCase { "SIGINT while the outputs are written", "staged", 2, false },
    InterruptionCase { "SIGTERM while the outputs are written", "staged", 15, false },
    InterruptionCase { "SIGHUP during the final moves", "moving", 1, true },
    InterruptionCase { "SIGINT during the final moves", "moving", 2, true }));

class GenerateInterruptionTest : public ::testing::TestWithParam<const char*>
{
};

// Before anything is in place, between the sweep and its inverse, and while the settings
// follow the pair into place.
INSTANTIATE_TEST_SUITE_P (Points, GenerateInterruptionTest, ::testing::Values ("staged", "pair", "moving"));

TEST_P (GenerateInterruptionTest, LeavesNeitherThePairNorTheSettings)
{
    const ScratchFolder folder;
    RunOptions options;
    options.seconds = 120;
    options.environment.add ("ARVENSTROM_INTERRUPT_AT=" + juce::String (GetParam()) + ":2");

    const auto run = runCli ({ "generate", "--time", "1", "--save-settings", "s.json" }, folder.get(), options);

    EXPECT_EQ (run.exitStatus, 130);
    EXPECT_EQ (run.errors, "arvenstrom-cli generate: interrupted: nothing was written\n");
    EXPECT_TRUE (namesIn (folder.get()).isEmpty()) << namesIn (folder.get()).joinIntoString (" ");
}
} // namespace
