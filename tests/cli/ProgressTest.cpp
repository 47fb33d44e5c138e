#include "CliRunner.h"
#include "TestFolders.h"

#include "cli/Console.h"
#include "cli/Progress.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

#include <fcntl.h>
#include <pty.h>
#include <unistd.h>

namespace
{
/** A pseudo-terminal, or a plain file, standing in for this process's standard error while
    the object lives. */
class RedirectedStandardError
{
public:
    explicit RedirectedStandardError (bool toTerminal)
    {
        if (toTerminal)
        {
            openpty (&reader, &writer, nullptr, nullptr, nullptr);
        }
        else
        {
            file = std::tmpfile();
            writer = fileno (file);
        }

        std::fflush (stderr);
        saved = dup (STDERR_FILENO);
        dup2 (writer, STDERR_FILENO);
    }

    ~RedirectedStandardError()
    {
        restore();

        if (file != nullptr)
            std::fclose (file);
        else
            close (writer);

        if (reader >= 0)
            close (reader);
    }

    /** Everything written to the terminal so far; standard error is back in place after it. */
    std::string terminalText()
    {
        restore();
        fcntl (reader, F_SETFL, O_NONBLOCK);

        std::string text;
        char buffer[4096];

        for (ssize_t n; (n = read (reader, buffer, sizeof (buffer))) > 0;)
            text.append (buffer, (size_t) n);

        return text;
    }

private:
    void restore()
    {
        if (saved < 0)
            return;

        std::fflush (stderr);
        dup2 (saved, STDERR_FILENO);
        close (saved);
        saved = -1;
    }

    std::FILE* file = nullptr;
    int reader = -1, writer = -1, saved = -1;
};

TEST (ProgressBar, AppearsAfterASecondAndIsErasedAtTheEnd)
{
    RedirectedStandardError terminal (true);

    {
        ProgressBar bar ("Working", true);
        bar.setProgress (0.5);
        juce::Thread::sleep (1500);
    }

    const auto text = terminal.terminalText();
    EXPECT_NE (text.find ("\rWorking      [###############...............]  50%"), std::string::npos) << text;
    EXPECT_EQ (text.substr (text.size() - 2), " \r") << "the bar erases its line";
}

TEST (ProgressBar, StaysHiddenForWorkUnderASecond)
{
    RedirectedStandardError terminal (true);

    {
        ProgressBar bar ("Working", true);
        juce::Thread::sleep (300);
    }

    EXPECT_EQ (terminal.terminalText(), "");
}

TEST (ProgressBar, DrawsNothingWhenDisabled)
{
    RedirectedStandardError terminal (true);

    {
        ProgressBar bar ("Working", false);
        juce::Thread::sleep (1300);
    }

    EXPECT_EQ (terminal.terminalText(), "");
}

struct ConsoleCase
{
    bool terminal;
    bool quiet;
    bool expected;
};

class ConsoleProgressTest : public ::testing::TestWithParam<ConsoleCase> {};

TEST_P (ConsoleProgressTest, WantsABarOnlyOnATerminalAndNotWhenQuiet)
{
    const auto& c = GetParam();
    RedirectedStandardError errors (c.terminal);
    const Console console ("test", c.quiet, false);

    EXPECT_EQ (console.wantsProgress(), c.expected);
}

INSTANTIATE_TEST_SUITE_P (StandardErrors, ConsoleProgressTest, ::testing::Values (
    ConsoleCase { true, false, true }, ConsoleCase { true, true, false }, ConsoleCase { false, false, false }));

//==============================================================================
// A deconvolution that takes about a second or more: whatever its length, no bar may show.
// The address-sanitized program takes a few times longer, so a shorter sweep lasts as long there.
TEST (ProgressOfTheProgram, IsNotWrittenWhenStandardErrorIsNoTerminal)
{
    const ScratchFolder folder;
    const juce::StringArray longSweep { "--time", isAddressSanitized() ? "8" : "20", "--post", "1", "--rate", "192000" };

    juce::StringArray generate { "generate", "--format", "float32", "-n", "long" };
    generate.addArray (longSweep);
    ASSERT_EQ (runCli (generate, folder.get()).exitStatus, 0);

    juce::StringArray deconvolve { "deconvolve", "long_sweep.wav" };
    deconvolve.addArray (longSweep);

    const auto toFile = runCli (deconvolve, folder.get());
    ASSERT_EQ (toFile.exitStatus, 0);
    EXPECT_EQ (toFile.errors, "");
    EXPECT_NE (toFile.output.find ("Latency:"), std::string::npos);

    deconvolve.add ("--quiet");
    const auto quietOnTerminal = runCliWithTerminalErrors (deconvolve, folder.get());
    ASSERT_EQ (quietOnTerminal.exitStatus, 0);
    EXPECT_EQ (quietOnTerminal.errors, "");
}
} // namespace
