// Times deconvolve with eight recordings of a 10 s sweep at 48 kHz given at once (one
// recording per core) against the same eight deconvolved one after another, each by a run of
// its own, with the same outputs: response, report and plots. The batch makes the sweep once
// and keeps every core busy with the stages that run on one (reading, measuring, drawing,
// writing); the target is at most 0.6 times the time of the runs one after another.
#include <juce_core/juce_core.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace
{
constexpr int numRecordings = 8;

juce::File program()
{
    return juce::File::getSpecialLocation (juce::File::currentExecutableFile).getParentDirectory().getChildFile (ARVENSTROM_CLI_FROM_BENCHMARK);
}

/** Runs the program with the arguments in folder, its messages discarded; false when it failed. */
bool runProgram (const juce::StringArray& arguments, const juce::File& folder)
{
    juce::String command = "cd " + folder.getFullPathName().quoted ('\'') + " && " + program().getFullPathName().quoted ('\'');

    for (const auto& argument : arguments)
        command << " " << argument.quoted ('\'');

    return std::system ((command + " > /dev/null 2>&1").toRawUTF8()) == 0;
}

template <typename Fn>
double secondsOf (Fn&& fn)
{
    const auto start = std::chrono::steady_clock::now();
    fn();
    return std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
}

juce::String recordingName (int i)
{
    return "rec" + juce::String (i + 1);
}
} // namespace

int main()
{
    const auto folder = juce::File::createTempFile ("deconvolve-batch-benchmark");
    folder.createDirectory();

    if (! runProgram ({ "generate", "--time", "10", "--rate", "48000", "--format", "float32", "--name", "s", "--save-settings", "s.json" }, folder))
    {
        std::fprintf (stderr, "generate failed\n");
        return 1;
    }

    juce::StringArray batch { "deconvolve" };

    for (int i = 0; i < numRecordings; ++i)
    {
        folder.getChildFile ("s_sweep.wav").copyFileTo (folder.getChildFile (recordingName (i) + ".wav"));
        batch.add (recordingName (i) + ".wav");
    }

    batch.addArray ({ "--settings", "s.json", "-o", "batch" });
    bool failed = false;

    const auto oneByOne = secondsOf ([&]
    {
        folder.getChildFile ("single").createDirectory();

        for (int i = 0; i < numRecordings; ++i)
        {
            const auto name = recordingName (i);
            failed |= ! runProgram ({ "deconvolve", name + ".wav", "--settings", "s.json", "-o", "single/" + name + "_ir.wav",
                                      "--report", "single/" + name + "_report.json", "--plot", "single/" + name },
                                    folder);
        }
    });

    const auto together = secondsOf ([&] { failed |= ! runProgram (batch, folder); });

    const auto sameOutputs = folder.getChildFile ("single").getNumberOfChildFiles (juce::File::findFiles)
                          == folder.getChildFile ("batch").getNumberOfChildFiles (juce::File::findFiles);
    folder.deleteRecursively();

    if (failed || ! sameOutputs)
    {
        std::fprintf (stderr, "a deconvolution failed, or the two ways wrote different files\n");
        return 1;
    }

    std::printf ("%d recordings of a 10 s sweep at 48 kHz, %u cores\n", numRecordings, std::thread::hardware_concurrency());
    std::printf ("  one run after another: %.2f s\n", oneByOne);
    std::printf ("  one batch:             %.2f s\n", together);
    std::printf ("  ratio:                 %.2f (target: at most 0.60)\n", together / oneByOne);
    return 0;
}
