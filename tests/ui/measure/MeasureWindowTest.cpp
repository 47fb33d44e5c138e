/*
 * Drives the measure window through its real controls against a simulated loopback device that
 * returns what is played after a known delay, so that log lines, labels, files and levels can be
 * compared with values worked out beforehand. A typical test generates a sweep, opens the window,
 * starts a run, pumps the message loop until a condition or a time limit is reached, then checks
 * the outcome. ASSERT guards the steps that later ones depend on; EXPECT collects independent
 * findings. Clicks and worker results arrive through the message loop, so a check made without
 * pumping sees the state before them.
 */
#include "MeasureWindowSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{
    // 256-sample blocks at 48000 Hz: every 5 ms is about real time, which leaves a test
    // seconds to act while a take runs; every millisecond runs about five times faster.
    constexpr int realTimeBlockIntervalMs = 5;

    // The float is compared with == in the meter tests, which works because an empty meter holds
    // exactly this value rather than one computed near it.
    constexpr float silentDbfs = -100.0f; // as LevelMeter reads an empty meter
} // namespace

//==============================================================================
TEST (MeasureButton, EnabledOnlyOnceASweepHasBeenGenerated)
{
    // Sending the slider change with sendNotificationSync runs its listeners before setValue
    // returns, so the button can be checked on the next line without pumping messages.
    MeasureSetup setup;
    EXPECT_FALSE (setup.ui.isEnabled ("measureButton"));

    ASSERT_TRUE (setup.ui.generate());
    EXPECT_TRUE (setup.ui.isEnabled ("measureButton"));

    // New sweep settings drop the sweep, and with it the button.
    setup.ui.slider ("sweepTimeSlider").setValue (2.0, juce::sendNotificationSync);
    EXPECT_FALSE (setup.ui.isEnabled ("measureButton"));
}

TEST (MeasureButton, SitsInTheMiddleOfTheButtonRowAsLargeAsExport)
{
    // Bounds are relative to the parent, so comparing them like this needs the three buttons to
    // share one parent component.
    ComponentUnderTest ui;
    const auto measure = ui.button ("measureButton").getBounds();
    const auto exportBounds = ui.button ("exportButton").getBounds();
    const auto play = ui.button ("playButton").getBounds();

    EXPECT_EQ (measure.getY(), exportBounds.getY());
    EXPECT_EQ (measure.getHeight(), exportBounds.getHeight());
    EXPECT_EQ (measure.getWidth(), exportBounds.getWidth());
    EXPECT_GT (measure.getX(), exportBounds.getRight());
    EXPECT_LT (measure.getRight(), play.getX());
    // The gaps on either side may differ by one pixel, because an odd remainder of the row's width
    // cannot be split evenly in whole pixels.
    EXPECT_NEAR (measure.getX() - exportBounds.getRight(), play.getX() - measure.getRight(), 1);
    EXPECT_EQ (ui.button ("measureButton").getButtonText(), "Measure...");
}

TEST (MeasureWindow, OpensOnceBesideTheMainWindow)
{
    MeasureSetup setup;
    ASSERT_TRUE (setup.generateAndOpen());

    EXPECT_TRUE (setup.window().isVisible());
    // Right of the main window, or as far right as the screen allows.
    const auto bounds = setup.window().getBounds();
    // A desktop with at least one display is needed here, since the result of getDisplayForRect is
    // dereferenced at once. The user area leaves out task bars and docks, so the window has to
    // keep clear of those too.
    const auto screen = juce::Desktop::getInstance().getDisplays().getDisplayForRect (bounds)->userArea;
    // Two placements pass: starting at or beyond the main window's right edge, or, where the
    // screen has no room for that, flush with the right edge of the usable area. In the second
    // case the windows may overlap.
    EXPECT_TRUE (bounds.getX() >= setup.ui.get().getScreenBounds().getRight() || bounds.getRight() == screen.getRight()) << bounds.toString();
    EXPECT_TRUE (screen.contains (bounds)) << bounds.toString();
    EXPECT_NE (ComponentUnderTest::findDescendant (setup.window(), "deviceSelector"), nullptr);
    // With no saved setup the first output and first input are chosen and no loopback input is
    // used. Other tests rely on these defaults when they leave the boxes alone.
    EXPECT_EQ (setup.inWindow<juce::ComboBox> ("outputChannelBox").getText(), "1: Out 1");
    EXPECT_EQ (setup.inWindow<juce::ComboBox> ("inputChannelBox").getText(), "1: In 1");
    EXPECT_EQ (setup.inWindow<juce::ComboBox> ("loopbackChannelBox").getText(), "None");
    EXPECT_FALSE (setup.inWindow<juce::Button> ("cancelMeasurementButton").isEnabled());

    // Too small to reach Measure is not offered: resizing stops at the minimum.
    setup.window().setBoundsConstrained (setup.window().getBounds().withSize (500, 350));
    EXPECT_EQ (setup.window().getWidth(), MeasureComponent::minimumWidth);
    EXPECT_EQ (setup.window().getHeight(), MeasureComponent::minimumHeight);
    const auto measure = setup.inWindow<juce::Button> ("startMeasurementButton").getBounds();
    EXPECT_TRUE (setup.window().getMeasureComponent().getLocalBounds().contains (measure)) << measure.toString();

    // The list's buttons still fit side by side.
    const auto average = setup.inWindow<juce::Button> ("averageMeasurementsButton").getBounds();
    const auto remove = setup.inWindow<juce::Button> ("removeMeasurementButton").getBounds();
    EXPECT_LT (average.getRight(), remove.getX());
    EXPECT_TRUE (setup.measurementList().getLocalBounds().contains (remove)) << remove.toString();

    // A second click brings the same window forward rather than opening another.
    setup.ui.click ("measureButton");
    // A second window could be opened by a message still in the queue, so time is given for that
    // before the count.
    pumpFor (100);
    int windows = 0;
    // The desktop's list holds every top-level component of the process, main window and popups
    // included; the cast picks out the measure windows among them.
    for (int i = 0; i < juce::Desktop::getInstance().getNumComponents(); ++i)
        windows += dynamic_cast<MeasureWindow*> (juce::Desktop::getInstance().getComponent (i)) != nullptr ? 1 : 0;

    EXPECT_EQ (windows, 1);
}

TEST (MeasureWindow, MeasuresTheKnownDelayOfTheLoopbackDevice)
{
    MeasureSetup setup; // 512 samples at 48000 Hz: 10.667 ms
    ASSERT_TRUE (setup.generateAndOpen());
    // Two takes instead of the default one, so that the count in the log line and in the figures
    // can be told from a fixed text.
    setup.inWindow<juce::Slider> ("takesSlider").setValue (2.0, juce::sendNotificationSync);

    setup.startMeasuring();
    ASSERT_TRUE (setup.waitForMeasurementEnd());

    const auto line = setup.completionLine();
    // The completion line is empty when the run ended in another way, so the whole log is printed
    // to show what happened instead.
    ASSERT_TRUE (line.isNotEmpty()) << setup.ui.logMessages().joinIntoString ("\n");
    EXPECT_TRUE (line.startsWith ("Measurement complete: latency 10.67 ms, peak-to-noise ")) << line;
    EXPECT_TRUE (line.endsWith (" dBFS, 2 takes, time zero from the reported latency.")) << line;
    // The simulated path adds no noise of its own that the test asks for, so a figure of 60 dB or
    // less would point at the processing rather than at the device.
    EXPECT_GT (figureAfter (line, "peak-to-noise "), 60.0) << line;

    // The sweep comes back unchanged: its peak is the played level, -3 dBFS.
    EXPECT_NEAR (figureAfter (line, "input peak "), -3.0, 0.1) << line;

    const auto figures = setup.windowText ("figuresLabel");
    EXPECT_TRUE (figures.contains ("Latency: 10.67 ms (512.0 samples)")) << figures;
    EXPECT_TRUE (figures.contains ("Takes: 2")) << figures;
    EXPECT_TRUE (figures.contains ("Reference: reported latency")) << figures;
    EXPECT_TRUE (setup.inWindow<MeasurementPlots> ("measurementPlots").isShowing());
    // A run may complete and still have logged an error on the way, which the checks of the
    // completion line would not notice.
    EXPECT_EQ (setup.ui.countLogMessagesStartingWith ("ERROR: "), 0) << setup.ui.logMessages().joinIntoString ("\n");
}

