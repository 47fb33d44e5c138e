#include "TestFolders.h"
#include "UiTestSupport.h"

#include <gtest/gtest.h>

namespace
{
    MainComponent::Services servicesWithFolderChooser (FakeFolderChooser& chooser)
    {
        auto services = servicesWithoutAudioDevice();
        services.chooseOutputFolder = chooser.asFunction();
        return services;
    }

    struct ExportSetup
    {
        std::shared_ptr<FakeFolderChooser> chooser = std::make_shared<FakeFolderChooser>();
        TemporaryFolder folder;
        ComponentUnderTest ui { servicesWithFolderChooser (*chooser) };

        /** Picks the scratch folder through the Choose Folder... button, as a user would. */
        bool chooseScratchFolder()
        {
            chooser->answerWith (folder.get());
            ui.click ("chooseFolderButton");
            return pumpUntil ([&] { return ui.label ("outputFolderLabel").getText().isNotEmpty(); });
        }
    };
} // namespace

TEST (Export, FirstExportAsksForTheFolderAndWritesThePair)
{
    ExportSetup setup;
    auto& ui = setup.ui;
    ASSERT_TRUE (ui.generate());
    setup.chooser->answerWith (setup.folder.get());

    ASSERT_TRUE (ui.exportFiles());

    EXPECT_EQ (setup.chooser->getTimesOpened(), 1);
    EXPECT_EQ (ui.label ("outputFolderLabel").getText(), setup.folder.get().getFullPathName());

    const auto sweepFile = setup.folder.get().getChildFile ("Halvex_sweep.wav");
    const auto inverseFile = setup.folder.get().getChildFile ("Halvex_inverse.wav");
    const auto messages = ui.logMessages();
    EXPECT_EQ (messages.joinIntoString ("\n").fromFirstOccurrenceOf ("Exporting files...", true, false),
               "Exporting files...\n"
               "Export complete:\n"
               "  Sweep:    " + sweepFile.getFullPathName() + "\n"
               "  Inverse:  " + inverseFile.getFullPathName());

    const auto sweep = readWavInfo (sweepFile);
    EXPECT_EQ (sweep.numSamples, 624000);
    EXPECT_EQ (sweep.sampleRate, 48000.0);
    EXPECT_EQ (sweep.bitsPerSample, 24);
    EXPECT_EQ (readWavInfo (inverseFile).numSamples, 480000);

    EXPECT_TRUE (ui.isEnabled ("exportButton"));
    EXPECT_TRUE (ui.isEnabled ("generateButton"));
}

TEST (Export, LaterExportsIntoTheSameFolderAreNumbered)
{
    ExportSetup setup;
    auto& ui = setup.ui;
    ASSERT_TRUE (ui.generate());
    setup.chooser->answerWith (setup.folder.get());

    for (auto* suffix : { "", "_1", "_2" })
    {
        SCOPED_TRACE (suffix);
        ASSERT_TRUE (ui.exportFiles());
        EXPECT_EQ (ui.fileLoggedAfter ("  Sweep:    ").getFileName(), juce::String ("Halvex_sweep") + suffix + ".wav");
        EXPECT_EQ (ui.fileLoggedAfter ("  Inverse:  ").getFileName(), juce::String ("Halvex_inverse") + suffix + ".wav");
    }

    EXPECT_EQ (setup.chooser->getTimesOpened(), 1);
    EXPECT_EQ (setup.folder.getFiles().size(), 6);
}

TEST (Export, CancelledDialogStartsNothing)
{
    ExportSetup setup;
    auto& ui = setup.ui;
    ASSERT_TRUE (ui.generate());
    const auto linesBefore = ui.logLines();

    ui.click ("exportButton");
    ASSERT_TRUE (pumpUntil ([&] { return setup.chooser->getTimesOpened() == 1; }));
    pumpFor (100);

    EXPECT_EQ (ui.logLines(), linesBefore);
    EXPECT_TRUE (ui.label ("outputFolderLabel").getText().isEmpty());
    EXPECT_TRUE (ui.isEnabled ("exportButton"));
}

TEST (Export, WithoutASweepOnlyAnErrorIsLogged)
{
    ExportSetup setup;
    auto& ui = setup.ui;
    ASSERT_FALSE (ui.isEnabled ("exportButton"));

    ui.button ("exportButton").onClick();
    pumpFor (50);

    EXPECT_EQ (ui.logMessages()[1], "ERROR: Generate a sweep first.");
    EXPECT_EQ (ui.logLines().size(), 2);
    EXPECT_EQ (setup.chooser->getTimesOpened(), 0);
}

