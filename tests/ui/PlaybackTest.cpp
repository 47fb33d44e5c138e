#include "SampleSearch.h"
#include "UiTestSupport.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
    // 512-sample blocks: every millisecond plays about ten times faster than real time at
    // 48000 Hz, every 10 ms about in real time.
    constexpr int fastBlockIntervalMs = 1;
    constexpr int realTimeBlockIntervalMs = 10;

    struct PlaybackSetup
    {
        explicit PlaybackSetup (int blockIntervalMs, double deviceSampleRate = 48000.0)
            : output (std::make_shared<TestAudioOutput> (deviceSampleRate, blockIntervalMs)),
              ui (servicesWithTestDevice (output))
        {
        }

        /** Sets the sweep time and post-silence; the other settings keep their defaults. */
        SweepParameters useShortSweep (double sweepTimeSeconds, double postSilenceSeconds)
        {
            ui.slider ("sweepTimeSlider").setValue (sweepTimeSeconds, juce::sendNotificationSync);
            ui.slider ("postSilenceSlider").setValue (postSilenceSeconds, juce::sendNotificationSync);

            auto parameters = SweepParameters::defaults();
            parameters.sweepTimeSeconds = ui.slider ("sweepTimeSlider").getValue();
            parameters.postSilenceSeconds = ui.slider ("postSilenceSlider").getValue();
            return parameters;
        }

        bool startPlaying()
        {
            ui.click ("playButton");
            return ui.waitForLogMessage ("Playing sweep...");
        }

        /** True if every sample that the device plays from now on for about ms is zero. */
        bool staysSilentFor (int ms)
        {
            pumpFor (20); // the block under way when the sound stopped may still fade out
            const auto start = output->getNumSamplesRecorded();
            pumpFor (ms);
            const auto samples = output->getChannel (0);
            return samples.size() > start && std::all_of (samples.begin() + (long) start, samples.end(), [] (float x) { return x == 0.0f; });
        }

        /** True if the device plays sound within about ms from now. */
        bool soundsWithin (int ms)
        {
            const auto start = output->getNumSamplesRecorded();
            pumpFor (ms);
            const auto samples = output->getChannel (0);
            return std::any_of (samples.begin() + (long) start, samples.end(), [] (float x) { return x != 0.0f; });
        }

        std::shared_ptr<TestAudioOutput> output;
        ComponentUnderTest ui;
    };

    long firstNonZero (const std::vector<float>& samples) { return firstAbove (0.0f, samples); }
    long lastNonZero (const std::vector<float>& samples) { return lastAbove (0.0f, samples); }

    /** Samples from the first to the last one louder than -40 dBFS: the resampler's filter
        leaves a faint tail, and this measure ignores it. */
    long audibleSpan (const std::vector<float>& samples)
    {
        return lastAbove (0.01f, samples) - firstAbove (0.01f, samples);
    }

    void expectPlaying (ComponentUnderTest& ui)
    {
        EXPECT_FALSE (ui.isEnabled ("playButton"));
        EXPECT_TRUE (ui.isEnabled ("stopButton"));
        EXPECT_TRUE (ui.isEnabled ("exportButton"));
    }

    void expectReady (ComponentUnderTest& ui)
    {
        EXPECT_TRUE (ui.isEnabled ("playButton"));
        EXPECT_FALSE (ui.isEnabled ("stopButton"));
        EXPECT_TRUE (ui.isEnabled ("exportButton"));
    }
} // namespace

TEST (Playback, PlaysTheWholeSweepOnTheFirstChannelAndReportsItsEnd)
{
    PlaybackSetup setup (fastBlockIntervalMs);
    const auto parameters = setup.useShortSweep (0.5, 0.2);
    ASSERT_TRUE (setup.ui.generate());

    ASSERT_TRUE (setup.startPlaying());
    expectPlaying (setup.ui);
    ASSERT_TRUE (setup.ui.waitForLogMessage ("Playback finished."));
    expectReady (setup.ui);

    const auto expected = samplesOf (SweepGenerator::generate (parameters).sweep);
    const auto length = (long) expected.size();
    const auto played = setup.output->getChannel (0);
    const auto offset = firstNonZero (played) - firstNonZero (expected);

    // The device played silence before Play. The resampler, here at a ratio of 1, reads a few
    // samples ahead, so the transport may end just before the very last samples of the tail.
    ASSERT_GE (offset, 0);
    ASSERT_GE ((long) played.size(), offset + length);
    long mismatches = 0;
    for (long i = 0; i < length - 4; ++i)
        mismatches += played[(size_t) (offset + i)] != expected[(size_t) i] ? 1 : 0;
    EXPECT_EQ (mismatches, 0);
    EXPECT_EQ (lastNonZero (played), offset + lastNonZero (expected));

    const auto second = setup.output->getChannel (1);
    EXPECT_TRUE (std::all_of (second.begin(), second.end(), [] (float x) { return x == 0.0f; }));
}

