#include "CliRunner.h"
#include "TestFolders.h"

#include "cli/SettingsFile.h"
#include "output/ExportPair.h"
#include "synthesis/SweepGenerator.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
/** A value as the window's value box holds it once set: juce::Slider snaps onto its step
    through NormalisableRange, which for 0.7 s gives 0.1 + 0.1 * 6, not 0.7. */
double asWindowHolds (double minimum, double maximum, double step, double value)
{
    return juce::NormalisableRange<double> (minimum, maximum, step).snapToLegalValue (value);
}

struct GenerateCase
{
    const char* name;
    juce::StringArray options;
    std::function<void (SweepParameters&)> windowSettings; // the same settings made in the window
};

void PrintTo (const GenerateCase& c, std::ostream* os) { *os << c.name; }

juce::MemoryBlock bytesOf (const juce::File& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData (block);
    return block;
}

class GenerateTest : public ::testing::TestWithParam<GenerateCase> {};

TEST_P (GenerateTest, WritesTheBytesOfTheWindowsExport)
{
    const auto& c = GetParam();
    const ScratchFolder folder;

    juce::StringArray arguments { "generate", "--name", "cli", "--output", "out" };
    arguments.addArray (c.options);
    const auto run = runCli (arguments, folder.get());
    ASSERT_EQ (run.exitStatus, 0) << run.errors;

    auto expected = SweepParameters::defaults();
    c.windowSettings (expected);
    expected.outputName = "window";
    expected.outputFolderPath = (folder / "window").getFullPathName();
    const auto generated = SweepGenerator::generate (expected);
    const auto exported = exportSweepPair (expected, generated.sweep, generated.inverse);
    ASSERT_TRUE (exported.success) << exported.errorMessage;

    const auto sweepFile = folder / "out/cli_sweep.wav";
    const auto inverseFile = folder / "out/cli_inverse.wav";
    EXPECT_EQ (run.output, "Sweep:    " + sweepFile.getFullPathName().toStdString() + "\n"
                           "Inverse:  " + inverseFile.getFullPathName().toStdString() + "\n");
    EXPECT_TRUE (bytesOf (sweepFile) == bytesOf (exported.sweepFile));
    EXPECT_TRUE (bytesOf (inverseFile) == bytesOf (exported.inverseFile));
    EXPECT_EQ (namesIn (folder / "out"), (juce::StringArray { "cli_inverse.wav", "cli_sweep.wav" }));
}