TEST (Export, FailedWriteIsReported)
{
    ExportSetup setup;
    auto& ui = setup.ui;
    ASSERT_TRUE (ui.generate());

    // A plain file where the folder should be: no folder can be made there, not even by root.
    const auto notAFolder = setup.folder.get().getChildFile ("plain.txt");
    ASSERT_TRUE (notAFolder.replaceWithText ("x"));
    setup.chooser->answerWith (notAFolder);

    EXPECT_FALSE (ui.exportFiles());

    EXPECT_EQ (ui.logMessages()[ui.logLines().size() - 1],
               "EXPORT ERROR: Failed to write sweep WAV: " + notAFolder.getChildFile ("Halvex_sweep.wav").getFullPathName()
                   + ": Not a directory");
    EXPECT_TRUE (ui.isEnabled ("exportButton"));
}

TEST (Export, UsesTheNameAsTypedTheChosenFolderAndTheFormat)
{
    ExportSetup setup;
    auto& ui = setup.ui;
    ASSERT_TRUE (setup.chooseScratchFolder());
    ui.comboBox ("bitDepthBox").setSelectedItemIndex (2, juce::sendNotificationSync);
    ui.comboBox ("sampleRateBox").setSelectedItemIndex (0, juce::sendNotificationSync);
    ui.textEditor ("outputNameEditor").setText (" Room A ");
    ASSERT_TRUE (ui.generate());

    ASSERT_TRUE (ui.exportFiles());

    EXPECT_EQ (setup.chooser->getTimesOpened(), 1);
    const auto sweep = readWavInfo (setup.folder.get().getChildFile (" Room A _sweep.wav"));
    EXPECT_EQ (sweep.bitsPerSample, 32);
    EXPECT_EQ (sweep.sampleRate, 44100.0);
    EXPECT_EQ (sweep.numSamples, 573300);
    EXPECT_TRUE (setup.folder.get().getChildFile (" Room A _inverse.wav").existsAsFile());
}

TEST (Export, OnlyExportIsDisabledWhileTheFilesAreWritten)
{
    ExportSetup setup;
    auto& ui = setup.ui;
    ASSERT_TRUE (ui.generate());
    ASSERT_TRUE (setup.chooseScratchFolder());

    // The handler itself, so that nothing of the export's completion can run before the checks.
    ui.button ("exportButton").onClick();

    EXPECT_FALSE (ui.isEnabled ("exportButton"));
    EXPECT_TRUE (ui.isEnabled ("generateButton"));
    EXPECT_TRUE (ui.isEnabled ("playButton"));
    EXPECT_TRUE (ui.button ("chooseFolderButton").isEnabled());

    ASSERT_TRUE (ui.waitForLogMessage ("Export complete:"));
    EXPECT_TRUE (ui.isEnabled ("exportButton"));
}

TEST (Export, ExportsRunningSideBySideGetTheirOwnFiles)
{
    ExportSetup setup;
    auto& ui = setup.ui;
    ASSERT_TRUE (ui.generate());
    ASSERT_TRUE (setup.chooseScratchFolder());

    ui.button ("exportButton").onClick();
    ui.button ("exportButton").onClick();
    ASSERT_TRUE (ui.waitForLogMessage ("Export complete:", 2));

    EXPECT_EQ (fileNamesOf (setup.folder.getFiles()),
               juce::StringArray ({ "Halvex_inverse.wav", "Halvex_inverse_1.wav", "Halvex_sweep.wav", "Halvex_sweep_1.wav" }));

    for (const auto& file : setup.folder.getFiles())
        EXPECT_EQ (readWavInfo (file).numSamples, file.getFileName().contains ("sweep") ? 624000 : 480000) << file.getFileName();
}

TEST (Export, ClosingWhileExportingLeavesCompleteFilesOnly)
{
    ExportSetup setup;
    auto& ui = setup.ui;
    ui.slider ("sweepTimeSlider").setValue (60.0, juce::sendNotificationSync);
    ASSERT_TRUE (ui.generate());
    ASSERT_TRUE (setup.chooseScratchFolder());

    ui.button ("exportButton").onClick();
    ui.destroy();

    EXPECT_EQ (fileNamesOf (setup.folder.getFiles()), juce::StringArray ({ "Halvex_inverse.wav", "Halvex_sweep.wav" }));
    EXPECT_EQ (readWavInfo (setup.folder.get().getChildFile ("Halvex_sweep.wav")).numSamples, 63 * 48000);
    EXPECT_EQ (readWavInfo (setup.folder.get().getChildFile ("Halvex_inverse.wav")).numSamples, 60 * 48000);
    pumpFor (50); // the export's completion finds no component
}