TEST (Playback, SweepAt44100HzOnA48000HzDeviceKeepsItsDuration)
{
    PlaybackSetup setup (fastBlockIntervalMs, 48000.0);
    setup.ui.comboBox ("sampleRateBox").setSelectedItemIndex (0, juce::sendNotificationSync);
    auto parameters = setup.useShortSweep (0.5, 0.1);
    parameters.sampleRate = 44100.0;
    ASSERT_TRUE (setup.ui.generate());

    ASSERT_TRUE (setup.startPlaying());
    ASSERT_TRUE (setup.ui.waitForLogMessage ("Playback finished."));

    const auto sweepSpan = audibleSpan (samplesOf (SweepGenerator::generate (parameters).sweep));
    const auto playedSpan = audibleSpan (setup.output->getChannel (0));

    // Without the rate correction it would be 8 % short; the resampler's filter blurs its ends
    // by a few samples.
    const auto expectedSpan = sweepSpan * 48000.0 / 44100.0;
    EXPECT_NEAR ((double) playedSpan, expectedSpan, expectedSpan * 0.002);
}

TEST (Playback, StopEndsThePlaybackWithoutAFinishedLine)
{
    PlaybackSetup setup (realTimeBlockIntervalMs);
    ASSERT_TRUE (setup.ui.generate());
    ASSERT_TRUE (setup.startPlaying());
    ASSERT_TRUE (setup.soundsWithin (200));

    setup.ui.click ("stopButton");
    ASSERT_TRUE (setup.ui.waitForLogMessage ("Playback stopped."));

    expectReady (setup.ui);
    EXPECT_TRUE (setup.staysSilentFor (300));
    EXPECT_EQ (setup.ui.countLogMessages ("Playback finished."), 0);
}

TEST (Playback, StopAfterTheEndButBeforeItsNoticeLogsOnlyTheStop)
{
    PlaybackSetup setup (fastBlockIntervalMs);
    setup.useShortSweep (0.1, 0.0);
    ASSERT_TRUE (setup.ui.generate());

    // Without the message loop running, the transport's notice of the end stays queued.
    setup.ui.button ("playButton").onClick();
    std::this_thread::sleep_for (std::chrono::milliseconds (300));
    setup.ui.button ("stopButton").onClick();
    pumpFor (200);

    const auto messages = setup.ui.logMessages();
    EXPECT_EQ (messages.joinIntoString ("\n").fromFirstOccurrenceOf ("Playing sweep...", true, false),
               "Playing sweep...\nPlayback stopped.");
    expectReady (setup.ui);
}

TEST (Playback, WithoutAnAudioDeviceTheErrorIsLoggedAndPlayStaysEnabled)
{
    ComponentUnderTest ui (servicesWithoutAudioDevice());
    ASSERT_TRUE (ui.generate());

    ui.click ("playButton");
    ASSERT_TRUE (pumpUntil ([&] { return ui.countLogMessagesStartingWith ("ERROR: ") == 1; }));

    const auto messages = ui.logMessages();
    EXPECT_TRUE (messages[messages.size() - 1].containsIgnoreCase ("no audio output device")) << messages[messages.size() - 1];
    EXPECT_EQ (ui.countLogMessages ("Playing sweep..."), 0);
    expectReady (ui);
}

TEST (Playback, SweepShapingChangeStopsTheSoundSilently)
{
    PlaybackSetup setup (realTimeBlockIntervalMs);
    ASSERT_TRUE (setup.ui.generate());
    ASSERT_TRUE (setup.startPlaying());
    ASSERT_TRUE (setup.soundsWithin (200));
    const auto linesBefore = setup.ui.logLines();

    setup.ui.slider ("levelSlider").setValue (-6.0, juce::sendNotificationSync);

    EXPECT_FALSE (setup.ui.isEnabled ("playButton"));
    EXPECT_FALSE (setup.ui.isEnabled ("stopButton"));
    EXPECT_FALSE (setup.ui.isEnabled ("exportButton"));
    EXPECT_TRUE (setup.staysSilentFor (300));
    EXPECT_EQ (setup.ui.logLines(), linesBefore);
}

TEST (Playback, OutputNameEditKeepsTheSoundGoing)
{
    PlaybackSetup setup (realTimeBlockIntervalMs);
    ASSERT_TRUE (setup.ui.generate());
    ASSERT_TRUE (setup.startPlaying());

    setup.ui.textEditor ("outputNameEditor").setText ("Room D");

    EXPECT_TRUE (setup.soundsWithin (200));
    expectPlaying (setup.ui);
}

TEST (Playback, NewResultDuringPlaybackLeavesTheEarlierSweepPlaying)
{
    PlaybackSetup setup (realTimeBlockIntervalMs);
    ASSERT_TRUE (setup.ui.generate());
    ASSERT_TRUE (setup.startPlaying());
    ASSERT_TRUE (setup.ui.isEnabled ("generateButton"));

    ASSERT_TRUE (setup.ui.generate());

    expectPlaying (setup.ui);
    EXPECT_TRUE (setup.soundsWithin (200));
    EXPECT_EQ (setup.ui.countLogMessages ("Playback stopped."), 0);
    EXPECT_EQ (setup.ui.countLogMessages ("Playback finished."), 0);

    setup.ui.click ("stopButton");
    ASSERT_TRUE (setup.ui.waitForLogMessage ("Playback stopped."));
    expectReady (setup.ui);
}

TEST (Playback, ClosingDuringPlaybackIsSafe)
{
    PlaybackSetup setup (realTimeBlockIntervalMs);
    ASSERT_TRUE (setup.ui.generate());
    ASSERT_TRUE (setup.startPlaying());

    setup.ui.destroy();
    pumpFor (100); // the transport's pending notices find no listener
}
