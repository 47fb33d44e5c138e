#include "output/FilePlacement.h"

#include "output/SystemError.h"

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
bool makeFolder (const juce::File& folder)
{
   #if JUCE_WINDOWS
    return _wmkdir (folder.getFullPathName().toWideCharPointer()) == 0;
   #else
    return mkdir (folder.getFullPathName().toRawUTF8(), 0777) == 0;
   #endif
}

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

} // namespace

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