// A take is kept for 1.5 s. With 1 s of delay, the first 0.5 s of the sweep is all that arrives,
// so the run has to complete with a warning rather than fail. The sweep rises in frequency, so
// what is lost is the high end, and the lower limit of 20.0 Hz stays.
TEST (MeasureWindow, LogsTheAnalysisWarningsOfARecordingCutShort)
{
    // The sweep lasts 1 s with 0.5 s after it, and a take keeps as much as was played: 1 s of
    // delay leaves half the sweep in it, which holds the response up to f1 (f2 / f1)^0.5 = 633 Hz.
    LoopbackBehaviour behaviour;
    behaviour.delaySamples = 48000;
    MeasureSetup setup (behaviour);
    ASSERT_TRUE (setup.generateAndOpen());

    setup.startMeasuring();
    ASSERT_TRUE (setup.waitForMeasurementEnd());

    const auto log = setup.ui.logMessages().joinIntoString ("\n");
    EXPECT_TRUE (setup.completionLine().startsWith ("Measurement complete: latency 1000.00 ms, ")) << log;
    EXPECT_TRUE (log.contains ("Warning: The recording stops 0.500 s before the sweep ended: it is cut at the high end, "
                               "and the response is valid only from 20.0 Hz to 633 Hz")) << log;
    EXPECT_TRUE (setup.windowText ("figuresLabel").contains ("Clock drift: ")) << setup.windowText ("figuresLabel");
}

TEST (MeasureWindow, TakesTimeZeroFromTheLoopbackInput)
{
    // Output 2 wired to input 2 shares the delay of output 1 to input 1: no latency is left.
    MeasureSetup setup;
    ASSERT_TRUE (setup.generateAndOpen());
    // ComboBox::setText selects the item whose text matches exactly. A text that matches no item
    // would be displayed with no item selected, so the strings in these tests have to follow the
    // channel labels to the letter.
    setup.inWindow<juce::ComboBox> ("loopbackChannelBox").setText ("2: In 2", juce::sendNotificationSync);

    setup.startMeasuring();
    ASSERT_TRUE (setup.waitForMeasurementEnd());

    const auto line = setup.completionLine();
    // Both paths are delayed by 512 samples, and time zero is taken from the loopback: 512 - 512 =
    // 0, where the same device without a loopback input gives 10.67 ms.
    EXPECT_TRUE (line.startsWith ("Measurement complete: latency 0.00 ms, ")) << setup.ui.logMessages().joinIntoString ("\n");
    EXPECT_TRUE (line.endsWith (", 1 take, time zero from the loopback.")) << line;
    EXPECT_TRUE (setup.windowText ("figuresLabel").contains ("Reference: loopback"));
}

TEST (MeasureWindow, CancelMidTakeKeepsNothing)
{
    // The initialiser gives sample rate, block size, delay in samples and the interval between
    // blocks in milliseconds. A take of 1.5 s is 72000 samples or about 281 blocks, so it lasts
    // about 1.4 s at this pace, against about 0.3 s at one block per millisecond.
    MeasureSetup setup ({ 48000.0, 256, 512, realTimeBlockIntervalMs });
    ASSERT_TRUE (setup.generateAndOpen());
    // Four takes last about 5.6 s at this pace, longer than the 5 s allowed after the click below,
    // so a cancel that merely let the run finish would be caught.
    setup.inWindow<juce::Slider> ("takesSlider").setValue (4.0, juce::sendNotificationSync);

    setup.startMeasuring();
    // The click has to land inside a take. Cancelling before recording began would exercise a
    // different, easier path.
    ASSERT_TRUE (setup.waitUntilRecording());
    EXPECT_TRUE (setup.inWindow<juce::Button> ("cancelMeasurementButton").isEnabled());
    EXPECT_FALSE (setup.inWindow<juce::Button> ("startMeasurementButton").isEnabled());

    // triggerClick posts the click as a message and returns at once; the pumping inside the wait
    // that follows is what delivers it.
    setup.inWindow<juce::Button> ("cancelMeasurementButton").triggerClick();
    ASSERT_TRUE (setup.waitForMeasurementEnd (5000));

    EXPECT_EQ (setup.ui.countLogMessages ("Measurement cancelled."), 1);
    EXPECT_EQ (setup.ui.countLogMessagesStartingWith ("Measurement complete: "), 0);
    EXPECT_EQ (setup.windowText ("statusLabel"), "Measurement cancelled; nothing was kept.");
    EXPECT_TRUE (setup.windowText ("figuresLabel").isEmpty());
    // isShowing also needs the parents to be visible and the window to be on screen, so it tells
    // what the user sees, where isVisible reads just the component's own flag.
    EXPECT_FALSE (setup.inWindow<MeasurementPlots> ("measurementPlots").isShowing());
    EXPECT_TRUE (setup.inWindow<juce::Button> ("startMeasurementButton").isEnabled());
    EXPECT_FALSE (setup.inWindow<juce::Button> ("saveMeasurementButton").isEnabled());
    // Saving is a separate step, so a cancelled run must leave nothing on disk, temporary files
    // included.
    EXPECT_TRUE (setup.folder.getFiles().isEmpty());

    // The meter goes on with the input, silent now, rather than hold the sweep's peak: once the
    // last of the sweep has come back, it empties within its hold and fall of about 4 s.
    auto& meter = setup.inWindow<LevelMeter> ("inputLevelMeter");
    // The held peak is the last part of the meter to empty, so waiting for it covers the bar as
    // well. The limit of 10 s leaves room beyond the 4 s or so of hold and fall.
    EXPECT_TRUE (pumpUntil ([&] { return meter.getHeldPeakDbfs() == silentDbfs; }, 10000)) << meter.getHeldPeakDbfs();
}

TEST (MeasureWindow, SaysWhenTheResultBelongsToEarlierSettings)
{
    MeasureSetup setup;
    ASSERT_TRUE (setup.generateAndOpen());
    setup.startMeasuring();
    ASSERT_TRUE (setup.waitForMeasurementEnd());
    // Checking that a note is absent proves little right after the run, as it might still be on
    // its way; 100 ms of messages gives it the chance to show up.
    pumpFor (100);
    EXPECT_TRUE (setup.windowText ("noteLabel").isEmpty());
    const auto figures = setup.windowText ("figuresLabel");

    setup.ui.slider ("sweepTimeSlider").setValue (1.5, juce::sendNotificationSync);
    // The note is awaited rather than read at once, because the main window's change reaches the
    // measure window by way of the message loop.
    ASSERT_TRUE (pumpUntil ([&] { return setup.windowText ("noteLabel").isNotEmpty(); }, 2000));
    EXPECT_TRUE (setup.windowText ("noteLabel").contains ("earlier sweep settings"));
    // The result stays on display unaltered. The note marks it as out of date and does not clear
    // or recompute the figures.
    EXPECT_EQ (setup.windowText ("figuresLabel"), figures);
}

TEST (MeasureWindow, SettingsChangedWhileMeasuringDoNotDisturbTheMeasurement)
{
    MeasureSetup setup ({ 48000.0, 256, 512, realTimeBlockIntervalMs });
    ASSERT_TRUE (setup.generateAndOpen());
    setup.startMeasuring();
    ASSERT_TRUE (setup.waitUntilRecording());

    // A sweep of 3 s replaces the settings while the first one is being recorded. The run must go
    // on with the sweep it started with: recording one and analysing against the other would not
    // give a latency of 10.67 ms.
    setup.ui.slider ("sweepTimeSlider").setValue (3.0, juce::sendNotificationSync);
    ASSERT_TRUE (setup.waitForMeasurementEnd());

    EXPECT_TRUE (setup.completionLine().startsWith ("Measurement complete: latency 10.67 ms, ")) << setup.ui.logMessages().joinIntoString ("\n");
    // The note is due even though the change came before the result, since what is compared is the
    // sweep measured and the settings now in force.
    EXPECT_TRUE (pumpUntil ([&] { return setup.windowText ("noteLabel").contains ("earlier sweep settings"); }, 2000));
}

