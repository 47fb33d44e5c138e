#include "output/NumberedFileSet.h"

#include "TestFolders.h"

#include <gtest/gtest.h>

namespace
{
    /** A set of three small text files, each holding its own suffix. */
    std::vector<SetFile> threeFiles()
    {
        return { { "_a", ".txt", textWriter ("a") }, { "_b", ".txt", textWriter ("b") }, { "_c", ".json", textWriter ("c") } };
    }
} // namespace

TEST (NumberedFileSet, WritesEveryFileUnderThePlainNamesFirst)
{
    ScratchFolder folder;
    const auto written = writeNumberedFileSet (folder.get(), "room", threeFiles());

    ASSERT_TRUE (written.succeeded()) << written.errorMessage;
    EXPECT_EQ (fileNamesOf (written.files), juce::StringArray ({ "room_a.txt", "room_b.txt", "room_c.json" }));
    EXPECT_EQ (namesIn (folder.get()), juce::StringArray ({ "room_a.txt", "room_b.txt", "room_c.json" }));
    EXPECT_EQ ((folder / "room_b.txt").loadFileAsString(), "b");
}

TEST (NumberedFileSet, NumbersASetWhoseNamesAreTaken)
{
    ScratchFolder folder;
    ASSERT_TRUE (writeNumberedFileSet (folder.get(), "room", threeFiles()).succeeded());

    const auto second = writeNumberedFileSet (folder.get(), "room", threeFiles());
    ASSERT_TRUE (second.succeeded()) << second.errorMessage;
    EXPECT_EQ (fileNamesOf (second.files), juce::StringArray ({ "room_a_1.txt", "room_b_1.txt", "room_c_1.json" }));
    EXPECT_EQ ((folder / "room_a.txt").loadFileAsString(), "a"); // the first set untouched
}

TEST (NumberedFileSet, ReplacingWritesOverAnEarlierSetUnderThePlainNames)
{
    ScratchFolder folder;
    EXPECT_FALSE (fileSetExists (folder.get(), "room", threeFiles()));
    ASSERT_TRUE ((folder / "room_b.txt").replaceWithText ("earlier"));
    EXPECT_TRUE (fileSetExists (folder.get(), "room", threeFiles()));

    const auto written = writeFileSetReplacing (folder.get(), "room", threeFiles());
    ASSERT_TRUE (written.succeeded()) << written.errorMessage;
    EXPECT_EQ (namesIn (folder.get()), juce::StringArray ({ "room_a.txt", "room_b.txt", "room_c.json" }));
    EXPECT_EQ ((folder / "room_b.txt").loadFileAsString(), "b");
}

TEST (NumberedFileSet, OneTakenNameMovesTheWholeSetOn)
{
    ScratchFolder folder;
    ASSERT_TRUE ((folder / "room_b.txt").replaceWithText ("someone else's"));
    ASSERT_TRUE ((folder / "room_c_1.json").replaceWithText ("someone else's"));

    const auto written = writeNumberedFileSet (folder.get(), "room", threeFiles());
    ASSERT_TRUE (written.succeeded()) << written.errorMessage;
    EXPECT_EQ (fileNamesOf (written.files), juce::StringArray ({ "room_a_2.txt", "room_b_2.txt", "room_c_2.json" }));
    EXPECT_EQ ((folder / "room_b.txt").loadFileAsString(), "someone else's");
}

TEST (NumberedFileSet, AFailedWriteLeavesNothingBehind)
{
    ScratchFolder folder;
    auto files = threeFiles();
    files[1].write = [] (const juce::File&) { return juce::Result::fail ("No space left on device"); };

    const auto written = writeNumberedFileSet (folder.get(), "room", files);
    EXPECT_FALSE (written.succeeded());
    EXPECT_TRUE (written.files.isEmpty());
    EXPECT_EQ (written.errorMessage, (folder / "room_b.txt").getFullPathName() + ": No space left on device");
    EXPECT_TRUE (namesIn (folder.get()).isEmpty()) << namesIn (folder.get()).joinIntoString (", ").toStdString();
}

TEST (NumberedFileSet, CreatesAMissingFolder)
{
    ScratchFolder folder;
    const auto written = writeNumberedFileSet (folder / "new/deeper", "room", threeFiles());

    ASSERT_TRUE (written.succeeded()) << written.errorMessage;
    EXPECT_EQ (namesIn (folder / "new/deeper"), juce::StringArray ({ "room_a.txt", "room_b.txt", "room_c.json" }));
}
