#include "output/ExportPair.h"

#include "RiffReader.h"
#include "TestFolders.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <set>
#include <thread>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace
{
juce::AudioBuffer<float> filledWith (int numSamples, float firstValue)
{
    juce::AudioBuffer<float> buffer (1, numSamples);
    for (int i = 0; i < numSamples; ++i)
        buffer.setSample (0, i, firstValue + (float) i * 1.0e-4f);
    return buffer;
}

riff::WavFile readBack (const juce::File& file)
{
    return riff::readWavFile (file.getFullPathName().toStdString());
}

/** The file is a complete float WAV holding exactly the buffer's samples. */
::testing::AssertionResult holdsExactly (const juce::File& file, const juce::AudioBuffer<float>& buffer)
{
    const auto wav = readBack (file);

    if (! wav.isValid())
        return ::testing::AssertionFailure() << file.getFullPathName() << ": " << wav.problem;

    if (! wav.strictProblem.empty())
        return ::testing::AssertionFailure() << file.getFullPathName() << ": " << wav.strictProblem;

    if (wav.numFrames() != (size_t) buffer.getNumSamples())
        return ::testing::AssertionFailure() << file.getFullPathName() << " has " << wav.numFrames()
                                             << " frames, expected " << buffer.getNumSamples();

    for (int i = 0; i < buffer.getNumSamples(); ++i)
        if (wav.floatSample ((size_t) i) != buffer.getSample (0, i))
            return ::testing::AssertionFailure() << file.getFullPathName() << " differs at sample " << i;

    return ::testing::AssertionSuccess();
}

/** The export's message for a file that failed, ending with the system's reason. */
juce::String failure (const char* kind, const juce::File& file, const char* reason)
{
    return juce::String ("Failed to write ") + kind + " WAV: " + file.getFullPathName() + ": " + reason;
}

/** What follows the suffix in the file's name: "" for the plain name, "_3" for number 3. */
juce::String numberingOf (const juce::File& file, const char* suffix)
{
    return file.getFileNameWithoutExtension().fromFirstOccurrenceOf (suffix, false, false);
}

class ExportTest : public ::testing::Test
{
protected:
    SweepParameters paramsFor (const juce::File& folder, const juce::String& outputName = "Halvex") const
    {
        auto p = SweepParameters::defaults();
        p.outputFolderPath = folder.getFullPathName();
        p.outputName = outputName;
        p.bitDepth = BitDepth::Float32;
        return p;
    }

    void touch (const juce::String& relativePath) const { ASSERT_TRUE ((scratch / relativePath).create().wasOk()); }

    ScratchFolder scratch;
    const juce::AudioBuffer<float> sweep = filledWith (3000, 0.25f);
    const juce::AudioBuffer<float> inverse = filledWith (1700, -0.5f);
};

//==============================================================================
TEST_F (ExportTest, NamesGoToTheDesktopWhenNoFolderIsSet)
{
    auto p = SweepParameters::defaults();
    p.outputFolderPath = {};

    const auto file = makeExportFile (p, "_sweep");
    EXPECT_EQ (file.getParentDirectory(), juce::File::getSpecialLocation (juce::File::userDesktopDirectory));
    EXPECT_TRUE (file.getFileName().startsWith ("Halvex_sweep")) << file.getFullPathName();
}

struct NumberingCase
{
    const char* name;
    std::vector<const char*> existingFiles;
    std::vector<const char*> existingFolders;
    const char* expectedSweep;
    const char* expectedInverse;
};

void PrintTo (const NumberingCase& c, std::ostream* os) { *os << c.name; }

class ExportNumbering : public ExportTest, public ::testing::WithParamInterface<NumberingCase>
{
};

TEST_P (ExportNumbering, TakesTheFirstNumberNoFileOfThePairHas)
{
    const auto c = GetParam();
    for (const auto* name : c.existingFiles)
        touch (name);
    for (const auto* name : c.existingFolders)
        ASSERT_TRUE ((scratch / name).createDirectory().wasOk());

    EXPECT_EQ (makeExportFile (paramsFor (scratch.get()), "_sweep"), scratch / c.expectedSweep);
    EXPECT_EQ (makeExportFile (paramsFor (scratch.get()), "_inverse"), scratch / c.expectedInverse);
}

INSTANTIATE_TEST_SUITE_P (ExportNumberingCases, ExportNumbering,
                          ::testing::Values (
                              NumberingCase { "EmptyFolder", {}, {}, "Halvex_sweep.wav", "Halvex_inverse.wav" },
                              NumberingCase { "PlainNameTaken", { "Halvex_sweep.wav" }, {}, "Halvex_sweep_1.wav", "Halvex_inverse_1.wav" },
                              NumberingCase { "OneAndTwoTaken", { "Halvex_sweep.wav", "Halvex_sweep_1.wav" }, {}, "Halvex_sweep_2.wav", "Halvex_inverse_2.wav" },
                              NumberingCase { "FirstGapIsUsed", { "Halvex_sweep.wav", "Halvex_sweep_2.wav" }, {}, "Halvex_sweep_1.wav", "Halvex_inverse_1.wav" },
                              NumberingCase { "OnlyNumberedExists", { "Halvex_sweep_1.wav" }, {}, "Halvex_sweep.wav", "Halvex_inverse.wav" },
                              NumberingCase { "InverseTakesItsNumberFromThePair", { "Halvex_inverse.wav" }, {}, "Halvex_sweep_1.wav", "Halvex_inverse_1.wav" },
                              NumberingCase { "GapInTheSweepsOnly", { "Halvex_sweep.wav", "Halvex_inverse.wav", "Halvex_inverse_1.wav" }, {}, "Halvex_sweep_2.wav", "Halvex_inverse_2.wav" },
                              NumberingCase { "GapInTheInversesOnly", { "Halvex_sweep.wav", "Halvex_sweep_1.wav", "Halvex_sweep_2.wav", "Halvex_inverse_1.wav" }, {}, "Halvex_sweep_3.wav", "Halvex_inverse_3.wav" },
                              NumberingCase { "FilesOfOtherNamesDoNotCount", { "Halvex_sweep.txt", "Halvex_impulse.wav", "Other_inverse.wav" }, {}, "Halvex_sweep.wav", "Halvex_inverse.wav" },
                              NumberingCase { "FolderDoesNotCount", {}, { "Halvex_sweep.wav" }, "Halvex_sweep.wav", "Halvex_inverse.wav" },
                              NumberingCase { "FolderDoesNotCountWhenNumbering", { "Halvex_sweep.wav" }, { "Halvex_sweep_1.wav" }, "Halvex_sweep_1.wav", "Halvex_inverse_1.wav" }),
                          [] (const auto& testCase) { return std::string (testCase.param.name); });

TEST_F (ExportTest, OutputNameFollowsChildFileRules)
{
    const auto folder = scratch / "out";

    EXPECT_EQ (makeExportFile (paramsFor (folder, "takes/room1"), "_sweep"), folder.getChildFile ("takes/room1_sweep.wav"));
    EXPECT_EQ (makeExportFile (paramsFor (folder, "../up"), "_inverse"), scratch / "up_inverse.wav");
    EXPECT_EQ (makeExportFile (paramsFor (folder, (scratch / "elsewhere/x").getFullPathName()), "_sweep"),
               scratch / "elsewhere/x_sweep.wav");
}

//==============================================================================
TEST_F (ExportTest, WritesBothFilesAndNothingElse)
{
    const auto result = exportSweepPair (paramsFor (scratch.get()), sweep, inverse);

    ASSERT_TRUE (result.success) << result.errorMessage;
    EXPECT_TRUE (result.errorMessage.isEmpty());
    EXPECT_EQ (result.sweepFile, scratch / "Halvex_sweep.wav");
    EXPECT_EQ (result.inverseFile, scratch / "Halvex_inverse.wav");
    EXPECT_TRUE (holdsExactly (result.sweepFile, sweep));
    EXPECT_TRUE (holdsExactly (result.inverseFile, inverse));
    EXPECT_EQ (namesIn (scratch.get()), juce::StringArray ("Halvex_inverse.wav", "Halvex_sweep.wav"));
}

TEST_F (ExportTest, FilesHaveTheFormatAndRateOfTheSettings)
{
    auto p = paramsFor (scratch.get());
    p.bitDepth = BitDepth::Pcm16;
    p.sampleRate = 96000.0;

    const auto result = exportSweepPair (p, sweep, inverse);
    ASSERT_TRUE (result.success) << result.errorMessage;

    for (const auto& file : { result.sweepFile, result.inverseFile })
    {
        const auto wav = readBack (file);
        ASSERT_TRUE (wav.isValid()) << wav.problem;
        EXPECT_EQ (wav.bitsPerSample, 16);
        EXPECT_EQ (wav.sampleRate, 96000u);
    }
}

TEST_F (ExportTest, RepeatedExportsAreNumbered)
{
    const std::vector<std::pair<const char*, const char*>> expected {
        { "Halvex_sweep.wav", "Halvex_inverse.wav" },
        { "Halvex_sweep_1.wav", "Halvex_inverse_1.wav" },
        { "Halvex_sweep_2.wav", "Halvex_inverse_2.wav" },
    };

    for (const auto& [sweepName, inverseName] : expected)
    {
        const auto result = exportSweepPair (paramsFor (scratch.get()), sweep, inverse);
        ASSERT_TRUE (result.success) << result.errorMessage;
        EXPECT_EQ (result.sweepFile, scratch / sweepName);
        EXPECT_EQ (result.inverseFile, scratch / inverseName);
    }
}

TEST_F (ExportTest, PairTakesTheFirstNumberFreeForBothFiles)
{
    // The inverse of export 0 and the sweep of export 1 were deleted.
    for (const auto* name : { "Halvex_sweep.wav", "Halvex_inverse_1.wav", "Halvex_sweep_2.wav", "Halvex_inverse_2.wav" })
        touch (name);

    const auto result = exportSweepPair (paramsFor (scratch.get()), sweep, inverse);
    ASSERT_TRUE (result.success) << result.errorMessage;
    EXPECT_EQ (result.sweepFile, scratch / "Halvex_sweep_3.wav");
    EXPECT_EQ (result.inverseFile, scratch / "Halvex_inverse_3.wav");
    EXPECT_TRUE (holdsExactly (result.sweepFile, sweep));
    EXPECT_TRUE (holdsExactly (result.inverseFile, inverse));
}

class ExportFolderInTheWay : public ExportTest, public ::testing::WithParamInterface<const char*>
{
};

// A folder does not count when the number is chosen, but refuses the move into its name: the
// pair moves on to the next number. A folder under the inverse's name is found only once the
// sweep is in place, as a name taken by a concurrent export would be; the sweep follows.
TEST_P (ExportFolderInTheWay, MovesThePairToTheNextNumber)
{
    ASSERT_TRUE ((scratch / GetParam()).createDirectory().wasOk());

    const auto result = exportSweepPair (paramsFor (scratch.get()), sweep, inverse);
    ASSERT_TRUE (result.success) << result.errorMessage;
    EXPECT_EQ (result.sweepFile, scratch / "Halvex_sweep_1.wav");
    EXPECT_EQ (result.inverseFile, scratch / "Halvex_inverse_1.wav");
    EXPECT_TRUE (holdsExactly (result.sweepFile, sweep));
    EXPECT_TRUE (holdsExactly (result.inverseFile, inverse));
    juce::StringArray expectedNames (GetParam(), "Halvex_inverse_1.wav", "Halvex_sweep_1.wav");
    expectedNames.sort (false);
    EXPECT_EQ (namesIn (scratch.get()), expectedNames) << namesIn (scratch.get()).joinIntoString (", ");
}

INSTANTIATE_TEST_SUITE_P (ExportFolderInTheWayCases, ExportFolderInTheWay,
                          ::testing::Values ("Halvex_sweep.wav", "Halvex_inverse.wav"),
                          [] (const auto& testCase) { return juce::String (testCase.param).replaceCharacter ('.', '_').toStdString(); });

TEST_F (ExportTest, ReplacesExistingFilesWhenNotAvoidingOverwrites)
{
    touch ("Halvex_sweep.wav");
    touch ("Halvex_inverse.wav");
    auto p = paramsFor (scratch.get());
    p.avoidOverwrite = 0;

    EXPECT_EQ (makeExportFile (p, "_sweep"), scratch / "Halvex_sweep.wav");

    const auto result = exportSweepPair (p, sweep, inverse);
    ASSERT_TRUE (result.success) << result.errorMessage;
    EXPECT_EQ (result.sweepFile, scratch / "Halvex_sweep.wav");
    EXPECT_EQ (result.inverseFile, scratch / "Halvex_inverse.wav");
    EXPECT_TRUE (holdsExactly (result.sweepFile, sweep));
    EXPECT_TRUE (holdsExactly (result.inverseFile, inverse));
    EXPECT_EQ (namesIn (scratch.get()), juce::StringArray ("Halvex_inverse.wav", "Halvex_sweep.wav"));
}

struct FolderCase
{
    const char* name;
    const char* outputFolder; // inside the scratch folder; none of it exists yet
    const char* outputName;
    const char* expectedSweep;
    const char* expectedInverse;
};

void PrintTo (const FolderCase& c, std::ostream* os) { *os << c.name; }

class ExportFolders : public ExportTest, public ::testing::WithParamInterface<FolderCase>
{
};

TEST_P (ExportFolders, CreatesMissingFoldersAndWritesThere)
{
    const auto c = GetParam();
    const auto result = exportSweepPair (paramsFor (scratch / c.outputFolder, c.outputName), sweep, inverse);

    ASSERT_TRUE (result.success) << result.errorMessage;
    EXPECT_EQ (result.sweepFile, scratch / c.expectedSweep);
    EXPECT_EQ (result.inverseFile, scratch / c.expectedInverse);
    EXPECT_TRUE (holdsExactly (result.sweepFile, sweep));
    EXPECT_TRUE (holdsExactly (result.inverseFile, inverse));
}

INSTANTIATE_TEST_SUITE_P (ExportFolderCases, ExportFolders,
                          ::testing::Values (FolderCase { "EmptyName", "out", "", "out/_sweep.wav", "out/_inverse.wav" },
                                             FolderCase { "NameWithSubfolder", "out", "takes/room1", "out/takes/room1_sweep.wav", "out/takes/room1_inverse.wav" },
                                             FolderCase { "DeletedFolderWithParents", "gone/a/b", "Halvex", "gone/a/b/Halvex_sweep.wav", "gone/a/b/Halvex_inverse.wav" }),
                          [] (const auto& testCase) { return std::string (testCase.param.name); });

//==============================================================================
TEST_F (ExportTest, ReadOnlyFolderReportsTheSweepAndWritesNoInverse)
{
    const ScopedTmpfs readOnly (scratch / "readonly", 1 << 20, ScopedTmpfs::readOnly);
    if (! readOnly.isMounted())
        GTEST_SKIP() << readOnly.whyNot();

    const auto result = exportSweepPair (paramsFor (readOnly.folder()), sweep, inverse);

    EXPECT_FALSE (result.success);
    EXPECT_EQ (result.errorMessage, failure ("sweep", readOnly.folder().getChildFile ("Halvex_sweep.wav"), "Read-only file system"));
    EXPECT_EQ (result.sweepFile, juce::File());
    EXPECT_EQ (result.inverseFile, juce::File());
    EXPECT_TRUE (namesIn (readOnly.folder()).isEmpty());
}

TEST_F (ExportTest, FullDiskLeavesNoHalfFileAndNoTemporaryFile)
{
    const ScopedTmpfs disk (scratch / "disk", 64 * 1024);
    if (! disk.isMounted())
        GTEST_SKIP() << disk.whyNot();

    const auto result = exportSweepPair (paramsFor (disk.folder()), filledWith (100000, 0.1f), inverse);

    EXPECT_FALSE (result.success);
    EXPECT_EQ (result.errorMessage, failure ("sweep", disk.folder().getChildFile ("Halvex_sweep.wav"), "No space left on device"));
    EXPECT_TRUE (namesIn (disk.folder()).isEmpty()) << namesIn (disk.folder()).joinIntoString (", ");
}

TEST_F (ExportTest, InverseFailureKeepsTheCompleteSweepFile)
{
    const ScopedTmpfs disk (scratch / "disk", 64 * 1024);
    if (! disk.isMounted())
        GTEST_SKIP() << disk.whyNot();

    const auto result = exportSweepPair (paramsFor (disk.folder()), sweep, filledWith (100000, 0.1f));

    EXPECT_FALSE (result.success);
    EXPECT_EQ (result.errorMessage, failure ("inverse", disk.folder().getChildFile ("Halvex_inverse.wav"), "No space left on device"));
    EXPECT_TRUE (holdsExactly (disk.folder().getChildFile ("Halvex_sweep.wav"), sweep));
    EXPECT_EQ (namesIn (disk.folder()), juce::StringArray ("Halvex_sweep.wav"));
}

TEST_F (ExportTest, NameTheFileSystemRefusesIsReportedWithItsPath)
{
    const auto longName = juce::String::repeatedString ("n", 300);

    const auto result = exportSweepPair (paramsFor (scratch.get(), longName), sweep, inverse);

    EXPECT_FALSE (result.success);
    EXPECT_EQ (result.errorMessage, failure ("sweep", scratch / (longName + "_sweep.wav"), "File name too long"));
    EXPECT_TRUE (namesIn (scratch.get()).isEmpty()) << namesIn (scratch.get()).joinIntoString (", ");
}

struct FileInTheWayCase
{
    const char* name;
    const char* outputFolder; // inside the scratch folder, where "plain" is a file
};

void PrintTo (const FileInTheWayCase& c, std::ostream* os) { *os << c.name; }

class ExportFileInTheWay : public ExportTest, public ::testing::WithParamInterface<FileInTheWayCase>
{
};

TEST_P (ExportFileInTheWay, IsReportedAsNotAFolder)
{
    const auto c = GetParam();
    touch ("plain");
    const auto folder = scratch / c.outputFolder;

    const auto result = exportSweepPair (paramsFor (folder), sweep, inverse);

    EXPECT_FALSE (result.success);
    EXPECT_EQ (result.errorMessage, failure ("sweep", folder.getChildFile ("Halvex_sweep.wav"), "Not a directory"));
    EXPECT_EQ (namesIn (scratch.get()), juce::StringArray ("plain"));
    EXPECT_EQ ((scratch / "plain").getSize(), 0);
}

INSTANTIATE_TEST_SUITE_P (ExportFileInTheWayCases, ExportFileInTheWay,
                          ::testing::Values (FileInTheWayCase { "OutputFolderIsAFile", "plain" },
                                             FileInTheWayCase { "ParentOfTheOutputFolderIsAFile", "plain/out" }),
                          [] (const auto& testCase) { return std::string (testCase.param.name); });

//==============================================================================
TEST_F (ExportTest, ConcurrentExportsEachEndWithTheirOwnCompletePair)
{
    constexpr int numExports = 8;
    const auto params = paramsFor (scratch.get());
    std::vector<juce::AudioBuffer<float>> sweeps, inverses;
    std::vector<ExportResult> results (numExports);

    // Long enough for the writes to overlap, so that every export sees the same free names.
    for (int i = 0; i < numExports; ++i)
    {
        sweeps.push_back (filledWith (400000 + 1000 * i, (float) i));
        inverses.push_back (filledWith (200000 + 1000 * i, (float) -i));
    }

    {
        std::atomic<int> waiting { numExports };
        std::vector<std::thread> threads;

        for (int i = 0; i < numExports; ++i)
        {
            threads.emplace_back ([&, i]
            {
                for (--waiting; waiting.load() > 0;)
                    std::this_thread::yield();

                results[(size_t) i] = exportSweepPair (params, sweeps[(size_t) i], inverses[(size_t) i]);
            });
        }

        for (auto& t : threads)
            t.join();
    }

    std::set<juce::String> sweepNames, inverseNames;

    for (int i = 0; i < numExports; ++i)
    {
        const auto& r = results[(size_t) i];
        ASSERT_TRUE (r.success) << "export " << i << ": " << r.errorMessage;
        EXPECT_TRUE (holdsExactly (r.sweepFile, sweeps[(size_t) i])) << "export " << i;
        EXPECT_TRUE (holdsExactly (r.inverseFile, inverses[(size_t) i])) << "export " << i;
        EXPECT_EQ (numberingOf (r.sweepFile, "_sweep"), numberingOf (r.inverseFile, "_inverse")) << "export " << i;
        sweepNames.insert (r.sweepFile.getFileName());
        inverseNames.insert (r.inverseFile.getFileName());
    }

    std::set<juce::String> expectedSweeps { "Halvex_sweep.wav" }, expectedInverses { "Halvex_inverse.wav" };
    for (int n = 1; n < numExports; ++n)
    {
        expectedSweeps.insert ("Halvex_sweep_" + juce::String (n) + ".wav");
        expectedInverses.insert ("Halvex_inverse_" + juce::String (n) + ".wav");
    }

    EXPECT_EQ (sweepNames, expectedSweeps);
    EXPECT_EQ (inverseNames, expectedInverses);
    EXPECT_EQ (namesIn (scratch.get()).size(), 2 * numExports) << namesIn (scratch.get()).joinIntoString (", ");
}

TEST_F (ExportTest, ProcessKilledMidWriteLeavesNoBrokenFileUnderAFinalName)
{
    const auto params = paramsFor (scratch.get());
    const auto bigSweep = filledWith (20 * 1000 * 1000, 0.0f);

    const pid_t child = fork();
    ASSERT_NE (child, -1);

    if (child == 0)
    {
        exportSweepPair (params, bigSweep, inverse);
        _exit (0);
    }

    // Kill the child once some file of the export has grown but cannot be complete yet. No
    // deadline: on a loaded machine, or under a sanitizer, the child may take long to get
    // there, and it always does get there or end.
    bool sawPartialWrite = false;

    while (! sawPartialWrite && waitpid (child, nullptr, WNOHANG) == 0)
    {
        for (const auto& f : scratch.get().findChildFiles (juce::File::findFiles, false))
            sawPartialWrite = sawPartialWrite || f.getSize() > (1 << 20);

        std::this_thread::yield();
    }

    kill (child, SIGKILL);
    waitpid (child, nullptr, 0);

    EXPECT_TRUE (sawPartialWrite) << "the export ended before it could be interrupted";

    for (const auto& f : scratch.get().findChildFiles (juce::File::findFiles, false, "Halvex_*"))
        EXPECT_TRUE (holdsExactly (f, f.getFileName().contains ("sweep") ? bigSweep : inverse));
}
} // namespace
