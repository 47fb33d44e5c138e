// Linked into export_fallback_tests only: makes every folder behave like one on a file system
// with neither a no-replace rename nor hard links (FUSE mounts, FAT and exFAT, shared folders of
// virtual machines), so that the export tests run through the export's last way of moving a
// finished file into place. A program's own definitions of these functions take precedence
// over the C library's, for the engine library linked into it as well; unlike a preloaded
// library, this needs no care about where the sanitizers' runtimes go.

#include "TestFolders.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

extern "C"
{
int renameat2 (int oldFolder, const char* oldPath, int newFolder, const char* newPath, unsigned int flags) noexcept
{
    if (flags != 0)
    {
        errno = EINVAL;
        return -1;
    }

    using Rename = int (*) (int, const char*, int, const char*, unsigned int);
    static const auto systemRename = reinterpret_cast<Rename> (dlsym (RTLD_NEXT, "renameat2"));
    return systemRename (oldFolder, oldPath, newFolder, newPath, flags);
}

int link (const char*, const char*) noexcept
{
    errno = EPERM;
    return -1;
}

int linkat (int, const char*, int, const char*, int) noexcept
{
    errno = EPERM;
    return -1;
}
}

namespace
{
// Without this, a change in how the program is linked could quietly send the export tests
// back to the ordinary path.
TEST (LinklessFileSystem, RefusesNoReplaceRenamesAndHardLinksButNotPlainRenames)
{
    const ScratchFolder scratch;
    const auto fileA = scratch / "a", fileB = scratch / "b";
    ASSERT_TRUE (fileA.create().wasOk());
    const auto* a = fileA.getFullPathName().toRawUTF8();
    const auto* b = fileB.getFullPathName().toRawUTF8();

    errno = 0;
    EXPECT_EQ (renameat2 (AT_FDCWD, a, AT_FDCWD, b, RENAME_NOREPLACE), -1);
    EXPECT_EQ (errno, EINVAL);

    errno = 0;
    EXPECT_EQ (link (a, b), -1);
    EXPECT_EQ (errno, EPERM);

    EXPECT_EQ (renameat2 (AT_FDCWD, a, AT_FDCWD, b, 0), 0);
    EXPECT_EQ (std::rename (b, a), 0);
}
} // namespace
