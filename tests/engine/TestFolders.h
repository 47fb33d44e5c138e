#pragma once

// Folders for file-writing tests: a private scratch folder, and small tmpfs mounts that stand
// in for a full disk or a read-only folder. Tests run as root, whom permission bits do not
// stop, so only a read-only mount makes a folder truly unwritable.

#include <juce_core/juce_core.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include <sys/mount.h>

/** The names of the files and folders in folder, sorted; hidden ones included. */
inline juce::StringArray namesIn (const juce::File& folder)
{
    juce::StringArray names;
    for (const auto& entry : folder.findChildFiles (juce::File::findFilesAndDirectories, false))
        names.add (entry.getFileName());

    names.sort (false);
    return names;
}

/** The names of files, in their order. */
inline juce::StringArray fileNamesOf (const juce::Array<juce::File>& files)
{
    juce::StringArray names;
    for (const auto& file : files)
        names.add (file.getFileName());

    return names;
}

/** A new, empty folder of its own under the temporary folder, deleted with everything in it. */
class ScratchFolder final
{
public:
    ScratchFolder()
    {
        auto pattern = juce::File::getSpecialLocation (juce::File::tempDirectory)
                           .getChildFile ("arvenstrom-test-XXXXXX")
                           .getFullPathName()
                           .toStdString();

        if (mkdtemp (pattern.data()) != nullptr)
            folder = juce::File (pattern);
    }

    ~ScratchFolder() { folder.deleteRecursively(); }

    const juce::File& get() const { return folder; }

    juce::File operator/ (const juce::String& relativePath) const { return folder.getChildFile (relativePath); }

private:
    juce::File folder;

    JUCE_DECLARE_NON_COPYABLE (ScratchFolder)
};

/** A tmpfs mounted on a new folder for the object's lifetime: small for a full disk, or
    read-only. Where mounting is not allowed, isMounted() is false and whyNot() says why. */
class ScopedTmpfs final
{
public:
    static constexpr unsigned long readOnly = MS_RDONLY;

    ScopedTmpfs (const juce::File& mountPointToCreate, size_t sizeBytes, unsigned long flags = 0)
        : mountPoint (mountPointToCreate)
    {
        mountPoint.createDirectory();
        const auto options = "size=" + std::to_string (sizeBytes);

        if (::mount ("tmpfs", mountPoint.getFullPathName().toRawUTF8(), "tmpfs", flags, options.c_str()) == 0)
            mounted = true;
        else
            error = std::strerror (errno);
    }

    ~ScopedTmpfs()
    {
        if (mounted)
            ::umount2 (mountPoint.getFullPathName().toRawUTF8(), MNT_DETACH);
    }

    bool isMounted() const { return mounted; }

    std::string whyNot() const
    {
        return "cannot mount a tmpfs on " + mountPoint.getFullPathName().toStdString() + " (" + error
             + "); this test needs root with the right to mount";
    }

    const juce::File& folder() const { return mountPoint; }

private:
    juce::File mountPoint;
    bool mounted = false;
    std::string error;

    JUCE_DECLARE_NON_COPYABLE (ScopedTmpfs)
};