INSTANTIATE_TEST_SUITE_P (Settings, GenerateTest, ::testing::Values (
    GenerateCase { "defaults", {}, [] (SweepParameters&) {} },
    GenerateCase { "exponential pcm24 48 kHz",
                   { "--time", "0.5", "--post", "0.2" },
                   [] (SweepParameters& p)
                   {
                       p.sweepTimeSeconds = asWindowHolds (0.1, 60.0, 0.1, 0.5);
                       p.postSilenceSeconds = asWindowHolds (0.0, 30.0, 0.1, 0.2);
                   } },
    GenerateCase { "linear float32 44.1 kHz, every setting",
                   { "--type", "linear", "--start", "100", "--end", "15k", "--time", "1", "--pre", "0.1", "--post", "0.3",
                     "--fade-in", "10ms", "--fade-out", "0.02", "--fade-shape", "linear", "--level", "-6.5",
                     "--rate", "44100", "--format", "float32" },
                   [] (SweepParameters& p)
                   {
                       p.sweepType = SweepType::Linear;
                       p.startFrequencyHz = 100.0;
                       p.endFrequencyHz = 15000.0;
                       p.sweepTimeSeconds = asWindowHolds (0.1, 60.0, 0.1, 1.0);
                       p.preSilenceSeconds = asWindowHolds (0.0, 10.0, 0.1, 0.1);
                       p.postSilenceSeconds = asWindowHolds (0.0, 30.0, 0.1, 0.3);
                       p.fadeInSeconds = asWindowHolds (0.0, 2.0, 0.001, 0.01);
                       p.fadeOutSeconds = asWindowHolds (0.0, 2.0, 0.001, 0.02);
                       p.fadeShape = FadeShape::Linear;
                       p.levelDbfs = asWindowHolds (-60.0, 0.0, 0.1, -6.5);
                       p.sampleRate = 44100.0;
                       p.bitDepth = BitDepth::Float32;
                   } },
    GenerateCase { "exponential pcm16 96 kHz",
                   { "--end", "40000", "--time", "0.3", "--post", "0.1", "--fade-in", "0.3", "--level", "-12", "--rate", "96000",
                     "--format", "pcm16" },
                   [] (SweepParameters& p)
                   {
                       p.endFrequencyHz = 40000.0;
                       p.sweepTimeSeconds = asWindowHolds (0.1, 60.0, 0.1, 0.3);
                       p.postSilenceSeconds = asWindowHolds (0.0, 30.0, 0.1, 0.1);
                       p.fadeInSeconds = asWindowHolds (0.0, 2.0, 0.001, 0.3);
                       p.levelDbfs = asWindowHolds (-60.0, 0.0, 0.1, -12.0);
                       p.sampleRate = 96000.0;
                       p.bitDepth = BitDepth::Pcm16;
                   } },
    GenerateCase { "linear pcm24 192 kHz",
                   { "--type", "linear", "--start", "20", "--end", "90000", "--time", "700ms", "--post", "0", "--rate", "192000" },
                   [] (SweepParameters& p)
                   {
                       p.sweepType = SweepType::Linear;
                       p.endFrequencyHz = 90000.0;
                       p.sweepTimeSeconds = asWindowHolds (0.1, 60.0, 0.1, 0.7);
                       p.postSilenceSeconds = 0.0;
                       p.sampleRate = 192000.0;
                   } },
    GenerateCase { "exponential float32 88.2 kHz",
                   { "--time", "0.7", "--post", "0.5", "--fade-out", "0.1", "--fade-shape", "tukey", "--rate", "88200",
                     "--format", "float32" },
                   [] (SweepParameters& p)
                   {
                       p.sweepTimeSeconds = asWindowHolds (0.1, 60.0, 0.1, 0.7);
                       p.postSilenceSeconds = asWindowHolds (0.0, 30.0, 0.1, 0.5);
                       p.fadeOutSeconds = asWindowHolds (0.0, 2.0, 0.001, 0.1);
                       p.sampleRate = 88200.0;
                       p.bitDepth = BitDepth::Float32;
                   } }));

//==============================================================================
TEST (Generate, NumbersThePairInsteadOfReplacingIt)
{
    const ScratchFolder folder;
    const juce::StringArray arguments { "generate", "--time", "0.2", "--post", "0", "--json" };

    ASSERT_EQ (runCli (arguments, folder.get()).exitStatus, 0);
    const auto second = runCli (arguments, folder.get());
    ASSERT_EQ (second.exitStatus, 0) << second.errors;

    const auto json = juce::JSON::parse (juce::String (second.output));
    EXPECT_EQ (json["sweepFile"].toString(), (folder / "Halvex_sweep_1.wav").getFullPathName());
    EXPECT_EQ (json["inverseFile"].toString(), (folder / "Halvex_inverse_1.wav").getFullPathName());
    EXPECT_TRUE (json["settingsFile"].isVoid());
    EXPECT_EQ ((int) json["sweepSamples"], 9600);
    EXPECT_EQ (namesIn (folder.get()),
               (juce::StringArray { "Halvex_inverse.wav", "Halvex_inverse_1.wav", "Halvex_sweep.wav", "Halvex_sweep_1.wav" }));
}

TEST (Generate, QuietPrintsNothing)
{
    const ScratchFolder folder;
    const auto run = runCli ({ "generate", "--time", "0.2", "--post", "0", "--quiet" }, folder.get());

    EXPECT_EQ (run.exitStatus, 0);
    EXPECT_EQ (run.output, "");
    EXPECT_EQ (run.errors, "");
    EXPECT_EQ (namesIn (folder.get()).size(), 2);
}