TEST (MeasureWindow, MeasureStopsPlayback)
{
    // Playback gets an output of its own, apart from the loopback device, so the test can tell
    // playing from measuring while both exist.
    auto playbackOutput = std::make_shared<TestAudioOutput> (48000.0, 10);
    MeasureSetup setup (LoopbackBehaviour {}, playbackOutput);
    ASSERT_TRUE (setup.generateAndOpen());

    setup.ui.click ("playButton");
    ASSERT_TRUE (setup.ui.waitForLogMessage ("Playing sweep..."));

    setup.startMeasuring();
    // This message has to come before the measurement's own end, as playback must let go of the
    // audio device before a take can use it.
    ASSERT_TRUE (setup.ui.waitForLogMessage ("Playback stopped: the measurement takes the audio device."));
    EXPECT_FALSE (setup.ui.isEnabled ("stopButton"));
    ASSERT_TRUE (setup.waitForMeasurementEnd());
    EXPECT_TRUE (setup.completionLine().isNotEmpty()) << setup.ui.logMessages().joinIntoString ("\n");
    // Play comes back after the run. Playback itself was stopped for good, not paused, and does
    // not resume on its own.
    EXPECT_TRUE (setup.ui.isEnabled ("playButton"));
}

// The counterpart of the test above: with a measurement running first, playback may not start, so
// the button is disabled rather than the run being interrupted.
TEST (MeasureWindow, PlayIsHeldBackWhileMeasuring)
{
    MeasureSetup setup ({ 48000.0, 256, 512, realTimeBlockIntervalMs });
    ASSERT_TRUE (setup.generateAndOpen());
    EXPECT_TRUE (setup.ui.isEnabled ("playButton"));

    setup.startMeasuring();
    ASSERT_TRUE (setup.waitUntilRecording());
    EXPECT_FALSE (setup.ui.isEnabled ("playButton"));

    // The run must also survive to its end with a result, which shows that the disabled state
    // follows the measurement and is lifted by it.
    ASSERT_TRUE (setup.waitForMeasurementEnd());
    EXPECT_TRUE (setup.completionLine().isNotEmpty()) << setup.ui.logMessages().joinIntoString ("\n");
    EXPECT_TRUE (setup.ui.isEnabled ("playButton"));
}

