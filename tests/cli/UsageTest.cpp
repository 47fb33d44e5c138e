#include "CliRunner.h"
#include "TestFolders.h"

#include <gtest/gtest.h>

namespace
{
struct UsageCase
{
    juce::StringArray arguments;
    int exitStatus;
    std::string inOutput;   // expected within standard output
    std::string inErrors;   // expected within standard error
};

void PrintTo (const UsageCase& c, std::ostream* os)
{
    *os << "arvenstrom-cli " << c.arguments.joinIntoString (" ");
}

class UsageTest : public ::testing::TestWithParam<UsageCase> {};

TEST_P (UsageTest, ExitsWithItsStatusAndSaysWhyWritingNothing)
{
    const auto& c = GetParam();
    const ScratchFolder folder;
    const auto run = runCli (c.arguments, folder.get());

    EXPECT_EQ (run.exitStatus, c.exitStatus) << run.errors;
    EXPECT_NE (run.output.find (c.inOutput), std::string::npos) << run.output;
    EXPECT_NE (run.errors.find (c.inErrors), std::string::npos) << run.errors;
    EXPECT_TRUE (namesIn (folder.get()).isEmpty()) << namesIn (folder.get()).joinIntoString (", ");

    if (c.exitStatus == 0)
        EXPECT_TRUE (run.errors.empty()) << run.errors;
    else
        EXPECT_TRUE (run.output.empty()) << run.output;
}

const std::string version = std::string ("arvenstrom-cli ") + ARVENSTROM_VERSION_STRING + "\n";

INSTANTIATE_TEST_SUITE_P (HelpAndVersion, UsageTest, ::testing::Values (
    UsageCase { { "--help" }, 0, "Usage: arvenstrom-cli COMMAND [OPTION]...", "" },
    UsageCase { { "-h" }, 0, "Exit status:", "" },
    UsageCase { { "--version" }, 0, version, "" },
    UsageCase { { "generate", "--help" }, 0, "Usage: arvenstrom-cli generate [OPTION]...", "" },
    UsageCase { { "generate", "--help" }, 0, "--start=HZ            Start frequency in Hz, 1 to 20000 in steps of 1", "" },
    UsageCase { { "generate", "--help" }, 0, "(default: the current folder)", "" },
    UsageCase { { "deconvolve", "--help" }, 0, "Usage: arvenstrom-cli deconvolve [OPTION]... RECORDING", "" },
    UsageCase { { "deconvolve", "--help" }, 0, "Examples:", "" },
    UsageCase { { "deconvolve", "--version" }, 0, version, "" },
    UsageCase { { "analyse", "--help" }, 0, "Usage: arvenstrom-cli analyse [OPTION]... IMPULSE_RESPONSE", "" },
    UsageCase { { "--help" }, 0, "  analyse      Measure the room acoustics of an impulse response", "" }));

INSTANTIATE_TEST_SUITE_P (BadUsage, UsageTest, ::testing::Values (
    UsageCase { {}, 2, "", "no command given" },
    UsageCase { { "bogus" }, 2, "", "unknown command 'bogus'" },
    UsageCase { { "generate", "--bogus" }, 2, "", "unknown option '--bogus'" },
    UsageCase { { "generate", "--start" }, 2, "", "option '--start' needs a value" },
    UsageCase { { "generate", "--start", "twenty" }, 2, "", "'twenty' is not a number" },
    UsageCase { { "generate", "--start", juce::String (juce::CharPointer_UTF8 ("zw\xc3\xb6lf")) }, 2, "", "'zw\xc3\xb6lf' is not a number" },
    UsageCase { { "generate", "--start", "0" }, 2, "", "option '--start': 0 Hz is outside 1 to 20000 Hz" },
    UsageCase { { "generate", "--end", "200k" }, 2, "", "option '--end': 200000 Hz is outside 100 to 100000 Hz" },
    UsageCase { { "generate", "--time", "61" }, 2, "", "option '--time': 61 s is outside 0.1 to 60 s" },
    UsageCase { { "generate", "--time", "2.35" }, 2, "", "option '--time': 2.35 s is not a multiple of 0.1 s" },
    UsageCase { { "generate", "--fade-in", "3" }, 2, "", "option '--fade-in': 3 s is outside 0 to 2 s" },
    UsageCase { { "generate", "--level", "1" }, 2, "", "option '--level': 1 dBFS is outside -60 to 0 dBFS" },
    UsageCase { { "generate", "--rate", "22050" }, 2, "", "'22050' is not 44100, 48000, 88200, 96000 or 192000" },
    UsageCase { { "generate", "--format", "mp3" }, 2, "", "'mp3' is not pcm16, pcm24 or float32" },
    UsageCase { { "generate", "--name", "" }, 2, "", "option '--name' needs a name" },
    UsageCase { { "generate", "extra" }, 2, "", "unexpected operand 'extra'" },
    UsageCase { { "deconvolve" }, 2, "", "no recording given" },
    UsageCase { { "deconvolve", "a.wav", "--smoothing", "0" }, 2, "", "option '--smoothing': 0 is outside 1 to 48" },
    UsageCase { { "deconvolve", "a.wav", "--harmonics", "2.5" }, 2, "", "'2.5' is not a whole number" },
    UsageCase { { "deconvolve", "a.wav", "--channel", "0" }, 2, "", "option '--channel': channels are counted from 1\n" },
    UsageCase { { "deconvolve", "a.wav", "--pre-roll", "2" }, 2, "", "option '--pre-roll': 2 s is outside 0 to 1 s" },
    UsageCase { { "deconvolve", "a.wav", "--method", "fft" }, 2, "", "'fft' is not division or inverse-filter" },
    UsageCase { { "deconvolve", "a.wav", "--harmonic-files" }, 2, "", "option '--harmonic-files' needs '--output'" },
    UsageCase { { "deconvolve", "a.wav", "--distortion-scale", "percent" }, 2, "", "needs '--plot'" },
    UsageCase { { "deconvolve", "a.wav", "--sweep", "s.wav" }, 2, "", "'--sweep' and '--inverse' go together" },
    UsageCase { { "deconvolve", "a.wav", "--bands", "third" }, 2, "", "option '--bands' needs '--room'" },
    UsageCase { { "analyse" }, 2, "", "no impulse response given" },
    UsageCase { { "analyse", "a.wav", "--channel", "0" }, 2, "", "option '--channel': channels are counted from 1\n" },
    UsageCase { { "analyse", "a.wav", "--plot", "" }, 2, "", "option '--plot' needs a prefix" },
    UsageCase { { "deconvolve", "a.wav", "--sweep", "s.wav", "--inverse", "i.wav", "--level", "-6" }, 2, "",
                "option '--level' does not apply with '--sweep'" },
    UsageCase { { "deconvolve", "a.wav", "--sweep", "s.wav", "--inverse", "i.wav", "--start", "20" }, 2, "",
                "'--start', '--end' and '--time' go together" }));

// Settings that each control takes but that make no valid sweep fail with validate()'s own words.
INSTANTIATE_TEST_SUITE_P (InvalidCombinations, UsageTest, ::testing::Values (
    UsageCase { { "generate", "--start", "1000", "--end", "500" }, 2, "", "End frequency must be greater than start frequency." },
    UsageCase { { "generate", "--end", "30000" }, 2, "", "End frequency must be below Nyquist (24000 Hz)." },
    UsageCase { { "generate", "--time", "0.1", "--fade-in", "0.06", "--fade-out", "0.05" }, 2, "",
                "Fade-in + fade-out cannot exceed sweep time." },
    UsageCase { { "deconvolve", "a.wav", "--end", "96000", "--rate", "192000", "--start", "100000" }, 2, "",
                "outside 1 to 20000 Hz" },
    UsageCase { { "deconvolve", "a.wav", "--end", "30000" }, 2, "", "End frequency must be below Nyquist (24000 Hz)." }));

INSTANTIATE_TEST_SUITE_P (Failures, UsageTest, ::testing::Values (
    UsageCase { { "deconvolve", "missing.wav", "--time", "1" }, 1, "", "missing.wav" },
    UsageCase { { "generate", "--settings", "missing.json" }, 1, "", "missing.json: no such settings file" },
    UsageCase { { "deconvolve", juce::String (juce::CharPointer_UTF8 ("\xc3\xa4.wav")) }, 1, "", "/\xc3\xa4.wav does not exist" }));
} // namespace
