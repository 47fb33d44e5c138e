#include "CliRunner.h"
#include "TestFolders.h"
#include "TestRecordings.h"

#include "synthesis/SweepGenerator.h"

#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

#include <csignal>
#include <thread>

namespace
{
/** The short sweep as played, followed by silenceSeconds more of silence. */
void writePlayedSweep (const juce::File& file, double silenceSeconds = 0.0)
{
    auto parameters = SweepParameters::defaults();
    parameters.sweepTimeSeconds = 1.0;
    parameters.postSilenceSeconds = 0.5;
    const auto generated = SweepGenerator::generate (parameters);
    const auto* samples = generated.sweep.getReadPointer (0);
    std::vector<float> recording (samples, samples + generated.sweep.getNumSamples());
    recording.resize (recording.size() + (size_t) (silenceSeconds * 48000.0), 0.0f);
    writeFloatWav (file, { recording }, 48000);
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

//==============================================================================
// A batch stopped once its first outputs appear: by a signal that the program handles, or by
// SIGKILL, which no program can.
constexpr int batchSize = 8;
const juce::StringArray outputsOfEachRecording { "_distortion.png", "_etc.png", "_ir.wav", "_magnitude.png", "_report.json" };

juce::String batchRecordingName (int i) { return "rec" + juce::String (i + 1); }

/** Why a file of the batch's outputs is not whole, as its own format tells; empty when it is. */
juce::String problemWithOutput (const juce::File& file)
{
    if (file.hasFileExtension ("wav"))
        return riff::readWavFile (file.getFullPathName().toStdString()).problem;

    if (file.hasFileExtension ("json"))
        return juce::JSON::parse (file)["channels"].size() == 1 ? juce::String() : juce::String ("not a whole report");

    const auto image = juce::ImageFileFormat::loadFrom (file);
    return image.getWidth() == 1200 && image.getHeight() == 700 ? juce::String() : juce::String ("not a whole picture");
}

/** Signals the program once a first output stands in folder under its final name. */
void stopOnFirstOutput (int processId, const juce::File& folder, int signalNumber, bool& sawOutput)
{
    // No deadline: on a loaded machine, or under a sanitizer, the program may take long to get
    // there, and it always does get there or end.
    while (! (sawOutput = folder.getNumberOfChildFiles (juce::File::findFiles | juce::File::ignoreHiddenFiles) > 0) && ! hasEnded (processId))
        std::this_thread::yield();

    kill (processId, signalNumber);
}

struct StoppingSignal
{
    const char* name;
    int number;
};

class BatchInterruptionTest : public ::testing::TestWithParam<StoppingSignal> {};

TEST_P (BatchInterruptionTest, LeavesEachRecordingsOutputsWholeOrAbsent)
{
    const auto signalNumber = GetParam().number;
    const ScratchFolder folder;

    // The first recording is the quickest by far, so that the others are still under way when
    // its outputs appear, on any number of cores.
    writePlayedSweep (folder / (batchRecordingName (0) + ".wav"));
    writePlayedSweep (folder / "longer.wav", 5.0);
    juce::StringArray arguments { "deconvolve", batchRecordingName (0) + ".wav" };

    for (int i = 1; i < batchSize; ++i)
    {
        (folder / "longer.wav").copyFileTo (folder / (batchRecordingName (i) + ".wav"));
        arguments.add (batchRecordingName (i) + ".wav");
    }

    arguments.addArray ({ "-o", "out" });
    arguments.addArray (shortSweepOptions);
    const auto out = folder / "out";
    bool sawOutput = false;
    RunOptions options;
    options.whileRunning = [&] (int processId) { stopOnFirstOutput (processId, out, signalNumber, sawOutput); };

    const auto run = runCli (arguments, folder.get(), options);
    ASSERT_TRUE (sawOutput) << run.errors;

    // Every file under a final name is whole, whatever stopped the batch.
    for (const auto& file : out.findChildFiles (juce::File::findFiles | juce::File::ignoreHiddenFiles, false))
        EXPECT_EQ (problemWithOutput (file), "") << file.getFileName();

    const auto handled = signalNumber != SIGKILL;
    int whole = 0;

    for (int i = 0; i < batchSize; ++i)
    {
        const auto name = batchRecordingName (i);
        juce::StringArray present;

        for (const auto& suffix : outputsOfEachRecording)
            if (out.getChildFile (name + suffix).existsAsFile())
                present.add (suffix);

        // A handled signal waits for a recording's files to be moved into place; SIGKILL may
        // land among the moves, but the report is moved last: where it stands, the set is whole.
        if (handled || present.contains ("_report.json"))
        {
            EXPECT_TRUE (present.isEmpty() || present == outputsOfEachRecording) << name << ": " << present.joinIntoString (" ");
        }

        whole += present == outputsOfEachRecording ? 1 : 0;
    }

    EXPECT_LT (whole, batchSize) << "the batch ended before it could be stopped";

    if (handled)
    {
        EXPECT_EQ (run.exitStatus, 128 + signalNumber) << run.errors;
        EXPECT_GE (whole, 1);
        EXPECT_EQ (out.getNumberOfChildFiles (juce::File::findFiles), whole * outputsOfEachRecording.size())
            << "temporary files left: " << namesIn (out).joinIntoString (" ");
        EXPECT_EQ (run.errors.rfind ("arvenstrom-cli deconvolve: interrupted: already in place: ", 0), 0u) << run.errors;
    }
}

INSTANTIATE_TEST_SUITE_P (Signals, BatchInterruptionTest,
                          ::testing::Values (StoppingSignal { "SIGINT", SIGINT }, StoppingSignal { "SIGTERM", SIGTERM },
                                             StoppingSignal { "SIGKILL", SIGKILL }),
                          [] (const ::testing::TestParamInfo<StoppingSignal>& signal) { return std::string (signal.param.name); });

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