TEST (MeasureWindow, EnterMeasuresAndEscapeCancels)
{
    MeasureSetup setup ({ 48000.0, 256, 512, realTimeBlockIntervalMs });
    ASSERT_TRUE (setup.generateAndOpen());
    auto& content = setup.window().getMeasureComponent();

    // Calling keyPressed directly avoids depending on keyboard focus, which a test machine may not
    // give the window. The return value tells JUCE whether the key was used; false lets it travel
    // on to the parent components.
    ASSERT_TRUE (content.keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
    ASSERT_TRUE (setup.waitUntilRecording());
    ASSERT_TRUE (content.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    ASSERT_TRUE (setup.waitForMeasurementEnd (5000));
    EXPECT_EQ (setup.lastMeasurementEnd(), "Measurement cancelled.");

    // With nothing running, Escape is left to others.
    EXPECT_FALSE (content.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
}

TEST (MeasureWindow, AFailedRunMarksThePicturesAsThePreviousResult)
{
    // Needs one complete run first, so that there is a result for the cancelled run to fall back
    // on. Without it the window would show no figures at all, as in CancelMidTakeKeepsNothing.
    MeasureSetup setup ({ 48000.0, 256, 512, realTimeBlockIntervalMs });
    ASSERT_TRUE (setup.generateAndOpen());
    ASSERT_TRUE (setup.measure());
    pumpFor (100);
    EXPECT_TRUE (setup.windowText ("noteLabel").isEmpty());
    const auto figures = setup.windowText ("figuresLabel");

    setup.startMeasuring();
    ASSERT_TRUE (setup.waitUntilRecording());
    setup.inWindow<juce::Button> ("cancelMeasurementButton").triggerClick();
    ASSERT_TRUE (setup.waitForMeasurementEnd (5000));
    pumpFor (100);

    EXPECT_EQ (setup.windowText ("figuresLabel"), figures);
    // The figures are still valid, but they are not those of the run that has just ended, and this
    // note is what tells the user so.
    EXPECT_EQ (setup.windowText ("noteLabel"), "Note: the pictures and figures are those of the previous measurement.");

    // The next result replaces them, and the note goes.
    ASSERT_TRUE (setup.measure());
    pumpFor (100);
    EXPECT_TRUE (setup.windowText ("noteLabel").isEmpty());
}

TEST (MeasureWindow, ClosingMidMeasurementCancelsAndWaits)
{
    MeasureSetup setup ({ 48000.0, 256, 512, realTimeBlockIntervalMs });
    ASSERT_TRUE (setup.generateAndOpen());
    setup.startMeasuring();
    ASSERT_TRUE (setup.waitUntilRecording());

    // Closing asks for a cancel and the window goes once the worker has stopped, so its
    // disappearance is awaited for up to 5 s instead of being expected on return.
    setup.window().closeButtonPressed();
    ASSERT_TRUE (pumpUntil ([] { return findMeasureWindow() == nullptr; }, 5000));
    // Messages the worker posted before it stopped are delivered now, with the window already
    // gone. None of them may revive the result or touch the destroyed components.
    pumpFor (100);

    // The worker's result went with the window; the main window says so and carries on.
    EXPECT_EQ (setup.ui.countLogMessagesStartingWith ("Measurement complete: "), 0);
    // The cancel has to be the last entry, not just present: anything logged after it would come
    // from a run that had not really ended.
    EXPECT_EQ (setup.ui.logMessages()[setup.ui.logMessages().size() - 1], "Measurement cancelled.");
    EXPECT_TRUE (setup.ui.isEnabled ("measureButton"));
    EXPECT_TRUE (setup.ui.isEnabled ("playButton"));
}

TEST (MeasureWindow, QuittingMidMeasurementCancelsAndWaits)
{
    MeasureSetup setup ({ 48000.0, 256, 512, realTimeBlockIntervalMs });
    ASSERT_TRUE (setup.generateAndOpen());
    setup.startMeasuring();
    ASSERT_TRUE (setup.waitUntilRecording());

    // No pumping happens between this call and the next check, so the window must be gone by the
    // time destroy returns. Leaving it to a later message would not work at exit, when no message
    // loop is left to deliver it.
    setup.ui.destroy();
    EXPECT_EQ (findMeasureWindow(), nullptr);
    // Gives leftover messages the chance to run after the destruction; one that still referred to
    // the window or the worker would show up here as a crash.
    pumpFor (100);
}

TEST (MeasureWindow, SaveWritesTheSetUnderTheNameChosenAndSaysSoInTheWindow)
{
    MeasureSetup setup;
    ASSERT_TRUE (setup.generateAndOpen());
    EXPECT_FALSE (setup.inWindow<juce::Button> ("saveMeasurementButton").isEnabled());
    setup.startMeasuring();
    ASSERT_TRUE (setup.waitForMeasurementEnd());
    ASSERT_TRUE (setup.inWindow<juce::Button> ("saveMeasurementButton").isEnabled());

    // StringArray compares element by element, so the order counts as well as the names. The
    // twelve files are the impulse response, the recording, the report and nine pictures, which is
    // where the 11 in the status text comes from.
    const juce::StringArray files { "room_ir.wav", "room_recording.wav", "room_report.json", "room_etc.png",
                                    "room_magnitude.png", "room_distortion.png", "room_impulse.png", "room_step.png",
                                    "room_phase.png", "room_groupdelay.png", "room_decay.png", "room_reverberation.png" };
    EXPECT_EQ (setup.save(), files) << setup.ui.logMessages().joinIntoString ("\n");
    EXPECT_EQ (setup.saveDialogs->lastSuggestion(), setup.folder.get().getChildFile ("room")); // the main window's folder and name
    EXPECT_EQ (setup.windowText ("statusLabel"), "Saved: room_ir.wav and 11 more files in " + setup.folder.get().getFullPathName() + ".");
    EXPECT_EQ (setup.folder.getFiles().size(), 12); // no temporary file left behind

    // The impulse response is written as 32-bit float, at the sweep's rate.
    const auto ir = readWavInfo (setup.folder.get().getChildFile ("room_ir.wav"));
    EXPECT_EQ (ir.bitsPerSample, 32);
    EXPECT_EQ (ir.sampleRate, 48000.0);

    // Parsing a missing or broken file yields an empty var, whose properties are empty too, so
    // these checks fail with a readable message instead of crashing.
    const auto report = juce::JSON::parse (setup.folder.get().getChildFile ("room_report.json"));
    EXPECT_EQ ((int) report["takes"], 1);
    EXPECT_EQ (report["timeReference"].toString(), "reported latency");
    EXPECT_EQ ((int) report["inputChannel"], 1);

    // The loopback passes the sweep unchanged: 0 dB across the band, to within a tenth of a dB.
    const auto response = report["measurement"]["frequencyResponse"];
    const auto* frequencies = response["frequenciesHz"].getArray();
    const auto* levels = response["smoothedMagnitudeDb"].getArray();
    // getArray returns null for a property that is absent or not an array, and the loop below
    // indexes both arrays by one counter, so presence and equal length are settled first.
    ASSERT_TRUE (frequencies != nullptr && levels != nullptr && frequencies->size() == levels->size());

    for (int i = 0; i < frequencies->size(); ++i)
    {
        const auto frequencyHz = (double) (*frequencies)[i];

        if (frequencyHz >= 100.0 && frequencyHz <= 10000.0)
        {
            EXPECT_NEAR ((double) (*levels)[i], 0.0, 0.1) << frequencyHz << " Hz";
        }
    }

    // Its peak lies 512 samples after time zero.
    EXPECT_NEAR ((double) report["measurement"]["figures"]["latencySamples"], 512.0, 0.05);
}

TEST (MeasureWindow, SaveAsksBeforeReplacingAnEarlierSet)
{
    MeasureSetup setup;
    ASSERT_TRUE (setup.generateAndOpen());
    ASSERT_TRUE (setup.measure());
    const auto chosen = setup.folder.get().getChildFile ("hall");
    setup.saveDialogs->answerWith (chosen);
    ASSERT_EQ (setup.save().size(), 12);
    const auto ir = chosen.getSiblingFile ("hall_ir.wav");
    // Plain text in place of the WAV file makes a replacement visible: the content shows whether
    // the file was left alone or written again.
    ASSERT_TRUE (ir.replaceWithText ("earlier"));
    // The first save found no files of that name, so it had no reason to ask.
    EXPECT_EQ (setup.saveDialogs->getQuestionsAsked(), 0);

    EXPECT_EQ (setup.saveAndWaitForStatus(), "Not saved: the existing files were kept.");
    EXPECT_EQ (setup.saveDialogs->lastQuestion(),
               "Files of a measurement named \"hall\" are already in " + setup.folder.get().getFullPathName() + ". Replace them?");
    EXPECT_EQ (ir.loadFileAsString(), "earlier");

    setup.saveDialogs->replaceWhenAsked (true);
    EXPECT_TRUE (setup.saveAndWaitForStatus().startsWith ("Saved: hall_ir.wav and 11 more files in "));
    // The count runs over the whole test: one question refused, one accepted.
    EXPECT_EQ (setup.saveDialogs->getQuestionsAsked(), 2);
    // Being readable as a 32-bit WAV file shows that the text written above has been replaced. The
    // folder still holds twelve files, so the new set took the old names.
    EXPECT_EQ (readWavInfo (ir).bitsPerSample, 32);
    EXPECT_EQ (setup.folder.getFiles().size(), 12);
}

TEST (MeasureWindow, SaveWithoutANameOrCancelledWritesNothing)
{
    MeasureSetup setup;
    ASSERT_TRUE (setup.generateAndOpen());
    ASSERT_TRUE (setup.measure());

    // Three ways of giving no usable name: the folder itself, a name of nothing but spaces, and
    // the empty File that stands for a dismissed dialog. Cancelling is the user's choice, so its
    // status carries no ERROR prefix.
    const struct
    {
        juce::File answer;
        juce::String status;
    } cases[] {
        { setup.folder.get(), "ERROR: Not saved: give the measurement's files a name." },
        { setup.folder.get().getChildFile ("  "), "ERROR: Not saved: give the measurement's files a name." },
        { juce::File(), "Not saved: the save dialog was cancelled." },
    };

    for (const auto& [answer, status] : cases)
    {
        setup.saveDialogs->answerWith (answer);
        EXPECT_EQ (setup.saveAndWaitForStatus(), status) << answer.getFullPathName();
        EXPECT_TRUE (setup.folder.getFiles().isEmpty());
        // The result must outlive a refused save; the next case of the loop depends on it, as no
        // new measurement is made.
        EXPECT_TRUE (setup.inWindow<juce::Button> ("saveMeasurementButton").isEnabled());
    }
}

TEST (MeasureWindow, ReopenedWindowKeepsItsSetupAndResult)
{
    MeasureSetup setup;
    ASSERT_TRUE (setup.generateAndOpen());
    setup.inWindow<juce::ComboBox> ("loopbackChannelBox").setText ("2: In 2", juce::sendNotificationSync);
    setup.inWindow<juce::Slider> ("takesSlider").setValue (2.0, juce::sendNotificationSync);
    // Values that differ from what a fresh window shows, so that finding them after reopening
    // cannot be put down to defaults.
    setup.inWindow<juce::ComboBox> ("smoothingBox").setSelectedId (12, juce::sendNotificationSync);
    ASSERT_TRUE (setup.measure());
    const auto figures = setup.windowText ("figuresLabel");

    ASSERT_TRUE (setup.closeWindow());
    setup.ui.click ("measureButton");
    // The open window is found anew because inWindow looks inside the current one; references to
    // controls of the closed window would dangle.
    ASSERT_TRUE (pumpUntil ([] { return findMeasureWindow() != nullptr; }));

    EXPECT_EQ (setup.inWindow<juce::ComboBox> ("loopbackChannelBox").getText(), "2: In 2");
    EXPECT_EQ (setup.inWindow<juce::Slider> ("takesSlider").getValue(), 2.0);
    EXPECT_EQ (setup.inWindow<juce::ComboBox> ("smoothingBox").getSelectedId(), 12);
    EXPECT_EQ (setup.windowText ("figuresLabel"), figures);
    EXPECT_TRUE (setup.inWindow<MeasurementPlots> ("measurementPlots").isShowing());
    EXPECT_TRUE (setup.inWindow<juce::Button> ("saveMeasurementButton").isEnabled());

    // The device, let go while the window was closed, measures again.
    ASSERT_TRUE (setup.measure());
    // The count of two matters because measure() also returns true when a run ends in an error. A
    // device that could not be opened again would leave the count at one.
    EXPECT_EQ (setup.ui.countLogMessagesStartingWith ("Measurement complete: "), 2) << setup.ui.logMessages().joinIntoString ("\n");
}

TEST (MeasureWindow, SetupAndPlaceComeBackInTheNextRun)
{
    MeasureSetup setup;
    ASSERT_TRUE (setup.generateAndOpen());
    // Input and loopback are swapped against their natural order, and no box is left at its
    // default of Out 1, In 1 or None, so a setup that was lost or mixed up cannot pass.
    setup.inWindow<juce::ComboBox> ("outputChannelBox").setText ("2: Out 2", juce::sendNotificationSync);
    setup.inWindow<juce::ComboBox> ("inputChannelBox").setText ("2: In 2", juce::sendNotificationSync);
    setup.inWindow<juce::ComboBox> ("loopbackChannelBox").setText ("1: In 1", juce::sendNotificationSync);
    setup.inWindow<juce::Slider> ("takesSlider").setValue (3.0, juce::sendNotificationSync);
    setup.inWindow<juce::ComboBox> ("smoothingBox").setSelectedId (24, juce::sendNotificationSync);
    const auto screen = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;
    // Placed away from the screen's corner and above the minimum size in both directions, so
    // applying the size limits on restoring leaves the rectangle as it is and the exact comparison
    // at the end holds.
    const auto placed = juce::Rectangle<int> (MeasureComponent::minimumWidth + 20, MeasureComponent::minimumHeight + 10).withPosition (screen.getPosition() + juce::Point<int> (15, 25));
    setup.window().setBounds (placed);
    pumpFor (100);

    setup.restartProgram();
    EXPECT_TRUE (setup.home.settingsFile().existsAsFile());
    // The sweep has to be generated again after the restart, because the button that opens the
    // window stays disabled until there is one.
    ASSERT_TRUE (setup.generateAndOpen());

    EXPECT_EQ (setup.inWindow<juce::ComboBox> ("outputChannelBox").getText(), "2: Out 2");
    EXPECT_EQ (setup.inWindow<juce::ComboBox> ("inputChannelBox").getText(), "2: In 2");
    EXPECT_EQ (setup.inWindow<juce::ComboBox> ("loopbackChannelBox").getText(), "1: In 1");
    EXPECT_EQ (setup.inWindow<juce::Slider> ("takesSlider").getValue(), 3.0);
    EXPECT_EQ (setup.inWindow<juce::ComboBox> ("smoothingBox").getSelectedId(), 24);
    EXPECT_EQ (setup.window().getBounds(), placed);
}

TEST (MeasureWindow, TheGateComesBackInTheNextRun)
{
    MeasureSetup setup;
    ASSERT_TRUE (setup.generateAndOpen());
    setup.inWindow<juce::Slider> ("gateRightLength").setValue (3.5, juce::sendNotificationSync);
    setup.inWindow<juce::ComboBox> ("gateLeftShape").setText ("Rectangular", juce::sendNotificationSync);
    setup.inWindow<juce::Button> ("gateCyclesToggle").triggerClick();
    // The toggle's click is a posted message. It is given time to arrive before the number of
    // cycles is set, so that the slider changes with the cycles already switched on.
    pumpFor (50);
    setup.inWindow<juce::Slider> ("gateCycles").setValue (8.0, juce::sendNotificationSync);
    pumpFor (100);

    setup.restartProgram();
    ASSERT_TRUE (setup.generateAndOpen());

    const auto& view = setup.inWindow<GatingView> ("gatingView");
    // Two parts of the gate were changed, the left shape and the right length. The other two, 0.5
    // ms and the Tukey shape, are the defaults, so this checks that saving a part does not disturb
    // the rest.
    EXPECT_EQ (toString (view.chosenGate()), "0.5ms:rectangular,3.5ms:tukey");
    // The value is optional because it applies while the toggle is on; getting 8.0 back shows that
    // both the toggle and the number were restored.
    EXPECT_EQ (view.chosenCyclesPerWindow(), std::optional<double> (8.0));
    EXPECT_DOUBLE_EQ (setup.inWindow<juce::Slider> ("gateRightLength").getValue(), 3.5);
}

TEST (MeasureWindow, RoomAcousticsComeWithTheResultInTheBandsChosen)
{
    MeasureSetup setup;
    ASSERT_TRUE (setup.generateAndOpen());
    setup.inWindow<juce::Button> ("roomAcousticsTab").triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return setup.inWindow<juce::Component> ("roomAcousticsView").isVisible(); }));
    EXPECT_FALSE (setup.inWindow<juce::Component> ("measurementPlots").isVisible());
    auto& table = setup.inWindow<RoomFiguresTable> ("roomFiguresTable");
    auto& rows = *setup.inWindow<juce::TableListBox> ("roomTable").getTableListBoxModel();
    auto& title = setup.inWindow<juce::Label> ("roomTableTitle");

    ASSERT_TRUE (setup.measure());
    // The title is the signal that the room figures have arrived. They are analysed separately
    // from the response, so the end of the measurement does not yet mean that the table is filled.
    ASSERT_TRUE (pumpUntil ([&] { return title.getText().startsWith ("Room acoustics in octave bands"); })) << title.getText();
    // Eight octave bands from 63 Hz to 8 kHz and one broadband row make nine, with the broadband
    // row last at index 8.
    ASSERT_EQ (rows.getNumRows(), 9);
    EXPECT_EQ (table.cellText (0, 1), "63 Hz");
    EXPECT_EQ (table.cellText (7, 1), "8 kHz");
    EXPECT_EQ (table.cellText (8, 1), "Broadband");

    // Other bands: analysed again, with Save held back until the figures that it writes are in.
    auto& bands = setup.inWindow<juce::ComboBox> ("roomBandsBox");
    bands.setSelectedItemIndex (1, juce::sendNotificationSync);
    // Checked with no pumping in between: Save has to be disabled within the selection's own
    // notification. Otherwise a quick click could write a report whose bands differ from those
    // chosen.
    EXPECT_FALSE (setup.inWindow<juce::Button> ("saveMeasurementButton").isEnabled());
    ASSERT_TRUE (pumpUntil ([&] { return title.getText().startsWith ("Room acoustics in one-third octave bands"); })) << title.getText();
    // From 50 Hz to 10 kHz there are 24 one-third octave bands, which with the broadband row gives
    // 25; the last band is therefore at index 23.
    ASSERT_EQ (rows.getNumRows(), 25);
    EXPECT_EQ (table.cellText (0, 1), "50 Hz");
    EXPECT_EQ (table.cellText (23, 1), "10 kHz");
    EXPECT_TRUE (setup.inWindow<juce::Button> ("saveMeasurementButton").isEnabled());

    ASSERT_EQ (setup.save().size(), 12);
    const auto report = juce::JSON::parse (setup.folder.get().getChildFile ("room_report.json"));
    // The report lists the 24 bands without the broadband row, which is why this is one less than
    // the table's rows. It also shows that the save took the new analysis and not the octave one.
    EXPECT_EQ (report["room"]["bands"].size(), 24);
}

