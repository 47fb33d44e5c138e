/*
 * Runs the deconvolve command on several recordings at once and checks its exit status, its
 * messages and the files it leaves. The fixture exports a sweep through the program itself; the
 * tests copy or rescale that sweep into recordings whose results are known beforehand, then read
 * back the reports. Exit status 1 stands for a batch in which recordings failed, 2 for a command
 * line refused before any work. With more than one recording, "-o" names a folder, and outputs
 * take their names from the recordings.
 */
#include "CliRunner.h"
#include "TestFolders.h"
#include "TestRecordings.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
/** A folder holding the short sweep as 32-bit float, "s_sweep.wav", and copies of it that
    stand for recordings of a system that changes nothing. */
class DeconvolveBatchTest : public ::testing::Test
{
protected:
    // A fatal failure here makes GoogleTest skip the test body, so no test runs without
    // "s_sweep.wav".
    void SetUp() override
    {
        const auto run = runCli (shortFloatSweepGeneration(), folder.get());
        ASSERT_EQ (run.exitStatus, 0) << run.errors;
    }

    // Creates missing parent folders first, so "x/a.wav" works in a fresh folder. An ASSERT in a
    // helper leaves only the helper: the calling test carries on after a failure.
    void addRecording (const juce::String& path) const
    {
        const auto file = folder / path;
        ASSERT_TRUE (file.getParentDirectory().createDirectory().wasOk());
        ASSERT_TRUE ((folder / "s_sweep.wav").copyFileTo (file));
    }

    // Takes the list by value because it edits it: the subcommand must come first, and the sweep's
    // options go after the test's own arguments.
    CliRun deconvolveAll (juce::StringArray arguments) const
    {
        arguments.insert (0, "deconvolve");
        arguments.addArray (shortSweepOptions);
        return runCli (arguments, folder.get());
    }

    ScratchFolder folder;
};

// The suffixes stand in alphabetical order and StringArray compares in order, so names must be
// passed sorted: { "a", "b" } gives the four files of a, then the four of b. No distortion plot is
// listed, which holds only for runs with "--harmonics 1".
juce::StringArray outputsNamedAfter (const juce::StringArray& names)
{
    juce::StringArray outputs;

    for (const auto& name : names)
        for (const auto* suffix : { "_etc.png", "_ir.wav", "_magnitude.png", "_report.json" })
            outputs.add (name + suffix);

    return outputs;
}

TEST_F (DeconvolveBatchTest, ABadRecordingFailsAloneAndTheOthersAreWrittenInOrder)
{
    addRecording ("b.wav");
    addRecording ("a.wav");
    // Two kinds of bad input: a well-formed WAV with half a second of zeros, and a file that is no
    // WAV at all.
    writeFloatWav (folder / "silent.wav", { std::vector<float> (24000, 0.0f) }, 48000);
    (folder / "garbage.wav").replaceWithText ("not audio");

    // Without harmonics, the fewest plots are drawn.
    const auto run = deconvolveAll ({ "b.wav", "silent.wav", "a.wav", "garbage.wav", "-o", "out", "--harmonics", "1" });

    // One failed recording is enough for status 1, even though the other two were written.
    EXPECT_EQ (run.exitStatus, 1);
    // The exact list also shows that the two failures left no files behind.
    EXPECT_EQ (namesIn (folder / "out"), outputsNamedAfter ({ "a", "b" }));

    // Each failure is named, in the order given, and the count ends the errors.
    const auto silentError = run.errors.find ("arvenstrom-cli deconvolve: silent.wav: ");
    const auto garbageError = run.errors.find ("garbage.wav");
    EXPECT_NE (silentError, std::string::npos) << run.errors;
    EXPECT_LT (silentError, garbageError) << run.errors;
    EXPECT_NE (run.errors.find ("arvenstrom-cli deconvolve: 2 of 4 recordings failed\n"), std::string::npos) << run.errors;

    // The figures come in the order given, each under its recording's name.
    const auto bFigures = run.output.find ("Recording: " + (folder / "b.wav").getFullPathName().toStdString());
    const auto aFigures = run.output.find ("Recording: " + (folder / "a.wav").getFullPathName().toStdString());
    ASSERT_NE (bFigures, std::string::npos) << run.output;
    EXPECT_LT (bFigures, aFigures) << run.output;
    EXPECT_NE (run.output.find ("Wrote " + (folder / "out/a_report.json").getFullPathName().toStdString()), std::string::npos);
    // A failed recording is spoken of in the errors alone, not among the figures.
    EXPECT_EQ (run.output.find ("silent"), std::string::npos) << run.output;

    // Each report is of its own recording.
    const auto report = juce::JSON::parse (folder / "out/a_report.json");
    EXPECT_EQ (report["recording"]["file"].toString(), (folder / "a.wav").getFullPathName());
}

