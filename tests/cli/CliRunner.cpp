#include "CliRunner.h"

#include <fcntl.h>
#include <pty.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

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

int spawnAndWait (const juce::StringArray& arguments, FileActions& fileActions, const std::vector<std::string>& launcher = {})
{
    auto words = launcher;
    words.push_back (ARVENSTROM_CLI_PATH);

    for (const auto& argument : arguments)
        words.push_back (argument.toStdString());

    std::vector<char*> argv;
    for (auto& word : words)
        argv.push_back (word.data());
    argv.push_back (nullptr);

    pid_t pid = 0;

    if (posix_spawn (&pid, argv[0], &fileActions.actions, nullptr, argv.data(), environ) != 0)
        return -1;

    int status = 0;
    waitpid (pid, &status, 0);
    return WIFEXITED (status) ? WEXITSTATUS (status) : -1;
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

namespace
{
CliRun runWithOutputInto (const juce::StringArray& arguments, const juce::File& folder, const juce::String& outputPath,
                          const std::vector<std::string>& launcher)
{
    const OutputFolder streams;
    FileActions fileActions;
    startIn (fileActions, folder, outputPath.isNotEmpty() ? outputPath : streams.file ("out").getFullPathName());
    posix_spawn_file_actions_addopen (&fileActions.actions, STDERR_FILENO, streams.file ("err").getFullPathName().toRawUTF8(),
                                      O_WRONLY | O_CREAT | O_TRUNC, 0644);

    CliRun run;
    run.exitStatus = spawnAndWait (arguments, fileActions, launcher);
    run.output = streams.file ("out").loadFileAsString().toStdString();
    run.errors = streams.file ("err").loadFileAsString().toStdString();
    return run;
}
} // namespace

CliRun runCli (const juce::StringArray& arguments, const juce::File& folder)
{
    return runWithOutputInto (arguments, folder, {}, {});
}

CliRun runCliWithOutputInto (const juce::StringArray& arguments, const juce::File& folder, const juce::String& outputPath)
{
    return runWithOutputInto (arguments, folder, outputPath, {});
}

CliRun runCliWithMemoryLimit (const juce::StringArray& arguments, const juce::File& folder, int kilobytes)
{
    // The shell sets the limit for the program it then becomes.
    return runWithOutputInto (arguments, folder, {},
                              { "/bin/sh", "-c", "ulimit -v " + std::to_string (kilobytes) + " && exec \"$0\" \"$@\"" });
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
    run.exitStatus = spawnAndWait (arguments, fileActions);
    close (device);

    // Everything the program wrote waits in the terminal's buffer; reading past it ends with EIO.
    run.errors = readAll (terminal);
    close (terminal);
    run.output = streams.file ("out").loadFileAsString().toStdString();
    return run;
}