TEST (MeasureWindow, SaveThatCannotWriteSaysWhyAndLeavesNothing)
{
    MeasureSetup setup;
    const auto notAFolder = setup.folder.get().getChildFile ("plain-file");
    // A plain file where a folder is expected makes writing fail on any platform and for any user,
    // which changing permissions would not, as an administrator may write regardless.
    ASSERT_TRUE (notAFolder.replaceWithText ("in the way"));
    // This answers the main window's folder chooser. The measure window's save dialog is answered
    // through saveDialogs and starts from the folder set here.
    setup.chooser->answerWith (notAFolder);
    setup.ui.click ("chooseFolderButton");
    ASSERT_TRUE (pumpUntil ([&] { return setup.ui.label ("outputFolderLabel").getText() == notAFolder.getFullPathName(); }));

    ASSERT_TRUE (setup.generateAndOpen());
    setup.startMeasuring();
    ASSERT_TRUE (setup.waitForMeasurementEnd());

    EXPECT_TRUE (setup.save().isEmpty());
    const auto errors = setup.ui.logMessages().joinIntoString ("\n");
    EXPECT_TRUE (errors.contains ("ERROR: Saving the measurement failed: " + notAFolder.getFullPathName())) << errors;
    EXPECT_EQ (setup.ui.countLogMessages ("Measurement saved:"), 0);
    EXPECT_EQ (setup.folder.getFiles().size(), 1); // the file in the way, nothing else
    // A failed save keeps the result, so the user can try again elsewhere without measuring anew.
    EXPECT_TRUE (setup.inWindow<juce::Button> ("saveMeasurementButton").isEnabled());
}

namespace
{
/** The lines of a text file that are not comments, split at their spaces or commas. */
std::vector<juce::StringArray> dataRows (const juce::File& file)
{
    juce::StringArray lines;
    lines.addLines (file.loadFileAsString());
    std::vector<juce::StringArray> rows;

    // A CSV header does not start with an asterisk, so it is returned as the first row. Two
    // separators in a row give an empty entry between them, so a row has the expected number of
    // columns just when its values are separated by single characters.
    for (const auto& line : lines)
        if (line.isNotEmpty() && ! line.startsWith ("*"))
            rows.push_back (juce::StringArray::fromTokens (line, " ,", {}));

    return rows;
}
} // namespace