TEST (Generate, AnUnwritableFolderIsAFailureThatLeavesNothing)
{
    const ScratchFolder folder;
    const ScopedTmpfs readOnly (folder / "ro", 1 << 20, ScopedTmpfs::readOnly);

    if (! readOnly.isMounted())
        GTEST_SKIP() << readOnly.whyNot();

    const auto run = runCli ({ "generate", "--time", "0.2", "--output", "ro", "--save-settings", "s.json" }, folder.get());

    EXPECT_EQ (run.exitStatus, 1);
    EXPECT_NE (run.errors.find ("Read-only file system"), std::string::npos) << run.errors;
    EXPECT_TRUE (namesIn (readOnly.folder()).isEmpty());
    EXPECT_EQ (namesIn (folder.get()), juce::StringArray { "ro" });
}

//==============================================================================
TEST (SaveSettings, WritesTheRecordThatDeconvolveReadsBack)
{
    const ScratchFolder folder;
    const juce::StringArray sweepOptions { "--type", "linear", "--time", "0.7", "--post", "0.3", "--level", "-6", "--rate", "44100",
                                           "--fade-shape", "linear" };

    juce::StringArray generate { "generate", "--name", "lin", "--format", "float32", "--save-settings", "lin.json" };
    generate.addArray (sweepOptions);
    const auto generated = runCli (generate, folder.get());
    ASSERT_EQ (generated.exitStatus, 0) << generated.errors;
    EXPECT_NE (generated.output.find ("Settings: " + (folder / "lin.json").getFullPathName().toStdString()), std::string::npos);

    const auto settings = juce::JSON::parse (folder / "lin.json");
    EXPECT_EQ (settings["sweepType"].toString(), "linear");
    EXPECT_EQ (settings["fadeShape"].toString(), "linear");
    EXPECT_EQ (settings["bitDepth"].toString(), "float32");
    EXPECT_EQ ((int) settings["sampleRate"], 44100);
    EXPECT_DOUBLE_EQ ((double) settings["sweepTimeSeconds"], 0.7);
    EXPECT_DOUBLE_EQ ((double) settings["levelDbfs"], -6.0);
    EXPECT_EQ (settings["outputName"].toString(), "lin");
    EXPECT_EQ (settings["outputFolderPath"].toString(), folder.get().getFullPathName());

    juce::StringArray fromOptions { "deconvolve", "lin_sweep.wav", "-o", "options.wav" };
    fromOptions.addArray (sweepOptions);
    const auto fromSettings = runCli ({ "deconvolve", "lin_sweep.wav", "--settings", "lin.json", "-o", "settings.wav" }, folder.get());
    ASSERT_EQ (fromSettings.exitStatus, 0) << fromSettings.errors;
    ASSERT_EQ (runCli (fromOptions, folder.get()).exitStatus, 0);

    EXPECT_TRUE (bytesOf (folder / "settings.wav") == bytesOf (folder / "options.wav"));
}

struct RoundTripCase
{
    const char* name;
    std::function<void (SweepParameters&)> change;
};

void PrintTo (const RoundTripCase& c, std::ostream* os) { *os << c.name; }

class SettingsRoundTripTest : public ::testing::TestWithParam<RoundTripCase> {};

TEST_P (SettingsRoundTripTest, ReadsBackEveryFieldExactly)
{
    const ScratchFolder folder;
    auto written = SweepParameters::defaults();
    GetParam().change (written);
    (folder / "s.json").replaceWithText (settingsFileText (written));

    SweepParameters read;
    read.startFrequencyHz = 1234.0; // every field must come from the file
    read.sweepType = SweepType::Linear;
    readSettingsFile (folder / "s.json", read);

    EXPECT_EQ (read.sweepType, written.sweepType);
    EXPECT_EQ (read.startFrequencyHz, written.startFrequencyHz);
    EXPECT_EQ (read.endFrequencyHz, written.endFrequencyHz);
    EXPECT_EQ (read.sweepTimeSeconds, written.sweepTimeSeconds);
    EXPECT_EQ (read.preSilenceSeconds, written.preSilenceSeconds);
    EXPECT_EQ (read.postSilenceSeconds, written.postSilenceSeconds);
    EXPECT_EQ (read.fadeInSeconds, written.fadeInSeconds);
    EXPECT_EQ (read.fadeOutSeconds, written.fadeOutSeconds);
    EXPECT_EQ (read.fadeShape, written.fadeShape);
    EXPECT_EQ (read.levelDbfs, written.levelDbfs);
    EXPECT_EQ (read.sampleRate, written.sampleRate);
    EXPECT_EQ (read.bitDepth, written.bitDepth);
    EXPECT_EQ (read.outputName, written.outputName);
}