struct AverageCase
{
    // Serves as the value of "--average", as the text expected back in the output and report, and
    // as the test's name, so it may hold only letters, digits and underscores.
    const char* averaging;
    double expectedDb; // of the average of responses of gain 1 and 1/2, flat in the sweep's band
};

class BatchAverageTest : public DeconvolveBatchTest, public ::testing::WithParamInterface<AverageCase>
{
};

TEST_P (BatchAverageTest, MatchesTheClosedFormOfTwoFlatResponses)
{
    addRecording ("loud.wav");
    std::vector<float> half;
    // Halving each sample gives a system of gain 1/2, about 6 dB below "loud.wav" and otherwise
    // identical.
    for (const auto sample : readSamples (folder / "s_sweep.wav"))
        half.push_back ((float) (0.5 * sample));

    writeFloatWav (folder / "soft.wav", { half }, 48000);

    const auto run = deconvolveAll ({ "loud.wav", "soft.wav", "-o", "out", "--harmonics", "1", "--average", GetParam().averaging });
    ASSERT_EQ (run.exitStatus, 0) << run.errors;
    EXPECT_EQ (namesIn (folder / "out"), outputsNamedAfter ({ "average", "loud", "soft" }));
    // Both files have one channel, hence two responses from two recordings.
    EXPECT_NE (run.output.find (std::string ("Average (") + GetParam().averaging + ") of 2 responses of 2 recordings:"), std::string::npos) << run.output;

    const auto report = juce::JSON::parse (folder / "out/average_report.json");
    EXPECT_EQ (report["average"].toString(), GetParam().averaging);
    EXPECT_EQ (report["recordings"].size(), 2);

    // The responses are one shape at two gains: the average has that shape at the averaged gain.
    const auto loud = juce::JSON::parse (folder / "out/loud_report.json")["channels"][0]["measurement"]["frequencyResponse"];
    const auto average = report["frequencyResponse"];
    const auto points = average["frequenciesHz"].size();
    ASSERT_GT (points, 100);
    // The loop below uses one index for both tables, so their lengths must agree before it starts.
    ASSERT_EQ (loud["frequenciesHz"].size(), points);

    // Above the frequencies whose ringing before time zero outlasts the 10 ms kept of it, and
    // below the band's top.
    for (int i = 0; i < points; i += 4)
    {
        const auto frequency = (double) average["frequenciesHz"][i];

        if (frequency > 500.0 && frequency < 10000.0)
        {
            // Taking the difference from the loud response cancels the shape they share and leaves
            // the averaged gain alone.
            EXPECT_NEAR ((double) average["smoothedMagnitudeDb"][i] - (double) loud["smoothedMagnitudeDb"][i], GetParam().expectedDb, 0.05)
                << frequency << " Hz";
        }
    }
}