TEST (MeasureWindow, ExportWritesTheResponseAndCurvesAsMeasured)
{
    MeasureSetup setup;
    ASSERT_TRUE (setup.generateAndOpen());
    EXPECT_FALSE (setup.inWindow<juce::Button> ("exportMeasurementButton").isEnabled());
    ASSERT_TRUE (setup.measure());
    // Export becomes available a little after the measurement has ended, so it is awaited instead
    // of being read at once.
    ASSERT_TRUE (pumpUntil ([&] { return setup.inWindow<juce::Button> ("exportMeasurementButton").isEnabled(); }));
    const auto folderName = setup.folder.get().getFullPathName();

    EXPECT_EQ (setup.exportAndWaitForStatus(), "Saved: room.frd and 2 more files in " + folderName + ".");
    EXPECT_EQ (setup.saveDialogs->lastSuggestion(), setup.folder.get().getChildFile ("room.frd"));
    EXPECT_EQ (setup.folder.getFiles().size(), 3);

    // The loopback passes the sweep unchanged after 512 samples: 0 dB and, with that delay
    // taken out, no phase.
    int pointsInBand = 0;

    for (const auto& row : dataRows (setup.folder.get().getChildFile ("room.frd")))
    {
        // The columns are frequency, level and phase. A row of another length would make the
        // indexing below read the wrong values, so the test stops there.
        ASSERT_EQ (row.size(), 3) << row.joinIntoString (" ");
        const auto hz = row[0].getDoubleValue();

        if (hz >= 100.0 && hz <= 10000.0)
        {
            EXPECT_NEAR (row[1].getDoubleValue(), 0.0, 0.1) << hz << " Hz";
            // The limit is tight in terms of delay: at 10 kHz one sample is 360 * 10000 / 48000 =
            // 75 degrees, so 5 degrees allows for about a fifteenth of a sample left over after
            // the 512 are taken out.
            EXPECT_NEAR (row[2].getDoubleValue(), 0.0, 5.0) << hz << " Hz";
            ++pointsInBand;
        }
    }

    // Without this count the loop would pass on an empty file, or on one with no point inside the
    // band.
    EXPECT_GT (pointsInBand, 100);

    // The energy-time curve peaks 512 samples after time zero; the decay curves start at 0 dB.
    const auto etc = setup.folder.get().getChildFile ("room_etc.csv");
    EXPECT_TRUE (etc.loadFileAsString().startsWith ("time_ms,level_db\n"));
    const auto etcRows = dataRows (etc);
    // The search starts after the header row. The level is compared as text, since the file gives
    // it with two decimals and the highest point is the 0 dB reference.
    const auto peak = std::find_if (etcRows.begin() + 1, etcRows.end(), [] (const auto& row) { return row[1] == "0.00"; });
    ASSERT_NE (peak, etcRows.end());
    // 512 samples at 48 per millisecond are 10.667 ms. Neighbouring samples lie about 0.021 ms
    // apart, so a tolerance of 0.001 ms accepts that one sample and no other.
    EXPECT_NEAR ((*peak)[0].getDoubleValue(), 512.0 / 48.0, 1.0e-3);

    const auto decayRows = dataRows (setup.folder.get().getChildFile ("room_decay.csv"));
    ASSERT_GE (decayRows.size(), 2u);
    // dataRows has split the header at its commas, so it is joined again to compare names and
    // order in one go: time, broadband, then the eight octave bands.
    EXPECT_EQ (decayRows[0].joinIntoString (","), "time_s,broadband_db,63_db,125_db,250_db,500_db,1k_db,2k_db,4k_db,8k_db");
    EXPECT_EQ (decayRows[1][0], "0.000");
    EXPECT_EQ (decayRows[1][1], "0.00");
}

TEST (MeasureWindow, ExportTakesTheExtensionTypedRefusesAnEmptyNameAndAsksBeforeReplacing)
{
    MeasureSetup setup;
    ASSERT_TRUE (setup.generateAndOpen());
    ASSERT_TRUE (setup.measure());
    const auto folder = setup.folder.get();

    // The cases share one folder and depend on their order. An extension alone is no name; .TXT is
    // accepted and written in lower case; the same name again meets the three files just written
    // and is refused; .wav is not an export format, so .frd is added to it, and three new files
    // make six.
    const struct
    {
        juce::String typed, status;
        int filesInFolder;
    } cases[] {
        { ".frd", "ERROR: Not saved: give the exported files a name.", 0 },
        { "speaker.TXT", "Saved: speaker.txt and 2 more files in " + folder.getFullPathName() + ".", 3 },
        { "speaker.txt", "Not saved: the existing files were kept.", 3 },
        { "speaker.wav", "Saved: speaker.wav.frd and 2 more files in " + folder.getFullPathName() + ".", 6 },
    };

    for (const auto& [typed, status, filesInFolder] : cases)
    {
        setup.saveDialogs->answerWith (folder.getChildFile (typed));
        EXPECT_EQ (setup.exportAndWaitForStatus(), status) << typed;
        EXPECT_EQ (setup.folder.getFiles().size(), filesInFolder) << typed;
    }

    // This question comes from the third case. The fourth asked nothing, as no files named
    // speaker.wav existed yet.
    EXPECT_EQ (setup.saveDialogs->lastQuestion(),
               "Exported files named \"speaker\" are already in " + folder.getFullPathName() + ". Replace them?");
    // The refused replacement left the file of the second case in place. Its comment lines start
    // with an asterisk, the mark by which dataRows skips them.
    EXPECT_TRUE (folder.getChildFile ("speaker.txt").loadFileAsString().startsWith ("* Frequency response measured on "));
}

TEST (MeasureWindow, SavePlotAsPngWritesThePictureChosenAtTheCommandLinesSize)
{
    MeasureSetup setup;
    ASSERT_TRUE (setup.generateAndOpen());
    ASSERT_TRUE (setup.measure());
    ASSERT_TRUE (pumpUntil ([&] { return setup.inWindow<juce::Button> ("exportMeasurementButton").isEnabled(); }));

    // The second picture of the response: its magnitude.
    EXPECT_EQ (setup.exportAndWaitForStatus (2), "Saved: room_magnitude.png in " + setup.folder.get().getFullPathName() + ".");
    EXPECT_EQ (setup.saveDialogs->lastSuggestion(), setup.folder.get().getChildFile ("room_magnitude.png"));

    const auto image = juce::ImageFileFormat::loadFrom (setup.folder.get().getChildFile ("room_magnitude.png"));
    EXPECT_EQ (image.getWidth(), 1200);
    EXPECT_EQ (image.getHeight(), 700);
    // A picture is exported as a single file, unlike the curves, which come as three.
    EXPECT_EQ (setup.folder.getFiles().size(), 1);
}

TEST (MeasureWindow, TheGateTabShowsTheGatedResponseAndExportsItWithItsPicturesFirst)
{
    MeasureSetup setup;
    ASSERT_TRUE (setup.generateAndOpen());
    ASSERT_TRUE (setup.measure());

    setup.inWindow<juce::Button> ("gateTab").triggerClick();
    auto& view = setup.inWindow<GatingView> ("gatingView");
    // Three conditions are needed: the tab is open, an analysis has arrived, and it belongs to the
    // gate now set. An analysis alone might still be that of earlier settings.
    ASSERT_TRUE (pumpUntil ([&] { return view.isShowing() && view.shownAnalysis().has_value() && view.isUpToDate(); }));
    EXPECT_FALSE (setup.inWindow<juce::Component> ("measurementPlots").isVisible());
    // The lowest valid frequency has one period in the gate's length: 0.5 ms before the peak and 5
    // ms after it make 5.5 ms, and 1 / 0.0055 s = 181.8 Hz.
    EXPECT_EQ (setup.windowText ("gateValidLabel"), "Valid above 181.8 Hz (gate 5.5 ms)");

    // The impulse response with its gate, then the gated magnitude.
    ASSERT_TRUE (pumpUntil ([&] { return setup.inWindow<juce::Button> ("exportMeasurementButton").isEnabled(); }));
    // The same choice, number 2, gives room_magnitude.png while the plots tab is open. What the
    // export offers follows the tab on show, with the gate's pictures first here.
    EXPECT_EQ (setup.exportAndWaitForStatus (2), "Saved: room_gated.png in " + setup.folder.get().getFullPathName() + ".");
    EXPECT_TRUE (setup.folder.get().getChildFile ("room_gated.png").existsAsFile());

    // The frequency response exported is the gated one.
    EXPECT_EQ (setup.exportAndWaitForStatus (0), "Saved: room.frd and 2 more files in " + setup.folder.get().getFullPathName() + ".");
    const auto lines = juce::StringArray::fromLines (setup.folder.get().getChildFile ("room.frd").loadFileAsString());
    // The gate is recorded in the file's second line, so a reader of the exported response can
    // tell that it was gated and from where it holds.
    EXPECT_EQ (lines[1], "* Gated 0.5ms:hann,5ms:tukey: valid from 181.8 Hz");
}

