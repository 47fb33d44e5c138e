// Prints how long the message thread is kept busy at a stretch, and how much memory the
// program takes at its peak, while the largest sweep the settings allow (10 s + 60 s + 30 s at
// 192000 Hz) is generated, exported and played. The window must never stall for more than
// 20 ms, and playback and export must share the result instead of copying it.
//
// Then a measurement in the measurement window, with the default sweep at 48000 Hz through the
// loopback test device at about real time: the longest stall over the whole measurement
// (target 20 ms), and the time from the device delivering the last sample that the measurement
// records to the window having drawn its pictures (target 1 s).
//
// Run it under a display that keeps its atoms (see add_display_test's KEEP_ATOMS):
//   xvfb-run -a -s "-screen 0 1920x1080x24 -noreset" build/tests/ui/message_thread_benchmark

#include "MeasureWindowSupport.h"
#include "UiTestSupport.h"
#include "app/HalvexApplication.h"
#include "tests/app/X11Properties.h"
#include "tests/benchmarks/PeakMemory.h"

#include <cstdio>
#include <mutex>
#include <utility>
#include <vector>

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

        /** When the longest gap since the last takeLongestGapMs() ended, in
            juce::Time::getMillisecondCounterHiRes()'s time. */
        double longestGapEndMs() const { return longestGapEndedMs; }

    private:
        void timerCallback() override
        {
            const auto now = juce::Time::getMillisecondCounterHiRes();

            if (lastTickMs > 0.0 && now - lastTickMs > longestGapMs)
            {
                longestGapMs = now - lastTickMs;
                longestGapEndedMs = now;
            }

            lastTickMs = now;
        }

        double lastTickMs = 0.0, longestGapMs = 0.0, longestGapEndedMs = 0.0;
    };

    void report (const char* phase, StallMonitor& monitor, bool succeeded)
    {
        std::printf ("%-40s longest message-thread stall %6.1f ms%s\n",
                     phase, monitor.takeLongestGapMs(), succeeded ? "" : "   (did not complete)");
    }

    //==============================================================================
    /** When each block reached the device's client, by the index of its first sample since the
        device started, and where the first block in which the client played anything starts. */
    class DeliveryLog
    {
    public:
        void started()
        {
            const std::scoped_lock lock (mutex);
            deliveredSamples = 0;
            firstSoundingStart = -1;
            blocks.clear();
        }

        void delivered (int numSamples, bool sounding)
        {
            const auto now = juce::Time::getMillisecondCounterHiRes();
            const std::scoped_lock lock (mutex);

            if (sounding && firstSoundingStart < 0)
                firstSoundingStart = deliveredSamples;

            blocks.push_back ({ deliveredSamples, now });
            deliveredSamples += numSamples;
        }

        juce::int64 firstSoundingSample() const
        {
            const std::scoped_lock lock (mutex);
            return firstSoundingStart;
        }

        /** When the block holding sample index arrived; 0 if it has not. */
        double timeOfSample (juce::int64 index) const
        {
            const std::scoped_lock lock (mutex);

            for (auto block = blocks.rbegin(); block != blocks.rend(); ++block)
                if (block->firstSample <= index)
                    return index < deliveredSamples ? block->timeMs : 0.0;

            return 0.0;
        }

    private:
        struct Block
        {
            juce::int64 firstSample;
            double timeMs;
        };

        mutable std::mutex mutex;
        juce::int64 deliveredSamples = 0, firstSoundingStart = -1;
        std::vector<Block> blocks;
    };

    /** Passes a device's blocks on to the client and tells the log of each one after the client
        has had it: its input is then delivered, and its output played. */
    class LoggingCallback final : public juce::AudioIODeviceCallback
    {
    public:
        LoggingCallback (juce::AudioIODevice& deviceToReport, DeliveryLog& logToUse) : device (deviceToReport), log (logToUse) {}

        void setClient (juce::AudioIODeviceCallback* newClient) { client = newClient; }

        void audioDeviceAboutToStart (juce::AudioIODevice*) override
        {
            log.started();
            client->audioDeviceAboutToStart (&device);
        }

        void audioDeviceIOCallbackWithContext (const float* const* inputs, int numInputs, float* const* outputs, int numOutputs,
                                               int numSamples, const juce::AudioIODeviceCallbackContext& context) override
        {
            client->audioDeviceIOCallbackWithContext (inputs, numInputs, outputs, numOutputs, numSamples, context);
            bool sounding = false;

            for (int channel = 0; channel < numOutputs; ++channel)
                sounding = sounding || juce::FloatVectorOperations::findMaximum (outputs[channel], numSamples) > 0.0f;

            log.delivered (numSamples, sounding);
        }

        void audioDeviceStopped() override { client->audioDeviceStopped(); }
        void audioDeviceError (const juce::String& message) override { client->audioDeviceError (message); }

    private:
        juce::AudioIODevice& device;
        DeliveryLog& log;
        juce::AudioIODeviceCallback* client = nullptr;
    };

    /** A device that is another device with its blocks logged. */
    class LoggedDevice final : public juce::AudioIODevice
    {
    public:
        LoggedDevice (std::unique_ptr<juce::AudioIODevice> deviceToWrap, DeliveryLog& log)
            : juce::AudioIODevice (deviceToWrap->getName(), deviceToWrap->getTypeName()),
              callback (*this, log),
              inner (std::move (deviceToWrap))
        {
        }

        juce::StringArray getOutputChannelNames() override { return inner->getOutputChannelNames(); }
        juce::StringArray getInputChannelNames() override { return inner->getInputChannelNames(); }
        juce::Array<double> getAvailableSampleRates() override { return inner->getAvailableSampleRates(); }
        juce::Array<int> getAvailableBufferSizes() override { return inner->getAvailableBufferSizes(); }
        int getDefaultBufferSize() override { return inner->getDefaultBufferSize(); }

        juce::String open (const juce::BigInteger& inputs, const juce::BigInteger& outputs, double rate, int bufferSize) override
        {
            return inner->open (inputs, outputs, rate, bufferSize);
        }

        void close() override { inner->close(); }
        bool isOpen() override { return inner->isOpen(); }

        void start (juce::AudioIODeviceCallback* client) override
        {
            callback.setClient (client);
            inner->start (&callback);
        }

        void stop() override { inner->stop(); }
        bool isPlaying() override { return inner->isPlaying(); }
        juce::String getLastError() override { return inner->getLastError(); }
        int getCurrentBufferSizeSamples() override { return inner->getCurrentBufferSizeSamples(); }
        double getCurrentSampleRate() override { return inner->getCurrentSampleRate(); }
        int getCurrentBitDepth() override { return inner->getCurrentBitDepth(); }
        juce::BigInteger getActiveOutputChannels() const override { return inner->getActiveOutputChannels(); }
        juce::BigInteger getActiveInputChannels() const override { return inner->getActiveInputChannels(); }
        int getOutputLatencyInSamples() override { return inner->getOutputLatencyInSamples(); }
        int getInputLatencyInSamples() override { return inner->getInputLatencyInSamples(); }
        int getXRunCount() const noexcept override { return inner->getXRunCount(); }

    private:
        LoggingCallback callback; // outlives the device, which may call it until it is gone
        const std::unique_ptr<juce::AudioIODevice> inner;
    };

    /** Another device type whose devices log their blocks. */
    class LoggedDeviceType final : public juce::AudioIODeviceType
    {
    public:
        LoggedDeviceType (std::unique_ptr<juce::AudioIODeviceType> typeToWrap, DeliveryLog& logToUse)
            : juce::AudioIODeviceType (typeToWrap->getTypeName()), inner (std::move (typeToWrap)), log (logToUse)
        {
        }

        void scanForDevices() override { inner->scanForDevices(); }
        juce::StringArray getDeviceNames (bool wantInputNames) const override { return inner->getDeviceNames (wantInputNames); }
        int getDefaultDeviceIndex (bool forInput) const override { return inner->getDefaultDeviceIndex (forInput); }
        bool hasSeparateInputsAndOutputs() const override { return inner->hasSeparateInputsAndOutputs(); }

        int getIndexOfDevice (juce::AudioIODevice* device, bool asInput) const override
        {
            return device != nullptr ? getDeviceNames (asInput).indexOf (device->getName()) : -1;
        }

        juce::AudioIODevice* createDevice (const juce::String& outputName, const juce::String& inputName) override
        {
            std::unique_ptr<juce::AudioIODevice> device (inner->createDevice (outputName, inputName));
            return device != nullptr ? new LoggedDevice (std::move (device), log) : nullptr;
        }

    private:
        const std::unique_ptr<juce::AudioIODeviceType> inner;
        DeliveryLog& log;
    };

    /** A transparent cover over the measurement's pictures: the window paints it right after
        them, so its first paint with a result shown is when the pictures are on screen. */
    class PaintProbe final : public juce::Component
    {
    public:
        explicit PaintProbe (MeasurementPlots& plotsToWatch) : plots (plotsToWatch)
        {
            setInterceptsMouseClicks (false, false);
            plots.addAndMakeVisible (*this);
            setBounds (plots.getLocalBounds());
        }

        ~PaintProbe() override { plots.removeChildComponent (this); }

        void paint (juce::Graphics&) override
        {
            if (plots.isShowing() && plots.isUpToDate() && firstPaintWithPicturesMs == 0.0)
                firstPaintWithPicturesMs = juce::Time::getMillisecondCounterHiRes();
        }

        double firstPaintWithPicturesMs = 0.0;

    private:
        MeasurementPlots& plots;
    };

    /** How long the longest of the pictures takes to draw, into an image of its size on screen:
        the window draws one per turn of the message loop. */
    double timeToDraw (MeasurementPlots& plots)
    {
        const auto& drawings = plots.drawings();
        const auto height = juce::jmax (1, plots.getHeight() / juce::jmax (1, (int) drawings.size()));
        double longest = 0.0;

        for (const auto& [name, draw] : drawings)
        {
            const auto start = juce::Time::getMillisecondCounterHiRes();
            renderPlotImage (draw, juce::jmax (1, plots.getWidth()), height);
            longest = juce::jmax (longest, juce::Time::getMillisecondCounterHiRes() - start);
        }

        return longest;
    }

    /** Ten measurements in the list, all shown: the plots draw them over one another, once as
        they are added and again at a new size of the window. */
    void benchmarkOverlay (MeasureSetup& setup, StallMonitor& monitor)
    {
        auto& list = setup.measurementList();
        auto& plots = setup.inWindow<MeasurementPlots> ("measurementPlots");
        const auto measurement = list.selected()->measured;
        const auto resize = [&] (const char* phase, int grow)
        {
            pumpFor (100);
            monitor.takeLongestGapMs();
            setup.window().setSize (setup.window().getWidth() + grow, setup.window().getHeight() + grow / 2);
            pumpFor (50);
            report (phase, monitor, pumpUntil ([&] { return plots.isUpToDate(); }, 10000));
        };

        resize ("one measurement, the window resized", 100);
        pumpFor (100);
        monitor.takeLongestGapMs();

        while (list.size() < 10)
            list.add (measurement);

        const auto overlaid = pumpUntil ([&] { return plots.countCurves() == 10 && plots.isUpToDate(); }, 10000);
        report ("ten overlaid measurements", monitor, overlaid);

        resize ("ten overlaid, the window resized", 100);
        std::printf ("%-40s   the longest picture takes %.1f ms to draw\n", "", timeToDraw (plots));
    }

    /** The default sweep, one take, measured in the window through the loopback device with its
        blocks about real time apart. */
    void benchmarkMeasurement()
    {
        const auto sweep = SweepParameters::defaults();
        DeliveryLog log;
        // 256-sample blocks at 48000 Hz last 5.3 ms: 5 ms apart is about real time.
        const LoopbackBehaviour behaviour { sweep.sampleRate, 256, 512, 5 };
        MeasureSetup setup ([&log, behaviour] { return std::make_unique<LoggedDeviceType> (makeLoopbackDeviceType (behaviour), log); });
        setup.ui.slider ("sweepTimeSlider").setValue (sweep.sweepTimeSeconds, juce::sendNotificationSync);
        setup.ui.slider ("postSilenceSlider").setValue (sweep.postSilenceSeconds, juce::sendNotificationSync);

        if (! setup.generateAndOpen())
        {
            std::printf ("measurement: the window did not open\n");
            return;
        }

        PaintProbe probe (setup.inWindow<MeasurementPlots> ("measurementPlots"));
        StallMonitor monitor;
        pumpFor (100);
        monitor.takeLongestGapMs();

        const auto measured = setup.measure (120000) && setup.lastMeasurementEnd().startsWith ("Measurement complete: ");
        pumpUntil ([&probe] { return probe.firstPaintWithPicturesMs > 0.0; }, 5000);
        const auto stallEndMs = monitor.longestGapEndMs();
        report ("measurement (default sweep, 1 take)", monitor, measured);
        std::printf ("%-40s   it ended %.0f ms before the pictures were on screen\n", "", probe.firstPaintWithPicturesMs - stallEndMs);
        std::printf ("%-40s   the longest picture takes %.1f ms to draw\n", "", timeToDraw (setup.inWindow<MeasurementPlots> ("measurementPlots")));

        // The engine records one take of the sweep and one block more (the device reports no
        // latency) from the block in which it starts playing.
        const auto sweepSamples = juce::roundToInt ((sweep.preSilenceSeconds + sweep.sweepTimeSeconds + sweep.postSilenceSeconds) * sweep.sampleRate);
        const auto lastNeeded = log.firstSoundingSample() + sweepSamples + behaviour.blockSize - 1;
        const auto deliveredMs = log.timeOfSample (lastNeeded);

        if (measured && deliveredMs > 0.0 && probe.firstPaintWithPicturesMs > 0.0)
            std::printf ("last recorded sample to pictures on screen: %.0f ms (target 1000 ms)\n",
                         probe.firstPaintWithPicturesMs - deliveredMs);
        else
            std::printf ("last recorded sample to pictures on screen: not measured\n%s\n",
                         setup.ui.logMessages().joinIntoString ("\n").toRawUTF8());

        if (measured)
            benchmarkOverlay (setup, monitor);
    }
} // namespace

int main()
{
    // Set up as the window tests are (tests/app/main.cpp), for the measurement window is a
    // top-level window: a standalone application, with the window manager's atoms in place.
    juce::JUCEApplicationBase::createInstance = [] () -> juce::JUCEApplicationBase* { return new HalvexApplication(); };
    X11Properties::createWindowManagerAtoms();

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

    std::printf ("\n");
    benchmarkMeasurement();
    return 0;
}