// Power averages the squared gains: (1 + 0.25) / 2 = 0.625, or -2.04 dB. Vector averages the gains
// themselves: (1 + 0.5) / 2 = 0.75, or -2.50 dB. The two lie 0.46 dB apart, far more than the
// tolerance of 0.05 dB, so one can't pass for the other.
INSTANTIATE_TEST_SUITE_P (
    Averagings, BatchAverageTest,
    ::testing::Values (AverageCase { "power", 10.0 * std::log10 ((1.0 + 0.25) / 2.0) },
                       AverageCase { "vector", 20.0 * std::log10 (0.75) }),
    [] (const ::testing::TestParamInfo<AverageCase>& averageCase) { return std::string (averageCase.param.averaging); });

struct RefusedBatch
{
    const char* what;
    std::vector<const char*> arguments;
    // Only the start of the message after the program's prefix; what follows is left open.
    const char* error;
};

class BatchRefusalTest : public DeconvolveBatchTest, public ::testing::WithParamInterface<RefusedBatch>
{
};

TEST_P (BatchRefusalTest, IsAUsageErrorBeforeAnyWork)
{
    // Every case gets the same files, though each needs only some: "x/a.wav" shares its name with
    // "a.wav", "out/a_ir.wav" is where the response of "a.wav" would go, and "average.wav" claims
    // the names of the average's own outputs.
    addRecording ("a.wav");
    addRecording ("b.wav");
    addRecording ("x/a.wav");
    addRecording ("out/a_ir.wav");
    addRecording ("average.wav");
    (folder / "file").replaceWithText ("");
    // Taken after all the files are in place, so any difference later is the run's doing.
    const auto before = namesIn (folder.get());

    juce::StringArray arguments;
    for (const auto* argument : GetParam().arguments)
        arguments.add (argument);

    const auto run = deconvolveAll (arguments);

    EXPECT_EQ (run.exitStatus, 2);
    // With a start position of 0, rfind can match only at the very beginning, so this is a
    // starts-with test: nothing may be printed ahead of the refusal.
    EXPECT_EQ (run.errors.rfind (std::string ("arvenstrom-cli deconvolve: ") + GetParam().error, 0), 0u) << run.errors;
    EXPECT_EQ (namesIn (folder.get()), before);
    // The recording that already lay in "out" must still be alone there.
    EXPECT_EQ (namesIn (folder / "out"), juce::StringArray { "a_ir.wav" });
}

// Names clash without regard to folders, because both "a.wav" and "x/a.wav" would write
// "a_ir.wav". The same path given twice clashes in the same way.
INSTANTIATE_TEST_SUITE_P (
    Batches, BatchRefusalTest,
    ::testing::Values (
        RefusedBatch { "Namesakes", { "a.wav", "x/a.wav", "-o", "new" }, "recordings 'a.wav' and 'x/a.wav' have one name" },
        RefusedBatch { "OneRecordingTwice", { "a.wav", "b.wav", "a.wav" }, "recordings 'a.wav' and 'a.wav' have one name" },
        RefusedBatch { "AnOutputThatIsAnInput", { "out/a_ir.wav", "a.wav", "-o", "out" },
                       "the output a_ir.wav of a.wav names the recording a_ir.wav" },
        RefusedBatch { "OneReportFile", { "a.wav", "b.wav", "-o", "new", "--report", "r.json" }, "option '--report' names the files of one recording" },
        RefusedBatch { "OnePlotPrefix", { "a.wav", "b.wav", "-o", "new", "--plot", "p" }, "option '--plot' names the files of one recording" },
        RefusedBatch { "AFileForTheFolder", { "a.wav", "b.wav", "-o", "file" }, "option '--output': " },
        RefusedBatch { "ARecordingNamedLikeTheAverage", { "a.wav", "average.wav", "--average", "power", "-o", "new" },
                       "the output average_ir.wav of average.wav and the output average_ir.wav of the average name the same file" },
        RefusedBatch { "AnAverageOfOne", { "a.wav", "--average", "power" }, "option '--average' needs more than one recording" },
        RefusedBatch { "AnUnknownAverage", { "a.wav", "b.wav", "--average", "rms" }, "option '--average': 'rms' is not power or vector" }),
    [] (const ::testing::TestParamInfo<RefusedBatch>& refusal) { return std::string (refusal.param.what); });
} // namespace