TEST (MeasureWindow, WithThePlatformsDeviceTypesAndNoSoundCardMeasureSaysWhatIsMissing)
{
    // Declared before the component, so it is in place when the settings are first read and is
    // destroyed after the component that uses it.
    const PrivateHome home;
    ComponentUnderTest ui; // no measurement device type handed over: the platform's own
    ASSERT_TRUE (ui.generate());
    ui.click ("measureButton");
    ASSERT_TRUE (pumpUntil ([] { return findMeasureWindow() != nullptr; }));

    // The window is searched by hand because inWindow belongs to MeasureSetup, which is not used
    // here: it would bring the simulated device with it.
    auto* start = dynamic_cast<juce::Button*> (ComponentUnderTest::findDescendant (*findMeasureWindow(), "startMeasurementButton"));
    ASSERT_NE (start, nullptr);
    start->triggerClick();

    // Relies on a machine without a usable sound card; with one, the run could go ahead and no
    // error would come. The long limit allows for the time platform drivers take to look for
    // devices.
    ASSERT_TRUE (pumpUntil ([&] { return ui.countLogMessagesStartingWith ("ERROR: ") > 0; }, 10000)) << ui.logMessages().joinIntoString ("\n");
    EXPECT_EQ (ui.countLogMessagesStartingWith ("Measurement complete: "), 0);
    EXPECT_TRUE (start->isEnabled());
}

//==============================================================================
TEST (MeasureWindowDevices, WithoutTheJackServerSaysSoAndRescanFindsItOnceStarted)
{
    // The flag behind pluggedIn is cleared before the setup is built, so the server is missing
    // from the first scan on. It is reached through a pointer, which lets the test change it later
    // while the device type is in use.
    LoopbackBehaviour jackWithoutServer;
    jackWithoutServer.typeName = "JACK";
    *jackWithoutServer.pluggedIn = false;
    MeasureSetup setup (jackWithoutServer);
    ASSERT_TRUE (setup.generateAndOpen());

    const juce::String noServer = "JACK: no server running. Start the JACK server, then press Rescan.";
    EXPECT_EQ (setup.windowText ("deviceProblemLabel"), noServer);
    // True means that the run has ended, not that it succeeded: here it ends at once with the
    // error checked on the next line.
    ASSERT_TRUE (setup.measure());
    EXPECT_EQ (setup.windowText ("statusLabel"), "ERROR: " + noServer);

    // The server started: Rescan finds it, and the errors go.
    *jackWithoutServer.pluggedIn = true;
    setup.inWindow<juce::Button> ("rescanDevicesButton").triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return setup.windowText ("deviceProblemLabel").isEmpty(); })) << setup.windowText ("deviceProblemLabel");
    EXPECT_TRUE (setup.windowText ("statusLabel").isEmpty()) << setup.windowText ("statusLabel");
    // The channel boxes are filled from the open device, so a first output in the list shows that
    // Rescan opened the device as well as finding it.
    EXPECT_EQ (setup.inWindow<juce::ComboBox> ("outputChannelBox").getText(), "1: Out 1");
    ASSERT_TRUE (setup.measure());
    EXPECT_TRUE (setup.lastMeasurementEnd().startsWith ("Measurement complete: ")) << setup.ui.logMessages().joinIntoString ("\n");
}

TEST (MeasureWindowDevices, ThePlatformsJackWithoutItsServerSaysSo)
{
    // The factory function hands over ownership, hence the unique_ptr, and returns null where JUCE
    // was built without JACK.
    const std::unique_ptr<juce::AudioIODeviceType> jack (juce::AudioIODeviceType::createAudioIODeviceType_JACK());

    if (jack == nullptr)
        GTEST_SKIP() << "built without JACK";

    // JUCE requires a scan before the device names are asked for. An empty list afterwards is
    // taken to mean that no server is running, which is the situation this test needs; otherwise
    // it is skipped.
    jack->scanForDevices();

    if (! jack->getDeviceNames().isEmpty())
        GTEST_SKIP() << "a JACK server runs here";

    // An empty factory supplies no simulated type, so the window offers those of the platform,
    // JACK among them.
    MeasureSetup setup { MeasurementDeviceTypeFactory {} };
    ASSERT_TRUE (setup.generateAndOpen());
    ASSERT_TRUE (chooseInSelector (setup, "Audio device type:", "JACK"));
    const juce::String noServer = "JACK: no server running. Start the JACK server, then press Rescan.";
    EXPECT_TRUE (pumpUntil ([&] { return setup.windowText ("deviceProblemLabel") == noServer; }, 2000)) << setup.windowText ("deviceProblemLabel");

    // Rescan leaves the user's choice of type alone, and so does the next run.
    setup.inWindow<juce::Button> ("rescanDevicesButton").triggerClick();
    // A rescan that went back to a default type might do so through a later message, so some time
    // passes before the choice is read again.
    pumpFor (100);
    EXPECT_EQ (selectorBoxLabelled (setup.inWindow<juce::Component> ("deviceSelector"), "Audio device type:")->getText(), "JACK");

    setup.restartProgram();
    ASSERT_TRUE (setup.generateAndOpen());
    EXPECT_EQ (selectorBoxLabelled (setup.inWindow<juce::Component> ("deviceSelector"), "Audio device type:")->getText(), "JACK");
    EXPECT_TRUE (pumpUntil ([&] { return setup.windowText ("deviceProblemLabel") == noServer; }, 2000)) << setup.windowText ("deviceProblemLabel");
}

TEST (MeasureWindowDevices, ADeviceThatStopsIsLetGoAndSaidSo)
{
    LoopbackBehaviour behaviour;
    MeasureSetup setup (behaviour);
    ASSERT_TRUE (setup.generateAndOpen());
    EXPECT_TRUE (setup.windowText ("deviceProblemLabel").isEmpty());

    *behaviour.pluggedIn = false;
    // The device stops on its own thread and the message loop brings the news, so both the log
    // entry and the label are awaited. The limit of 5 s covers the time it takes to notice that no
    // more blocks arrive.
    ASSERT_TRUE (setup.ui.waitForLogMessage ("ERROR: The audio device Loopback stopped. Press Rescan once it is back.", 1, 5000));
    ASSERT_TRUE (pumpUntil ([&] { return setup.windowText ("deviceProblemLabel").isNotEmpty(); }));
    EXPECT_EQ (setup.windowText ("deviceProblemLabel"), "No audio device is open: choose one above, or connect one and press Rescan.");
    EXPECT_EQ (setup.inWindow<juce::ComboBox> ("outputChannelBox").getNumItems(), 0);
    // The sample rate box is part of the selector while a device is open; its absence shows that
    // the device was let go and not just marked as failed.
    EXPECT_EQ (selectorBoxLabelled (setup.inWindow<juce::Component> ("deviceSelector"), "Sample rate:"), nullptr);
}

