#include "output/ExportPair.h"

#include "output/WavWriter.h"

#include <atomic>

#if JUCE_WINDOWS
 #include <windows.h>
#else
 #include <cerrno>
 #include <cstdio>
 #include <fcntl.h>
 #include <unistd.h>
#endif

namespace
{
juce::File exportFolder (const SweepParameters& params)
{
    if (params.outputFolderPath.isNotEmpty())
        return juce::File (params.outputFolderPath);

    return juce::File::getSpecialLocation (juce::File::userDesktopDirectory);
}

/** Number 0 is the plain name; 1, 2, ... go between the suffix and ".wav". */
juce::File numberedExportFile (const SweepParameters& params, const juce::String& suffix, int number)
{
    const auto numbering = number > 0 ? "_" + juce::String (number) : juce::String();
    return exportFolder (params).getChildFile (params.outputName + suffix + numbering + ".wav");
}

/** The smallest number from `from` on whose name no file has; folders do not count. */
int firstFreeNumber (const SweepParameters& params, const juce::String& suffix, int from)
{
    int number = from;

    while (numberedExportFile (params, suffix, number).existsAsFile())
        ++number;

    return number;
}

int chosenNumber (const SweepParameters& params, const juce::String& suffix)
{
    return params.avoidOverwrite == 1 ? firstFreeNumber (params, suffix, 0) : 0;
}

/** A new name in folder that no other export, in this process or another, uses at the same
    time: a counter keeps threads apart and a random token processes. Hidden, so that the file
    left by a process that died mid-write stays out of the user's way. */
juce::File temporaryFileIn (const juce::File& folder)
{
    static const auto processToken = juce::String::toHexString (juce::Random().nextInt64());
    static std::atomic<juce::uint32> counter { 0 };

    return folder.getChildFile (".arvenstrom-" + processToken + "-" + juce::String (++counter) + ".tmp");
}

enum class MoveOutcome
{
    moved,
    nameTaken,
    failed
};

/** Renames in one step that never replaces an existing entry, so the move itself reserves
    the name: of two exports that chose the same name, the second one learns here that the
    name has been taken since it looked. */
MoveOutcome moveWithoutReplacing (const juce::File& source, const juce::File& target)
{
   #if JUCE_WINDOWS
    if (MoveFileExW (source.getFullPathName().toWideCharPointer(), target.getFullPathName().toWideCharPointer(), 0))
        return MoveOutcome::moved;

    const auto error = GetLastError();
    return error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS ? MoveOutcome::nameTaken
                                                                       : MoveOutcome::failed;
   #else
    const auto* from = source.getFullPathName().toRawUTF8();
    const auto* to = target.getFullPathName().toRawUTF8();

    #if JUCE_LINUX
    if (renameat2 (AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0)
        return MoveOutcome::moved;

    // File systems without a no-replace rename (NFS, for one) still refuse to link a name
    // that exists, which is just as atomic.
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
        return errno == EEXIST ? MoveOutcome::nameTaken : MoveOutcome::failed;
    #endif

    if (link (from, to) != 0)
        return errno == EEXIST ? MoveOutcome::nameTaken : MoveOutcome::failed;

    source.deleteFile();
    return MoveOutcome::moved;
   #endif
}

struct WriteOutcome
{
    bool written = false;
    juce::File file; // the name taken, or the one that failed
};

/** Writes a complete WAV file into a temporary file beside its final name and only then moves
    it into place, so a failed write or a process that dies mid-write never leaves a broken
    file under a final name. A name taken meanwhile by someone else moves the file on to the
    next free number. */
WriteOutcome writeUnderFreeName (const SweepParameters& params, const juce::String& suffix, int number,
                                 const juce::AudioBuffer<float>& buffer)
{
    WriteOutcome outcome { false, numberedExportFile (params, suffix, number) };
    const juce::TemporaryFile temporary (outcome.file, temporaryFileIn (outcome.file.getParentDirectory()));

    if (! writeWavFile (temporary.getFile(), buffer, params.sampleRate, static_cast<int> (params.bitDepth)))
        return outcome;

    if (params.avoidOverwrite != 1)
    {
        outcome.written = temporary.overwriteTargetFileWithTemporary();
        return outcome;
    }

    for (;;)
    {
        switch (moveWithoutReplacing (temporary.getFile(), outcome.file))
        {
            case MoveOutcome::moved:
                outcome.written = true;
                return outcome;

            case MoveOutcome::failed:
                return outcome;

            case MoveOutcome::nameTaken:
                number = firstFreeNumber (params, suffix, number + 1);
                outcome.file = numberedExportFile (params, suffix, number);
                break;
        }
    }
}
} // namespace

juce::File makeExportFile (const SweepParameters& params, const juce::String& suffix)
{
    return numberedExportFile (params, suffix, chosenNumber (params, suffix));
}

ExportResult exportSweepPair (const SweepParameters& params,
                              const juce::AudioBuffer<float>& sweep,
                              const juce::AudioBuffer<float>& inverse)
{
    ExportResult result;
    const int sweepNumber = chosenNumber (params, "_sweep");
    const int inverseNumber = chosenNumber (params, "_inverse");

    const auto folder = numberedExportFile (params, "_sweep", sweepNumber).getParentDirectory();

    if (! folder.exists())
        folder.createDirectory();

    const auto sweepOutcome = writeUnderFreeName (params, "_sweep", sweepNumber, sweep);

    if (! sweepOutcome.written)
    {
        result.errorMessage = "Failed to write sweep WAV: " + sweepOutcome.file.getFullPathName();
        return result;
    }

    const auto inverseOutcome = writeUnderFreeName (params, "_inverse", inverseNumber, inverse);

    if (! inverseOutcome.written)
    {
        result.errorMessage = "Failed to write inverse WAV: " + inverseOutcome.file.getFullPathName();
        return result;
    }

    result.success = true;
    result.sweepFile = sweepOutcome.file;
    result.inverseFile = inverseOutcome.file;
    return result;
}
