#include "output/ExportPair.h"

#include "output/SystemError.h"
#include "output/WavWriter.h"

#include <atomic>
#include <cerrno>

#if JUCE_WINDOWS
 #include <direct.h>
 #include <system_error>
 #include <windows.h>
#else
 #include <cstdio>
 #include <fcntl.h>
 #include <sys/stat.h>
 #include <unistd.h>
#endif

namespace
{
constexpr const char* sweepSuffix = "_sweep";
constexpr const char* inverseSuffix = "_inverse";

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

bool avoidsOverwriting (const SweepParameters& params)
{
    return params.avoidOverwrite == 1;
}

/** The smallest number from `from` on under which neither file of the pair exists, so that the
    two files of an export share their number; folders do not count. */
int firstFreePairNumber (const SweepParameters& params, int from)
{
    int number = from;

    while (numberedExportFile (params, sweepSuffix, number).existsAsFile()
           || numberedExportFile (params, inverseSuffix, number).existsAsFile())
        ++number;

    return number;
}

int chosenPairNumber (const SweepParameters& params)
{
    return avoidsOverwriting (params) ? firstFreePairNumber (params, 0) : 0;
}

juce::Result failureAt (const juce::File& file, const juce::String& reason)
{
    return juce::Result::fail (file.getFullPathName() + ": " + reason);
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

bool makeFolder (const juce::File& folder)
{
   #if JUCE_WINDOWS
    return _wmkdir (folder.getFullPathName().toWideCharPointer()) == 0;
   #else
    return mkdir (folder.getFullPathName().toRawUTF8(), 0777) == 0;
   #endif
}

/** Creates folder and its missing parents, failing with the system's reason for the step that
    failed: File::createDirectory would call a file in the way of a parent "File exists" rather
    than "Not a directory". A file under the folder's own name is left to the write, which then
    fails with "Not a directory". */
juce::Result createMissingFolders (const juce::File& folder)
{
    if (folder.exists())
        return juce::Result::ok();

    const auto parent = folder.getParentDirectory();

    // A root has itself as parent; one that does not exist (a missing drive) ends the climb.
    if (parent != folder)
        if (const auto parentMade = createMissingFolders (parent); parentMade.failed())
            return parentMade;

    // EEXIST: a concurrent export made it meanwhile.
    if (makeFolder (folder) || errno == EEXIST)
        return juce::Result::ok();

    return juce::Result::fail (systemError::describe (errno));
}

//==============================================================================
/** How a move into a final name ended. A name found taken is a failure that the caller may
    step past by trying another number. */
struct MoveOutcome
{
    juce::Result result = juce::Result::ok(); // on failure: the target's path and the reason
    bool nameTaken = false;
};

#if JUCE_WINDOWS
MoveOutcome lastMoveFailure (const juce::File& target)
{
    const auto error = GetLastError();
    return { failureAt (target, std::system_category().message (static_cast<int> (error))),
             error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS };
}
#else
MoveOutcome moveFailure (const juce::File& target, int errorNumber)
{
    return { failureAt (target, systemError::describe (errorNumber)), errorNumber == EEXIST };
}

/** Where neither a no-replace rename nor a hard link exists, creating the final name
    exclusively reserves it just as atomically; a plain rename then replaces nothing but that
    empty placeholder. */
MoveOutcome moveOverPlaceholder (const juce::File& source, const juce::File& target)
{
    const auto* to = target.getFullPathName().toRawUTF8();
    const int placeholder = open (to, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);

    if (placeholder < 0)
        return moveFailure (target, errno);

    close (placeholder);

    if (std::rename (source.getFullPathName().toRawUTF8(), to) == 0)
        return {};

    const int error = errno;
    target.deleteFile();
    return moveFailure (target, error);
}
#endif

/** Renames in one step that never replaces an existing entry, so the move itself reserves
    the name: of two exports that chose the same name, the second one learns here that the
    name has been taken since it looked. */
MoveOutcome moveWithoutReplacing (const juce::File& source, const juce::File& target)
{
   #if JUCE_WINDOWS
    if (MoveFileExW (source.getFullPathName().toWideCharPointer(), target.getFullPathName().toWideCharPointer(), 0))
        return {};

    return lastMoveFailure (target);
   #else
    const auto* from = source.getFullPathName().toRawUTF8();
    const auto* to = target.getFullPathName().toRawUTF8();

    #if JUCE_LINUX
    if (renameat2 (AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0)
        return {};

    // File systems without a no-replace rename (NFS, for one) still refuse to link a name
    // that exists, which is just as atomic.
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
        return moveFailure (target, errno);
    #endif

    if (link (from, to) == 0)
    {
        source.deleteFile();
        return {};
    }

    // FUSE mounts, FAT and exFAT, shared folders of virtual machines and some SMB mounts have
    // no hard links either.
    if (errno != EPERM && errno != ENOSYS && errno != EOPNOTSUPP)
        return moveFailure (target, errno);

    return moveOverPlaceholder (source, target);
   #endif
}

/** Moves in one step over whatever has the target's name. Its failures never read as a taken
    name, since replacing is the point. */
MoveOutcome moveReplacing (const juce::File& source, const juce::File& target)
{
   #if JUCE_WINDOWS
    if (MoveFileExW (source.getFullPathName().toWideCharPointer(), target.getFullPathName().toWideCharPointer(),
                     MOVEFILE_REPLACE_EXISTING))
        return {};

    return { lastMoveFailure (target).result };
   #else
    if (std::rename (source.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) == 0)
        return {};

    return { failureAt (target, systemError::describe (errno)) };
   #endif
}

//==============================================================================
/** Writes the two files of one export under one number. Each file is written completely under
    a temporary name beside its final one and only then moved into place, so a failed write or
    a process that dies mid-write never leaves a broken file under a final name. When a name
    turns out to have been taken by someone else meanwhile, the pair moves on to the next
    number where both names are free, taking along the sweep already in place. */
class PairExport
{
public:
    explicit PairExport (const SweepParameters& p) : params (p), number (chosenPairNumber (p)) {}

    juce::File fileFor (const juce::String& suffix) const { return numberedExportFile (params, suffix, number); }

    /** Creates the output folder when it is missing, then writes the sweep. */
    juce::Result writeSweep (const juce::AudioBuffer<float>& sweep)
    {
        const auto target = fileFor (sweepSuffix);
        const auto folderMade = createMissingFolders (target.getParentDirectory());

        return folderMade.failed() ? failureAt (target, folderMade.getErrorMessage())
                                   : writeThenPlace (sweep, target, &PairExport::placeSweep);
    }

    juce::Result writeInverse (const juce::AudioBuffer<float>& inverse)
    {
        return writeThenPlace (inverse, fileFor (inverseSuffix), &PairExport::placeInverse);
    }

private:
    using Placement = juce::Result (PairExport::*) (const juce::File&);

    juce::Result writeThenPlace (const juce::AudioBuffer<float>& buffer, const juce::File& target, Placement place)
    {
        const juce::TemporaryFile temporary (target, temporaryFileIn (target.getParentDirectory()));
        const auto written = writeWavFile (temporary.getFile(), buffer, params.sampleRate, static_cast<int> (params.bitDepth));

        return written.failed() ? failureAt (target, written.getErrorMessage())
                                : (this->*place) (temporary.getFile());
    }

    MoveOutcome moveIntoPlace (const juce::File& source, const juce::String& suffix) const
    {
        return avoidsOverwriting (params) ? moveWithoutReplacing (source, fileFor (suffix))
                                          : moveReplacing (source, fileFor (suffix));
    }

    juce::Result placeSweep (const juce::File& source)
    {
        for (;; number = firstFreePairNumber (params, number + 1))
            if (const auto outcome = moveIntoPlace (source, sweepSuffix); ! outcome.nameTaken)
                return outcome.result;
    }

    juce::Result placeInverse (const juce::File& source)
    {
        for (;;)
        {
            if (const auto outcome = moveIntoPlace (source, inverseSuffix); ! outcome.nameTaken)
                return outcome.result;

            // The sweep, already in place, moves on too, so that the pair keeps one number.
            const auto placedSweep = fileFor (sweepSuffix);
            number = firstFreePairNumber (params, number + 1);

            if (const auto sweepMoved = placeSweep (placedSweep); sweepMoved.failed())
                return sweepMoved;
        }
    }

    const SweepParameters& params;
    int number;
};

ExportResult failedExport (const juce::String& what, const juce::Result& why)
{
    ExportResult result;
    result.errorMessage = "Failed to write " + what + " WAV: " + why.getErrorMessage();
    return result;
}
} // namespace

juce::File makeExportFile (const SweepParameters& params, const juce::String& suffix)
{
    return numberedExportFile (params, suffix, chosenPairNumber (params));
}

ExportResult exportSweepPair (const SweepParameters& params,
                              const juce::AudioBuffer<float>& sweep,
                              const juce::AudioBuffer<float>& inverse)
{
    PairExport pair (params);

    if (const auto written = pair.writeSweep (sweep); written.failed())
        return failedExport ("sweep", written);

    if (const auto written = pair.writeInverse (inverse); written.failed())
        return failedExport ("inverse", written);

    ExportResult result;
    result.success = true;
    result.sweepFile = pair.fileFor (sweepSuffix);
    result.inverseFile = pair.fileFor (inverseSuffix);
    return result;
}