TEST (MeasureWindowDevices, AnXrunUnderJackSaysWhatCanBeDoneThere)
{
    // The same fault has to give different advice by device type: under JACK the period is set at
    // the server, so a buffer size to choose in this window would be no help.
    const struct
    {
        juce::String typeName, advice;
    } cases[] {
        { "JACK", "close other programs or restart the JACK server with a larger period (frames per period)" },
        { "Loopback Test", "close other programs or choose a larger buffer size" },
    };

    for (const auto& [typeName, advice] : cases)
    {
        LoopbackBehaviour behaviour;
        behaviour.typeName = typeName;
        // With blocks of 256 samples, 40 of them last about 0.21 s, so a take of 1.5 s cannot get
        // through without an xrun.
        behaviour.xrunEveryBlocks = 40;
        MeasureSetup setup (behaviour);
        ASSERT_TRUE (setup.generateAndOpen());
        ASSERT_TRUE (setup.measure());

        const auto end = setup.lastMeasurementEnd();
        EXPECT_TRUE (end.startsWith ("ERROR: ")) << end;
        EXPECT_TRUE (end.contains ("(an xrun): " + advice + ".")) << end;
        setup.closeWindow();
    }
}

//=======================================================================}

TEST (MeasureWindowLevels, TheMeterFollowsTheInputBetweenMeasurementsAndEmptiesWhenTheDeviceStops)
{
    LoopbackBehaviour behaviour;
    MeasureSetup setup (behaviour);
    ASSERT_TRUE (setup.generateAndOpen());
    auto& meter = setup.inWindow<LevelMeter> ("inputLevelMeter");
    auto& testSignal = setup.inWindow<juce::Button> ("testSignalButton");
    pumpFor (100);
    // The meter must read silence before the signal starts; otherwise the rise awaited below could
    // come from something else.
    EXPECT_EQ (meter.getHeldPeakDbfs(), silentDbfs);

    // The loopback brings the test signal back on the input: pink noise at -20 dBFS RMS peaks
    // about 10 dB higher, and never at full scale.
    testSignal.triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return testSignal.getToggleState(); }));
    // With peaks expected near -10 dBFS, the window from -16 to -3 allows for the randomness of
    // noise and still rejects a wrong level: a signal 10 dB too low would stay below it.
    ASSERT_TRUE (pumpUntil ([&] { return meter.getHeldPeakDbfs() > -16.0f; }, 5000)) << meter.getHeldPeakDbfs();
    EXPECT_LT (meter.getHeldPeakDbfs(), -3.0f);
    EXPECT_FALSE (meter.isClipped());

    *behaviour.pluggedIn = false;
    ASSERT_TRUE (pumpUntil ([&] { return meter.getHeldPeakDbfs() == silentDbfs; }, 5000)) << meter.getHeldPeakDbfs();
    // The button has to come up by itself, so that the noise does not start again unasked when the
    // device returns.
    EXPECT_FALSE (testSignal.getToggleState());
}

TEST (MeasureWindowLevels, TheTestSignalPlaysAtTheSetLevelOnTheChosenOutputUntilMeasureStarts)
{
    LoopbackBehaviour behaviour;
    MeasureSetup setup (behaviour);
    ASSERT_TRUE (setup.generateAndOpen());
    // The second channels are chosen to show that the signal follows the selection. The recorder
    // of played samples counts channels from 0, so "2: Out 2" is channel 1 below.
    setup.inWindow<juce::ComboBox> ("outputChannelBox").setText ("2: Out 2", juce::sendNotificationSync);
    setup.inWindow<juce::ComboBox> ("inputChannelBox").setText ("2: In 2", juce::sendNotificationSync);
    setup.inWindow<juce::Slider> ("testSignalLevelSlider").setValue (-26.0, juce::sendNotificationSync);
    auto& testSignal = setup.inWindow<juce::Button> ("testSignalButton");
    testSignal.triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return testSignal.getToggleState(); }));

    // Two seconds of pink noise hold its RMS to within about 0.15 dB.
    const auto& played = *behaviour.played;
    pumpFor (50);
    // Drops what was played before and during the switch-on, as silence at the start would pull
    // the RMS below the level set.
    behaviour.played->reset();
    // 96000 samples are the 2 s at 48000 Hz that the tolerance below is based on.
    ASSERT_TRUE (pumpUntil ([&] { return played.numSamples (1) >= 96000; }, 10000));
    EXPECT_NEAR (played.rmsDbfs (1), -26.0, 0.5);
    // Minus infinity is the level of samples that are exactly zero, so even the faintest signal on
    // the output not chosen would fail this.
    EXPECT_EQ (played.rmsDbfs (0), -HUGE_VAL);

    setup.startMeasuring();
    // Starting to measure switches the signal off, and the button stays disabled during the run,
    // since noise on the output would end up in the recording.
    ASSERT_TRUE (pumpUntil ([&] { return ! testSignal.getToggleState(); }));
    EXPECT_FALSE (testSignal.isEnabled());
    ASSERT_TRUE (setup.waitForMeasurementEnd());
    EXPECT_TRUE (setup.completionLine().isNotEmpty()) << setup.ui.logMessages().joinIntoString ("\n");

    // Back between measurements: silence until the user asks again.
    behaviour.played->reset();
    // Waiting for 4800 samples, a tenth of a second, proves that the device is running again. The
    // silence found next is then played silence and not a stopped device.
    ASSERT_TRUE (pumpUntil ([&] { return played.numSamples (1) >= 4800; }, 5000));
    EXPECT_EQ (played.rmsDbfs (1), -HUGE_VAL);
    EXPECT_TRUE (testSignal.isEnabled());
    EXPECT_FALSE (testSignal.getToggleState());
}

TEST (MeasureWindowLevels, ClosingTheWindowSwitchesTheTestSignalOff)
{
    LoopbackBehaviour behaviour;
    MeasureSetup setup (behaviour);
    ASSERT_TRUE (setup.generateAndOpen());
    setup.inWindow<juce::Button> ("testSignalButton").triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return setup.inWindow<juce::Button> ("testSignalButton").getToggleState(); }));

    ASSERT_TRUE (setup.closeWindow());
    setup.ui.click ("measureButton");
    ASSERT_TRUE (pumpUntil ([] { return findMeasureWindow() != nullptr; }));

    // The device runs again with the window, silent until the user asks for the noise again.
    EXPECT_FALSE (setup.inWindow<juce::Button> ("testSignalButton").getToggleState());
    // Cleared after reopening, so the noise played before the window was closed does not count
    // against the silence expected now.
    behaviour.played->reset();
    ASSERT_TRUE (pumpUntil ([&] { return behaviour.played->numSamples (0) >= 4800; }, 5000));
    EXPECT_EQ (behaviour.played->rmsDbfs (0), -HUGE_VAL);
}

TEST (MeasureWindow, AtItsSmallestThePicturesGetCellsTheirAxisLabelsFitInto)
{
    // tests/plots/PlotViewTest.cpp (AxisLabelTest) checks every label whole in cells of these sizes.
    const juce::Rectangle<int> responseCell (416, 200), roomCell (205, 313);
    MeasureSetup setup;
    ASSERT_TRUE (setup.generateAndOpen());
    // A request well below the minimum makes the window settle at its smallest allowed size, the
    // worst case for the pictures.
    setup.window().setBoundsConstrained (setup.window().getBounds().withSize (500, 350));
    ASSERT_TRUE (setup.measure());

    // ASSERT_TRUE returns from the enclosing function, which is why the lambda returns nothing. A
    // failure ends the check of that one picture, and the test goes on with the next.
    const auto expectAtLeast = [&setup] (const char* id, juce::Rectangle<int> cell)
    {
        // Pictures are created once their analysis is ready, which can be after the measurement
        // has ended, so the lookup is repeated until the component exists.
        ASSERT_TRUE (pumpUntil ([&] { return ComponentUnderTest::findDescendant (setup.window(), id) != nullptr; })) << id;
        const auto shown = setup.inWindow<PlotExplorer> (id).getLocalBounds();
        EXPECT_GE (shown.getWidth(), cell.getWidth()) << id;
        EXPECT_GE (shown.getHeight(), cell.getHeight()) << id;
    };

    for (const auto* id : { "etcPlot", "magnitudePlot", "distortionPlot" })
        expectAtLeast (id, responseCell);

    // The room pictures are laid out in a tab of their own with narrower and taller cells, so they
    // are held to a different size from the response pictures.
    setup.inWindow<juce::Button> ("roomAcousticsTab").triggerClick();
    for (const auto* id : { "decayPlot", "reverberationPlot" })
        expectAtLeast (id, roomCell);
}
