#include "CliRunner.h"

#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

extern char** environ;

namespace
{
/** Both streams of a run, in files of a folder of their own. */
class OutputFolder
{
public:
    OutputFolder() : folder (juce::File::createTempFile ("cli-output")) { folder.createDirectory(); }
    ~OutputFolder() { folder.deleteRecursively(); }

    juce::File file (const char* name) const { return folder.getChildFile (name); }

private:
    juce::File folder;
};

/** posix_spawn's file actions, released with the object. */
struct FileActions
{
    FileActions() { posix_spawn_file_actions_init (&actions); }
    ~FileActions() { posix_spawn_file_actions_destroy (&actions); }

    posix_spawn_file_actions_t actions;
};

/** The environment of this process with the options' variables, and ASAN_OPTIONS extended by
    extraAsanOptions. */
std::vector<std::string> environmentWith (const RunOptions& options, const std::string& extraAsanOptions)
{
    std::vector<std::string> variables;

    for (const auto& variable : options.environment)
        variables.push_back (variable.toStdString());

    std::string asanOptions = extraAsanOptions;

    for (auto** variable = environ; *variable != nullptr; ++variable)
    {
        const std::string text (*variable);

        if (text.rfind ("ASAN_OPTIONS=", 0) == 0)
            asanOptions = text.substr (13) + (asanOptions.empty() ? "" : ":" + asanOptions);
        else
            variables.push_back (text);
    }

    if (! asanOptions.empty())
        variables.push_back ("ASAN_OPTIONS=" + asanOptions);

    return variables;
}

std::vector<char*> pointersTo (std::vector<std::string>& words)
{
    std::vector<char*> pointers;
    for (auto& word : words)
        pointers.push_back (word.data());

    pointers.push_back (nullptr);
    return pointers;
}

/** Waits for the child, killing it once past the limit; the child's own resource use goes
    into run. */
void waitFor (pid_t pid, int seconds, CliRun& run)
{
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::seconds (seconds);
    int status = 0;
    rusage usage {};

    while (wait4 (pid, &status, seconds > 0 ? WNOHANG : 0, &usage) == 0)
    {
        if (Clock::now() > deadline)
        {
            run.timedOut = true;
            kill (pid, SIGKILL);
            wait4 (pid, &status, 0, &usage);
            break;
        }

        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }

    run.exitStatus = WIFEXITED (status) ? WEXITSTATUS (status) : -1;
    run.peakMemoryKib = usage.ru_maxrss;
}

/** The program built beside the tests, found from where this test program lies. */
juce::File besideThisProgram (const char* relativePath)
{
    return juce::File::getSpecialLocation (juce::File::currentExecutableFile).getParentDirectory().getChildFile (relativePath);
}

/** A shell that limits the address space of the program it then becomes. */
std::vector<std::string> memoryLimitedLauncher (int kilobytes)
{
    if (kilobytes <= 0)
        return {};

    return { "/bin/sh", "-c", "ulimit -v " + std::to_string (kilobytes) + " && exec \"$0\" \"$@\"" };
}

void spawnAndWait (const juce::StringArray& arguments, FileActions& fileActions, const RunOptions& options, CliRun& run)
{
    auto words = memoryLimitedLauncher (options.addressSpaceLimitKib);
    words.push_back (besideThisProgram (ARVENSTROM_CLI_FROM_TESTS).getFullPathName().toStdString());
    for (const auto& argument : arguments)
        words.push_back (argument.toStdString());

    auto environment = environmentWith (options, isAddressSanitized() && options.largestAllocationMib > 0
                                                     ? "max_allocation_size_mb=" + std::to_string (options.largestAllocationMib)
                                                     : std::string());
    auto argv = pointersTo (words);
    auto envp = pointersTo (environment);
    pid_t pid = 0;

    if (posix_spawn (&pid, argv[0], &fileActions.actions, nullptr, argv.data(), envp.data()) != 0)
        return;

    if (options.whileRunning)
        options.whileRunning ((int) pid);

    waitFor (pid, options.seconds, run);
}

void startIn (FileActions& fileActions, const juce::File& folder, const juce::String& outputFile)
{
    posix_spawn_file_actions_addchdir_np (&fileActions.actions, folder.getFullPathName().toRawUTF8());
    posix_spawn_file_actions_addopen (&fileActions.actions, STDOUT_FILENO, outputFile.toRawUTF8(),
                                      O_WRONLY | O_CREAT | O_TRUNC, 0644);
}

std::string readAll (int fd)
{
    std::string text;
    char buffer[4096];

    for (ssize_t n; (n = read (fd, buffer, sizeof (buffer))) > 0;)
        text.append (buffer, (size_t) n);

    return text;
}
} // namespace

bool hasEnded (int processId)
{
    siginfo_t info {};
    return waitid (P_PID, (id_t) processId, &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid != 0;
}

bool isAddressSanitized()
{
   #if defined(__SANITIZE_ADDRESS__)
    return true;
   #elif defined(__has_feature)
    #if __has_feature(address_sanitizer)
    return true;
    #else
    return false;
    #endif
   #else
    return false;
   #endif
}

CliRun runCli (const juce::StringArray& arguments, const juce::File& folder, const RunOptions& options)
{
    const OutputFolder streams;
    FileActions fileActions;
    startIn (fileActions, folder, options.standardOutput.isNotEmpty() ? options.standardOutput : streams.file ("out").getFullPathName());
    posix_spawn_file_actions_addopen (&fileActions.actions, STDERR_FILENO, streams.file ("err").getFullPathName().toRawUTF8(),
                                      O_WRONLY | O_CREAT | O_TRUNC, 0644);

    CliRun run;
    spawnAndWait (arguments, fileActions, options, run);
    run.output = streams.file ("out").loadFileAsString().toStdString();
    run.errors = streams.file ("err").loadFileAsString().toStdString();
    return run;
}

CliRun runCliWithTerminalErrors (const juce::StringArray& arguments, const juce::File& folder)
{
    int terminal = -1, device = -1;

    if (openpty (&terminal, &device, nullptr, nullptr, nullptr) != 0)
        return {};

    const OutputFolder streams;
    FileActions fileActions;
    startIn (fileActions, folder, streams.file ("out").getFullPathName());
    posix_spawn_file_actions_adddup2 (&fileActions.actions, device, STDERR_FILENO);

    CliRun run;
    spawnAndWait (arguments, fileActions, {}, run);
    close (device);

    // Everything the program wrote waits in the terminal's buffer; reading past it ends with EIO.
    run.errors = readAll (terminal);
    close (terminal);
    run.output = streams.file ("out").loadFileAsString().toStdString();
    return run;
}