INSTANTIATE_TEST_SUITE_P (Records, SettingsRoundTripTest, ::testing::Values (
    RoundTripCase { "defaults", [] (SweepParameters&) {} },
    RoundTripCase { "snapped values",
                    [] (SweepParameters& p)
                    {
                        p.sweepTimeSeconds = asWindowHolds (0.1, 60.0, 0.1, 2.9);
                        p.postSilenceSeconds = asWindowHolds (0.0, 30.0, 0.1, 0.3);
                        p.fadeInSeconds = asWindowHolds (0.0, 2.0, 0.001, 0.007);
                        p.levelDbfs = asWindowHolds (-60.0, 0.0, 0.1, -0.3);
                    } },
    RoundTripCase { "every choice changed",
                    [] (SweepParameters& p)
                    {
                        p.sweepType = SweepType::Linear;
                        p.fadeShape = FadeShape::Linear;
                        p.sampleRate = 192000.0;
                        p.bitDepth = BitDepth::Pcm16;
                        p.endFrequencyHz = 96000.0 - 1.0;
                        p.outputName = juce::String (juce::CharPointer_UTF8 ("M\xc3\xa4ssung \"1\""));
                    } }));

struct BadSettingsCase
{
    const char* text;
    std::string expectedProblem;
};

class BadSettingsTest : public ::testing::TestWithParam<BadSettingsCase> {};

TEST_P (BadSettingsTest, IsAFailureNamingTheFieldAndNothingIsWritten)
{
    const ScratchFolder folder;
    (folder / "s.json").replaceWithText (GetParam().text);
    const auto run = runCli ({ "generate", "--settings", "s.json" }, folder.get());

    EXPECT_EQ (run.exitStatus, 1);
    EXPECT_NE (run.errors.find (GetParam().expectedProblem), std::string::npos) << run.errors;
    EXPECT_EQ (namesIn (folder.get()), juce::StringArray { "s.json" });
}

INSTANTIATE_TEST_SUITE_P (Files, BadSettingsTest, ::testing::Values (
    BadSettingsCase { "not json", "not a settings file" },
    BadSettingsCase { "[1, 2]", "it holds no JSON object" },
    BadSettingsCase { R"({ "startFrequency": 20 })", "unknown field 'startFrequency'" },
    BadSettingsCase { R"({ "startFrequencyHz": "20" })", "startFrequencyHz must be a number in Hz" },
    BadSettingsCase { R"({ "startFrequencyHz": 0.5 })", "startFrequencyHz: 0.5 Hz is outside 1 to 20000 Hz" },
    BadSettingsCase { R"({ "sweepType": "log" })", "sweepType must be exponential or linear" },
    BadSettingsCase { R"({ "sampleRate": 22050 })", "sampleRate must be 44100, 48000, 88200, 96000 or 192000" },
    BadSettingsCase { R"({ "outputName": "../../x" })", "outputName must be a name without a folder, not \"../../x\"" }));

TEST (SettingsFile, TakesEnumsAsTheirIntegerValues)
{
    const ScratchFolder folder;
    (folder / "s.json").replaceWithText (R"({ "sweepType": 1, "fadeShape": 0, "bitDepth": 2, "sampleRate": 96000 })");

    SweepParameters read;
    readSettingsFile (folder / "s.json", read);

    EXPECT_EQ (read.sweepType, SweepType::Linear);
    EXPECT_EQ (read.fadeShape, FadeShape::Linear);
    EXPECT_EQ (read.bitDepth, BitDepth::Float32);
    EXPECT_EQ (read.sampleRate, 96000.0);
}
} // namespace
