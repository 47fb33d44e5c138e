// The peak memory of deconvolve averaging batches of 8, 32 and 128 recordings of a short sweep
// (--average power and vector): the average is accumulated as the responses come, so the peak
// should stay at that of the jobs running at once, whatever the number of recordings. Each run's
// peak resident set is the system's account of that process alone (wait4).
#include <juce_core/juce_core.h>

#include <cstdio>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace
{
constexpr int recordingCounts[] = { 8, 32, 128 };

juce::File program()
{
    return juce::File::getSpecialLocation (juce::File::currentExecutableFile).getParentDirectory().getChildFile (ARVENSTROM_CLI_FROM_BENCHMARK);
}

struct Run
{
    bool succeeded = false;
    long peakKib = 0;
};

/** Runs the program with the arguments in folder, its messages discarded. */
Run runProgram (const juce::StringArray& arguments, const juce::File& folder)
{
    std::vector<std::string> strings { program().getFullPathName().toStdString() };
    for (const auto& argument : arguments)
        strings.push_back (argument.toStdString());

    std::vector<char*> argv;
    for (auto& s : strings)
        argv.push_back (s.data());

    argv.push_back (nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_addopen (&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen (&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);

    const auto previous = juce::File::getCurrentWorkingDirectory();
    folder.setAsCurrentWorkingDirectory();
    pid_t pid = 0;
    const auto spawned = posix_spawn (&pid, argv.front(), &actions, nullptr, argv.data(), environ) == 0;
    previous.setAsCurrentWorkingDirectory();
    posix_spawn_file_actions_destroy (&actions);

    if (! spawned)
        return {};

    int status = 0;
    rusage usage {};
    wait4 (pid, &status, 0, &usage);
    return { WIFEXITED (status) && WEXITSTATUS (status) == 0, usage.ru_maxrss };
}
} // namespace

int main()
{
    const auto folder = juce::File::createTempFile ("average-memory-benchmark");
    folder.createDirectory();

    if (! runProgram ({ "generate", "--time", "1", "--post", "0.5", "--rate", "48000", "--format", "float32", "--name", "s", "--save-settings", "s.json" },
                      folder).succeeded)
    {
        std::fprintf (stderr, "generate failed\n");
        return 1;
    }

    std::printf ("Peak resident memory of deconvolve --average over recordings of a 1 s sweep at 48 kHz (%d cores):\n",
                 juce::SystemStats::getNumCpus());
    std::printf ("  recordings      power     vector\n");

    for (const auto count : recordingCounts)
    {
        juce::StringArray recordings;

        for (int i = 0; i < count; ++i)
        {
            const auto name = "rec" + juce::String (i + 1) + ".wav";
            folder.getChildFile ("s_sweep.wav").copyFileTo (folder.getChildFile (name));
            recordings.add (name);
        }

        std::printf ("  %10d", count);

        for (const auto* averaging : { "power", "vector" })
        {
            auto arguments = juce::StringArray { "deconvolve" };
            arguments.addArray (recordings);
            arguments.addArray ({ "--settings", "s.json", "--average", averaging });
            const auto run = runProgram (arguments, folder);

            if (! run.succeeded)
            {
                std::fprintf (stderr, "\ndeconvolve --average %s of %d recordings failed\n", averaging, count);
                folder.deleteRecursively();
                return 1;
            }

            std::printf ("  %6.1f MiB", (double) run.peakKib / 1024.0);
        }

        std::printf ("\n");
    }

    folder.deleteRecursively();
    std::printf ("(target: no growth with the number of recordings)\n");
    return 0;
}
