#include "UiTestSupport.h"

#include <gtest/gtest.h>

namespace
{
    constexpr const char* readyLine = "Arvenstrom ready. Set parameters and click Generate.";

    /** Exports the stored result into folder and returns the length of the sweep file written. */
    juce::int64 exportedSweepLength (ComponentUnderTest& ui, FakeFolderChooser& chooser, const TemporaryFolder& folder)
    {
        chooser.answerWith (folder.get());

        if (! ui.exportFiles())
            return -1;

        return readWavInfo (ui.fileLoggedAfter ("  Sweep:    ")).numSamples;
    }

    // Jobs 0 and 1 differ in their post-silence, so their sweeps differ in length.
    void givePostSilenceByCall (GatedGenerator& generator)
    {
        generator.setAdjustment ([] (int callIndex, SweepParameters& parameters)
                                 { parameters.postSilenceSeconds = 1.0 + callIndex; });
    }

    struct ComponentWithExport
    {
        ComponentWithExport()
            : held ([this]
                    {
                        auto services = servicesWithoutAudioDevice();
                        services.chooseOutputFolder = chooser->asFunction();
                        return services;
                    }())
        {
        }

        std::shared_ptr<FakeFolderChooser> chooser = std::make_shared<FakeFolderChooser>();
        TemporaryFolder folder;
        ComponentWithGatedGenerator held;
    };
} // namespace

//==============================================================================
TEST (Generate, LogsTheSummaryOfTheSweep)
{
    struct Case
    {
        double endFrequencyHz;
        const char* summaryLine;
        const char* trimLine;
    };

    const Case cases[] {
        { 20000.0, "Sweep generated: 13.00s, 624000 samples. Inverse: 480000 samples.",
          "Zero-cross trim: 0 samples removed from the active sweep." },
        { 1000.0, "Sweep generated: 13.00s, 624000 samples. Inverse: 479996 samples.",
          "Zero-cross trim: 4 samples removed from the active sweep." },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.endFrequencyHz);
        ComponentUnderTest ui;
        ui.slider ("endFrequencySlider").setValue (c.endFrequencyHz, juce::sendNotificationSync);

        ASSERT_TRUE (ui.generate());

        EXPECT_EQ (ui.logMessages(), juce::StringArray ({ readyLine, "Generating sweep...", c.summaryLine, c.trimLine }));
        expectResultReady (ui);
    }
}

TEST (Generate, GenerateIsDisabledWhileTheJobRunsAndNothingElseChanges)
{
    ComponentWithGatedGenerator held;
    auto& ui = held.ui;

    ui.click ("generateButton");
    ASSERT_TRUE (held.generator->waitForCallsStarted (1));

    EXPECT_FALSE (ui.isEnabled ("generateButton"));
    expectNoResult (ui);
    EXPECT_EQ (ui.logMessages(), juce::StringArray ({ readyLine, "Generating sweep..." }));

    held.generator->release (0);
    ASSERT_TRUE (ui.waitForLogMessage ("Zero-cross trim: 0 samples removed from the active sweep."));
    expectResultReady (ui);
}

TEST (Generate, SweepShapingChangeWhileRunningDiscardsTheResult)
{
    ComponentWithGatedGenerator held;
    auto& ui = held.ui;

    ui.click ("generateButton");
    ASSERT_TRUE (held.generator->waitForCallsStarted (1));
    ui.slider ("levelSlider").setValue (-6.0, juce::sendNotificationSync);
    EXPECT_TRUE (ui.isEnabled ("generateButton"));

    held.generator->release (0);
    ASSERT_TRUE (ui.waitForLogMessage ("Generation discarded because sweep settings changed."));
    pumpFor (50);

    EXPECT_EQ (ui.logMessages(), juce::StringArray ({ readyLine, "Generating sweep...",
                                                      "Generation discarded because sweep settings changed." }));
    expectNoResult (ui);
    EXPECT_TRUE (ui.isEnabled ("generateButton"));
}

