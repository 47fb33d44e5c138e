// Prints how long the message thread is kept busy at a stretch, and how much memory the
// program takes at its peak, while the largest sweep the settings allow (10 s + 60 s + 30 s at
// 192000 Hz) is generated, exported and played. The window must never stall for more than
// 20 ms, and playback and export must share the result instead of copying it.
//
// Run it under a display: xvfb-run -a build/tests/ui/message_thread_benchmark

#include "UiTestSupport.h"
#include "tests/benchmarks/PeakMemory.h"

#include <cstdio>
#include <utility>

namespace
{
    /** Ticks on the message thread every millisecond and remembers the longest gap. */
    class StallMonitor final : private juce::Timer
    {
    public:
        StallMonitor() { startTimer (1); }
        ~StallMonitor() override { stopTimer(); }

        /** The longest gap since the last call, in milliseconds. */
        double takeLongestGapMs()
        {
            return std::exchange (longestGapMs, 0.0);
        }

    private:
        void timerCallback() override
        {
            const auto now = juce::Time::getMillisecondCounterHiRes();

            if (lastTickMs > 0.0)
                longestGapMs = juce::jmax (longestGapMs, now - lastTickMs);

            lastTickMs = now;
        }

        double lastTickMs = 0.0, longestGapMs = 0.0;
    };

    void report (const char* phase, StallMonitor& monitor, bool succeeded)
    {
        std::printf ("%-40s longest message-thread stall %6.1f ms%s\n",
                     phase, monitor.takeLongestGapMs(), succeeded ? "" : "   (did not complete)");
    }
} // namespace

int main()
{
    juce::ScopedJuceInitialiser_GUI juceInitialiser;

    TemporaryFolder folder;
    auto chooser = std::make_shared<FakeFolderChooser>();
    chooser->answerWith (folder.get());
    auto output = std::make_shared<TestAudioOutput> (48000.0, 10);

    auto services = servicesWithTestDevice (output);
    services.chooseOutputFolder = chooser->asFunction();
    ComponentUnderTest ui (std::move (services));

    ui.comboBox ("sampleRateBox").setSelectedItemIndex (4, juce::sendNotificationSync);
    ui.slider ("preSilenceSlider").setValue (10.0, juce::sendNotificationSync);
    ui.slider ("sweepTimeSlider").setValue (60.0, juce::sendNotificationSync);
    ui.slider ("postSilenceSlider").setValue (30.0, juce::sendNotificationSync);

    const auto baselineBytes = peakResidentBytes();
    StallMonitor monitor;
    pumpFor (100);
    report ("idle", monitor, true);

    report ("generate", monitor, ui.generate());
    report ("export (dialog, write, completion)", monitor, ui.exportFiles());

    ui.click ("playButton");
    report ("play", monitor, ui.waitForLogMessage ("Playing sweep..."));
    pumpFor (500);
    const auto singleResultPeakBytes = peakResidentBytes() - baselineBytes;

    report ("generate again while playing", monitor, ui.generate());
    report ("export while playing", monitor, ui.exportFiles());
    ui.click ("stopButton");
    report ("stop (frees the earlier sweep)", monitor, ui.waitForLogMessage ("Playback stopped."));

    ui.slider ("levelSlider").setValue (-6.0, juce::sendNotificationSync);
    pumpFor (100);
    report ("settings change (frees the result)", monitor, true);

    const double bufferBytes = (100.0 + 60.0) * 192000.0 * sizeof (float);
    const auto overallPeakBytes = peakResidentBytes() - baselineBytes;
    std::printf ("\nsweep + inverse buffers: %.1f MB\n", bufferBytes / 1.0e6);
    std::printf ("peak memory above the start, generate + export + play: %.1f MB (%.2f x the buffers)\n",
                 singleResultPeakBytes / 1.0e6, singleResultPeakBytes / bufferBytes);
    // A newer result arriving while the earlier one plays: two results at once.
    std::printf ("peak memory above the start, whole run: %.1f MB (%.2f x the buffers)\n",
                 overallPeakBytes / 1.0e6, overallPeakBytes / bufferBytes);
    return 0;
}
