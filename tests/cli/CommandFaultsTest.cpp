#include "CliRunner.h"
#include "TestFolders.h"
#include "TestRecordings.h"

#include <gtest/gtest.h>

#include <functional>

#include <unistd.h>

// Command lines that used to destroy their own input, fail only after their work, or print
// something misleading.

namespace
{
/** A folder with the short sweep's pair, "s_sweep.wav" (which also serves as a recording of
    a system that changes nothing, and as an impulse response) and "s_inverse.wav". */
void writeSweepPair (const juce::File& folder)
{
    juce::StringArray arguments { "generate", "-n", "s", "--format", "float32" };
    arguments.addArray (shortSweepOptions);
    ASSERT_EQ (runCli (arguments, folder).exitStatus, 0);
}

juce::StringArray withShortSweep (juce::StringArray arguments)
{
    arguments.addArray (shortSweepOptions);
    return arguments;
}

/** Every file in folder with its content, to show that nothing changed. */
std::map<juce::String, juce::String> contentsOf (const juce::File& folder)
{
    std::map<juce::String, juce::String> contents;

    for (const auto& file : folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*", juce::File::FollowSymlinks::no))
        contents[file.getFileName()] = file.isDirectory() ? juce::String ("<folder>") : juce::String (file.hashCode64());

    return contents;
}

struct RefusalCase
{
    const char* name;
    juce::StringArray arguments;
    int exitStatus;
    std::string expectedError;
    std::function<void (const juce::File&)> prepare = nullptr;
};

void PrintTo (const RefusalCase& c, std::ostream* os) { *os << c.name; }

class RefusalTest : public ::testing::TestWithParam<RefusalCase> {};

TEST_P (RefusalTest, StopsBeforeAnyWorkAndChangesNoFile)
{
    const auto& c = GetParam();
    const ScratchFolder folder;
    writeSweepPair (folder.get());

    if (c.prepare != nullptr)
        c.prepare (folder.get());

    const auto before = contentsOf (folder.get());
    // analyse takes no sweep, and the exported pair brings its own.
    const auto takesSweepOptions = c.arguments[0] != "analyse" && ! c.arguments.contains ("--sweep");
    const auto run = runCli (takesSweepOptions ? withShortSweep (c.arguments) : c.arguments, folder.get());

    EXPECT_EQ (run.exitStatus, c.exitStatus) << run.errors;
    EXPECT_NE (run.errors.find (c.expectedError), std::string::npos) << run.errors;
    EXPECT_EQ (run.output, "");
    EXPECT_EQ (contentsOf (folder.get()), before);
}

INSTANTIATE_TEST_SUITE_P (OutputsThatAreInputs, RefusalTest, ::testing::Values (
    RefusalCase { "the response over the recording", { "deconvolve", "s_sweep.wav", "-o", "s_sweep.wav" }, 2,
                  "option '--output' names the recording (" },
    RefusalCase { "the report over the recording by another path", { "deconvolve", "s_sweep.wav", "--report", "sub/../s_sweep.wav" }, 2,
                  "option '--report' names the recording (" },
    RefusalCase { "the response over the inverse filter",
                  { "deconvolve", "s_sweep.wav", "--sweep", "s_sweep.wav", "--inverse", "s_inverse.wav", "-o", "./s_inverse.wav" }, 2,
                  "option '--output' names the inverse filter (" },
    RefusalCase { "the report over the settings",
                  { "deconvolve", "s_sweep.wav", "--settings", "s.json", "--report", "s.json" }, 2,
                  "option '--report' names the settings file (",
                  [] (const juce::File& folder) { folder.getChildFile ("s.json").replaceWithText ("{}"); } },
    RefusalCase { "the response over the recording through a link", { "deconvolve", "s_sweep.wav", "-o", "link.wav" }, 2,
                  "option '--output' names the recording (",
                  [] (const juce::File& folder) { folder.getChildFile ("s_sweep.wav").createSymbolicLink (folder.getChildFile ("link.wav"), true); } },
    RefusalCase { "the response over the recording through a hard link", { "deconvolve", "s_sweep.wav", "-o", "hard.wav" }, 2,
                  "option '--output' names the recording (",
                  [] (const juce::File& folder)
                  {
                      ASSERT_EQ (link (folder.getChildFile ("s_sweep.wav").getFullPathName().toRawUTF8(),
                                       folder.getChildFile ("hard.wav").getFullPathName().toRawUTF8()), 0);
                  } },
    RefusalCase { "the CSV over the impulse response", { "analyse", "s_sweep.wav", "--csv", "s_sweep.wav" }, 2,
                  "option '--csv' names the impulse response (" },
    RefusalCase { "the report and the response in one file", { "deconvolve", "s_sweep.wav", "-o", "x.wav", "--report", "x.wav" }, 2,
                  "option '--output' and option '--report' name the same file (" },
    RefusalCase { "a plot over the report", { "deconvolve", "s_sweep.wav", "--report", "p_etc.png", "--plot", "p" }, 2,
                  "option '--report' and option '--plot' name the same file (" },
    RefusalCase { "a harmonic response over the recording", { "deconvolve", "s_h3.wav", "-o", "s.wav", "--harmonic-files" }, 2,
                  "option '--harmonic-files' names the recording (",
                  [] (const juce::File& folder) { folder.getChildFile ("s_sweep.wav").copyFileTo (folder.getChildFile ("s_h3.wav")); } },
    RefusalCase { "a room plot over the impulse response", { "analyse", "r_decay.png", "--plot", "r" }, 2,
                  "option '--plot' names the impulse response (",
                  [] (const juce::File& folder) { folder.getChildFile ("s_sweep.wav").copyFileTo (folder.getChildFile ("r_decay.png")); } },
    RefusalCase { "the report and the CSV in one file", { "analyse", "s_sweep.wav", "--report", "t", "--csv", "./t" }, 2,
                  "option '--report' and option '--csv' name the same file (" }));

INSTANTIATE_TEST_SUITE_P (Names, RefusalTest, ::testing::Values (
    RefusalCase { "a name that climbs out of the folder", { "generate", "--name", "../x" }, 2,
                  "option '--name': '../x' holds a folder: give the name alone, and the folder with -o DIR" },
    RefusalCase { "a name that is a path", { "generate", "-n", "/tmp/x" }, 2, "option '--name': '/tmp/x' holds a folder" },
    RefusalCase { "a settings file whose name climbs out", { "generate", "--settings", "up.json" }, 1,
                  "outputName must be a name without a folder",
                  [] (const juce::File& folder) { folder.getChildFile ("up.json").replaceWithText (R"({ "outputName": "../../x" })"); } },
    RefusalCase { "an existing settings file", { "generate", "--save-settings", "s.json" }, 1,
                  "s.json: the settings file exists; give --overwrite to replace it",
                  [] (const juce::File& folder) { folder.getChildFile ("s.json").replaceWithText ("kept"); } },
    RefusalCase { "a FLAC name for a WAV file", { "deconvolve", "s_sweep.wav", "-o", "ir.flac" }, 2,
                  "option '--output': 'ir.flac' does not end in .wav" },
    RefusalCase { "an AIFF name for a WAV file", { "deconvolve", "s_sweep.wav", "-o", "ir.aiff" }, 2,
                  "option '--output': 'ir.aiff' does not end in .wav" }));

INSTANTIATE_TEST_SUITE_P (Channels, RefusalTest, ::testing::Values (
    RefusalCase { "channel 0 of the recording", { "deconvolve", "s_sweep.wav", "--channel", "0" }, 2,
                  "option '--channel': channels are counted from 1; the recording has 1\n" },
    RefusalCase { "loopback channel 0", { "deconvolve", "s_sweep.wav", "--loopback-channel=0" }, 2,
                  "option '--loopback-channel': channels are counted from 1; the recording has 1\n" },
    RefusalCase { "a loopback channel beyond the recording's", { "deconvolve", "s_sweep.wav", "--loopback-channel", "3" }, 1,
                  "the recording has no channel 3 to take as the loopback channel (it has 1)\n" },
    RefusalCase { "channel -1 of the response", { "analyse", "s_sweep.wav", "-c", "-1" }, 2,
                  "option '--channel': channels are counted from 1; the impulse response has 1\n" },
    RefusalCase { "a folder as the recording", { "deconvolve", "sub" }, 1, "sub: is a folder, not a recording file",
                  [] (const juce::File& folder) { folder.getChildFile ("sub").createDirectory(); } },
    RefusalCase { "a folder as the sweep", { "deconvolve", "s_sweep.wav", "--sweep", "sub", "--inverse", "s_inverse.wav" }, 1,
                  "sub: is a folder, not a sweep file",
                  [] (const juce::File& folder) { folder.getChildFile ("sub").createDirectory(); } },
    RefusalCase { "a folder as the inverse filter", { "deconvolve", "s_sweep.wav", "--sweep", "s_sweep.wav", "--inverse", "sub" }, 1,
                  "sub: is a folder, not an inverse filter file",
                  [] (const juce::File& folder) { folder.getChildFile ("sub").createDirectory(); } },
    RefusalCase { "a folder as the settings", { "deconvolve", "s_sweep.wav", "--settings", "sub" }, 1,
                  "sub: is a folder, not a settings file",
                  [] (const juce::File& folder) { folder.getChildFile ("sub").createDirectory(); } },
    RefusalCase { "a folder as the impulse response", { "analyse", "sub/" }, 1, "sub: is a folder, not an impulse response file",
                  [] (const juce::File& folder) { folder.getChildFile ("sub").createDirectory(); } }));

// measure checks its outputs before it opens a device: these fail without one.
INSTANTIATE_TEST_SUITE_P (Exports, RefusalTest, ::testing::Values (
    RefusalCase { "a WAV name for the exported response", { "deconvolve", "s_sweep.wav", "--export-response", "r.wav" }, 2,
                  "option '--export-response': 'r.wav' ends in neither .frd nor .txt" },
    RefusalCase { "the exported response over the report", { "deconvolve", "s_sweep.wav", "--export-response", "r.txt", "-r", "r.txt" }, 2,
                  "option '--report' and option '--export-response' name the same file (" },
    RefusalCase { "a CSV file over the report", { "deconvolve", "s_sweep.wav", "--csv", "x", "-r", "x_decay.csv" }, 2,
                  "option '--report' and option '--csv' name the same file (" },
    RefusalCase { "a gate shape without a gate", { "deconvolve", "s_sweep.wav", "--gate-shape", "hann" }, 2,
                  "option '--gate-shape' needs '--gate'" },
    RefusalCase { "a gate of one length", { "deconvolve", "s_sweep.wav", "--gate", "5ms" }, 2,
                  "option '--gate': The gate \"5ms\" must be two lengths" },
    RefusalCase { "an unknown gate shape", { "deconvolve", "s_sweep.wav", "--gate", "1ms,4ms", "--gate-shape", "cosine" }, 2,
                  "option '--gate-shape': 'cosine' is not rectangular, hann or tukey" },
    RefusalCase { "a WAV name for the exported response of a measurement", { "measure", "rec.wav", "--export-response", "r.wav" }, 2,
                  "option '--export-response': 'r.wav' ends in neither .frd nor .txt" }));

INSTANTIATE_TEST_SUITE_P (MeasureOutputs, RefusalTest, ::testing::Values (
    RefusalCase { "a missing folder for the response", { "measure", "rec.wav", "-o", "missing/ir.wav" }, 1,
                  "missing/ir.wav: no such folder" },
    RefusalCase { "a missing folder for the recording", { "measure", "missing/rec.wav" }, 1, "missing/rec.wav: no such folder" },
    RefusalCase { "a folder for the report", { "measure", "rec.wav", "--report", "sub" }, 1, "sub: is a folder",
                  [] (const juce::File& folder) { folder.getChildFile ("sub").createDirectory(); } },
    RefusalCase { "the response over the recording", { "measure", "rec.wav", "-o", "rec.wav" }, 2,
                  "the recording and option '--output' name the same file (" },
    RefusalCase { "a FLAC name for the recording", { "measure", "rec.flac" }, 2, "the recording: 'rec.flac' does not end in .wav" }));

TEST (SettingsFile, IsReplacedWithOverwrite)
{
    const ScratchFolder folder;
    (folder / "s.json").replaceWithText ("old");

    const auto run = runCli ({ "generate", "--save-settings", "s.json", "--overwrite", "--time", "2" }, folder.get());

    ASSERT_EQ (run.exitStatus, 0) << run.errors;
    EXPECT_DOUBLE_EQ ((double) juce::JSON::parse (folder / "s.json")["sweepTimeSeconds"], 2.0);
}

TEST (MeasureOutputs, AReadOnlyFileSystemIsFoundBeforePlaying)
{
    const ScratchFolder folder;
    const ScopedTmpfs readOnly (folder / "ro", 1 << 20, ScopedTmpfs::readOnly);

    if (! readOnly.isMounted())
        GTEST_SKIP() << readOnly.whyNot();

    // No device type is given: reaching the devices would fail otherwise, and differently.
    const auto run = runCli ({ "measure", "rec.wav", "-o", "ro/ir.wav" }, folder.get());

    EXPECT_EQ (run.exitStatus, 1);
    EXPECT_NE (run.errors.find ("ro/ir.wav: Read-only file system"), std::string::npos) << run.errors;
    EXPECT_TRUE (namesIn (folder.get()).contains ("ro"));
    EXPECT_EQ (namesIn (folder.get()).size(), 1);
}

//==============================================================================
TEST (Plots, AFolderGetsPlotsNamedAfterTheInput)
{
    const ScratchFolder folder;
    writeSweepPair (folder.get());
    (folder / "plots").createDirectory();

    for (const auto* prefix : { "plots", "plots/" })
    {
        const auto run = runCli (withShortSweep ({ "deconvolve", "s_sweep.wav", "--plot", prefix }), folder.get());
        ASSERT_EQ (run.exitStatus, 0) << run.errors;
        EXPECT_EQ (namesIn (folder / "plots"), (juce::StringArray { "s_sweep_distortion.png", "s_sweep_etc.png", "s_sweep_magnitude.png" }))
            << prefix;
        (folder / "plots").deleteRecursively();
        (folder / "plots").createDirectory();
    }

    const auto room = runCli ({ "analyse", "s_sweep.wav", "--plot", "plots/" }, folder.get());
    ASSERT_EQ (room.exitStatus, 0) << room.errors;
    EXPECT_EQ (namesIn (folder / "plots"), (juce::StringArray { "s_sweep_decay.png", "s_sweep_reverberation.png" }));

    const auto missing = runCli (withShortSweep ({ "deconvolve", "s_sweep.wav", "--plot", "missing/" }), folder.get());
    EXPECT_EQ (missing.exitStatus, 1);
    EXPECT_NE (missing.errors.find ("missing/s_sweep_etc.png: no such folder"), std::string::npos) << missing.errors;
}

//==============================================================================
struct OutputCase
{
    juce::StringArray arguments;
    std::string prefix;
};

void PrintTo (const OutputCase& c, std::ostream* os) { *os << c.arguments.joinIntoString (" "); }

class FullOutputTest : public ::testing::TestWithParam<OutputCase> {};

TEST_P (FullOutputTest, IsAFailureThatSaysWhy)
{
    const ScratchFolder folder;
    writeSweepPair (folder.get());

    RunOptions intoFullDevice;
    intoFullDevice.standardOutput = "/dev/full";
    const auto run = runCli (GetParam().arguments, folder.get(), intoFullDevice);

    EXPECT_EQ (run.exitStatus, 1);
    EXPECT_NE (run.errors.find (GetParam().prefix + ": cannot write to standard output: No space left on device"), std::string::npos)
        << run.errors;
}

INSTANTIATE_TEST_SUITE_P (Results, FullOutputTest, ::testing::Values (
    OutputCase { withShortSweep ({ "deconvolve", "s_sweep.wav", "--json" }), "arvenstrom-cli deconvolve" },
    OutputCase { withShortSweep ({ "deconvolve", "s_sweep.wav" }), "arvenstrom-cli deconvolve" },
    OutputCase { { "analyse", "s_sweep.wav", "--json" }, "arvenstrom-cli analyse" },
    OutputCase { { "generate", "--help" }, "arvenstrom-cli generate" },
    OutputCase { { "--version" }, "arvenstrom-cli" }));

//==============================================================================
/** Without a JACK server, the libraries' own messages (some thirty lines) stay quiet, and the
    program says it in one line. */
TEST (Devices, WithoutAServerSayItInOneLine)
{
    const ScratchFolder folder;
    const auto serverName = "arvenstrom-none-" + juce::String (juce::Random::getSystemRandom().nextInt64());
    setenv ("JACK_DEFAULT_SERVER", serverName.toRawUTF8(), 1);

    const auto listed = runCli ({ "devices" }, folder.get());
    const auto measured = runCli ({ "measure", "rec.wav", "--device-type", "JACK" }, folder.get());
    unsetenv ("JACK_DEFAULT_SERVER");

    // Lines of the libraries' own, as they were printed: a sanitizer's report at exit may
    // still follow in a sanitizer build.
    const auto hasLibraryNoise = [] (const std::string& errors)
    {
        return errors.find ("ALSA lib") != std::string::npos || errors.find ("Cannot connect to server") != std::string::npos
            || errors.find ("jack server is not running") != std::string::npos || errors.find ("JackShm") != std::string::npos;
    };

    EXPECT_EQ (listed.exitStatus, 0);
    EXPECT_NE (listed.output.find ("JACK: no server running\n"), std::string::npos) << listed.output;
    EXPECT_FALSE (hasLibraryNoise (listed.errors)) << listed.errors;

    EXPECT_EQ (measured.exitStatus, 1);
    EXPECT_EQ (measured.errors.rfind ("arvenstrom-cli measure: JACK: no server running\n", 0), 0u) << measured.errors;
    EXPECT_FALSE (hasLibraryNoise (measured.errors)) << measured.errors;
}

//==============================================================================
TEST (Memory, RunningOutIsAFailureThatSaysSo)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers reserve more address space than the limit";
#endif
    const ScratchFolder folder;
    writeSweepPair (folder.get());

    // A minute-long sweep at 192 kHz needs far more than 300 MB for the deconvolution.
    RunOptions limited;
    limited.addressSpaceLimitKib = 300 * 1024;
    const auto run = runCli ({ "deconvolve", "s_sweep.wav", "--time", "60", "--post", "30", "--rate", "192000", "--end", "90k" },
                             folder.get(), limited);

    EXPECT_EQ (run.exitStatus, 1);
    EXPECT_EQ (run.errors, "arvenstrom-cli deconvolve: not enough memory for the deconvolution\n");
}
} // namespace