TEST (Generate, OutputNameEditWhileRunningKeepsTheResult)
{
    ComponentWithGatedGenerator held;
    auto& ui = held.ui;

    ui.click ("generateButton");
    ASSERT_TRUE (held.generator->waitForCallsStarted (1));
    ui.textEditor ("outputNameEditor").setText ("Room B");
    ASSERT_TRUE (pumpUntil ([&] { return ui.isEnabled ("generateButton"); }));

    held.generator->release (0);
    ASSERT_TRUE (ui.waitForLogMessage ("Zero-cross trim: 0 samples removed from the active sweep."));
    EXPECT_EQ (ui.countLogMessages ("Generation discarded because sweep settings changed."), 0);
    expectResultReady (ui);
}

TEST (Generate, TwoJobsUnderOneVersionAreBothAcceptedAndTheLaterStays)
{
    ComponentWithExport setup;
    auto& ui = setup.held.ui;
    givePostSilenceByCall (*setup.held.generator);

    ui.click ("generateButton");
    ASSERT_TRUE (setup.held.generator->waitForCallsStarted (1));
    ui.textEditor ("outputNameEditor").setText ("Room C");
    ASSERT_TRUE (pumpUntil ([&] { return ui.isEnabled ("generateButton"); }));
    ui.click ("generateButton");
    ASSERT_TRUE (setup.held.generator->waitForCallsStarted (2));

    setup.held.generator->release (0);
    ASSERT_TRUE (ui.waitForLogMessage ("Sweep generated: 11.00s, 528000 samples. Inverse: 480000 samples."));
    setup.held.generator->release (1);
    ASSERT_TRUE (ui.waitForLogMessage ("Sweep generated: 12.00s, 576000 samples. Inverse: 480000 samples."));

    EXPECT_EQ (ui.countLogMessagesStartingWith ("Zero-cross trim: "), 2);
    EXPECT_EQ (ui.countLogMessages ("Generation discarded because sweep settings changed."), 0);
    expectResultReady (ui);
    EXPECT_EQ (exportedSweepLength (ui, *setup.chooser, setup.folder), 576000);
}

TEST (Generate, NewerJobIsKeptWhenAnOlderOneFinishesLater)
{
    ComponentWithExport setup;
    auto& ui = setup.held.ui;
    givePostSilenceByCall (*setup.held.generator);

    ui.click ("generateButton");
    ASSERT_TRUE (setup.held.generator->waitForCallsStarted (1));
    ui.slider ("fadeInSlider").setValue (0.1, juce::sendNotificationSync);
    ui.click ("generateButton");
    ASSERT_TRUE (setup.held.generator->waitForCallsStarted (2));

    setup.held.generator->release (1);
    ASSERT_TRUE (ui.waitForLogMessage ("Sweep generated: 12.00s, 576000 samples. Inverse: 480000 samples."));
    setup.held.generator->release (0);
    ASSERT_TRUE (ui.waitForLogMessage ("Generation discarded because sweep settings changed."));

    EXPECT_EQ (ui.countLogMessagesStartingWith ("Sweep generated: "), 1);
    expectResultReady (ui);
    EXPECT_EQ (exportedSweepLength (ui, *setup.chooser, setup.folder), 576000);
}

TEST (Generate, RunningOutOfMemoryIsReportedAndGenerateWorksAgain)
{
    ComponentWithGatedGenerator held;
    auto& ui = held.ui;
    held.generator->failWithBadAlloc (0);

    ui.click ("generateButton");
    held.generator->release (0);
    ASSERT_TRUE (pumpUntil ([&] { return ui.countLogMessagesStartingWith ("ERROR: ") == 1; }));

    const auto errorLine = ui.logMessages()[2];
    EXPECT_TRUE (errorLine.containsIgnoreCase ("memory")) << errorLine;
    EXPECT_EQ (ui.countLogMessagesStartingWith ("Sweep generated: "), 0);
    expectNoResult (ui);
    EXPECT_TRUE (ui.isEnabled ("generateButton"));

    held.generator->release (1);
    EXPECT_TRUE (ui.generate());
}

TEST (Generate, DestroyingTheComponentWhileAJobRunsIsSafe)
{
    ComponentWithGatedGenerator held;

    held.ui.click ("generateButton");
    ASSERT_TRUE (held.generator->waitForCallsStarted (1));
    held.ui.destroy();

    held.generator->release (0);
    held.generator->waitForCallsFinished();
    pumpFor (100); // runs the completion, which finds no component
}
