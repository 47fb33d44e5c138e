/*
 * Shows and edits the calibration of one input channel and of the open audio device, out of the
 * set for all inputs and devices in kept. An edit changes kept, calls changed() to store and
 * redraw it, and ends in report(); one that cannot be made ends in fail(). A calibrator recording
 * goes from recordCalibrator() through the timer to finishRecording(), then to a worker in
 * measureTone() and back into setSoundLevel(). An interface measurement is asked of the
 * measurement window, whose answer comes through setMeasuring() and keepInterfaceResponse().
 */
#include "CalibrationPanel.h"

#include "CalibrationMemory.h"
#include "analysis/Measurements.h"
#include "analysis/Report.h"
#include "analysis/SoundLevel.h"
#include "output/NumberedFileSet.h"
#include "ui/TypedValue.h"

#include <utility>
#include <variant>

namespace
{
    // Layout, in pixels.
    constexpr int calibrationMargin = 10;
    constexpr int calibrationRowHeight = 28;
    constexpr int calibrationRowGap = 6;
    constexpr int calibrationLabelWidth = 110;
    constexpr int calibrationButtonWidth = 130;
    constexpr int calibrationEditorWidth = 90;
    constexpr int calibrationGap = 8;

    // Long enough for the tone's middle to be measured past a calibrator's settling, short
    // enough that holding it in place is no bother.
    constexpr double calibratorSeconds = 3.0;
    // Looks every 50 ms whether the recording is done.
    constexpr int recordingPollHz = 20;

    // A device that delivers no audio for this long past the recording's own time is given up on.
    constexpr juce::uint32 recordingGraceMs = 5000;

    // The levels of the calibrators that most users have, offered by the box's item IDs.
    constexpr double offeredCalibratorLevels[] { 94.0, 114.0 };

    juce::String interfaceBandText (const InterfaceCalibration& calibration)
    {
        const auto& band = calibration.file.validBand;
        return "measured, valid " + hertzText (band.lowHz) + " to " + hertzText (band.highHz);
    }

    // Channels count from 0 in the code and from 1 on screen: channel 0 is "input 1".
    juce::String inputName (int channel) { return "input " + juce::String (channel + 1); }

    juce::String fullScaleText (const SoundLevelCalibration& soundLevel)
    {
        return "Full scale: " + fixedText (soundLevel.splAtFullScaleDb, 2) + " dB SPL";
    }

    juce::String microphoneText (const MicrophoneCalibrationFile& microphone)
    {
        const auto& calibration = microphone.calibration;
        return microphone.file.getFileName() + " (" + hertzText (calibration.range().lowHz) + " to " + hertzText (calibration.range().highHz)
             + ", " + juce::String ((int) calibration.frequenciesHz.size()) + " points)";
    }

    /** A figure typed in unit, when it is one and lies in range; otherwise why not, as an error. */
    std::variant<double, juce::String> rangedTypedValue (const juce::String& text, const juce::String& unit, double lowest, double highest,
                                                         const juce::String& what)
    {
        const auto value = parseTypedValue (text, unit);

        // Both limits themselves are accepted. Text that is no figure gets the same message as one
        // out of range, since that names the range and unit to type.
        if (! value.has_value() || *value < lowest || *value > highest)
            return "give " + what + " from " + juce::String (lowest) + " to " + juce::String (highest) + " " + unit + ".";

        return *value;
    }
} // namespace

CalibrationPanel::CalibrationPanel (const MeasureHost& hostToUse, juce::AudioDeviceManager& devicesToRecordFrom)
    : host (hostToUse), devices (devicesToRecordFrom)
{
    // Recalled before any widget is filled, as showCalibration() below draws from kept.
    auto recalled = recallCalibrations (host.userSettings);
    kept = std::move (recalled.calibrations);

    for (const auto& problem : recalled.problems)
        host.appendLog ("Warning: " + problem);

    assignComponentIds();

    // Text too long for its label is cut short rather than squeezed.
    for (auto* label : { &titleLabel, &microphoneName, &levelText, &interfaceText, &statusLabel })
        label->setMinimumHorizontalScale (1.0f);

    titleLabel.setFont (juce::FontOptions (16.0f, juce::Font::bold));
    statusLabel.setJustificationType (juce::Justification::topLeft);

    const std::pair<juce::Label*, const char*> rowLabels[] { { &microphoneLabel, "Microphone" }, { &levelLabel, "Level" },
                                                             { &calibratorLabel, "Calibrator" }, { &sensitivityLabel, "Sensitivity" },
                                                             { &fullScaleLabel, "mV/Pa, full scale" }, { &interfaceLabel, "Interface" } };

    for (const auto& [label, text] : rowLabels)
        label->setText (text, juce::dontSendNotification);

    // IDs start at 1 because a ComboBox takes 0 as nothing selected: 94 dB SPL gets 1 and 114 dB
    // SPL gets 2.
    for (size_t i = 0; i < std::size (offeredCalibratorLevels); ++i)
        calibratorLevelBox.addItem (juce::String (juce::roundToInt (offeredCalibratorLevels[i])) + " dB SPL", (int) i + 1);

    calibratorLevelBox.setEditableText (true);
    // Starts on the first level offered, 94 dB SPL.
    calibratorLevelBox.setSelectedId (1, juce::dontSendNotification);
    calibratorLevelBox.setTooltip ("The level written on the calibrator; another may be typed");
    sensitivityEditor.setTextToShowWhenEmpty ("mV/Pa", juce::Colours::grey);
    fullScaleEditor.setTextToShowWhenEmpty ("V RMS", juce::Colours::grey);
    fullScaleEditor.setTooltip ("RMS voltage of a full-scale sine at the input, at its gain setting");

    // Capturing this is enough here, as the buttons are members and go with the panel.
    chooseMicrophoneButton.onClick = [this] { chooseMicrophone(); };
    removeMicrophoneButton.onClick = [this] { removeMicrophone(); };
    clearLevelButton.onClick = [this] { clearLevel(); };
    recordButton.onClick = [this] { recordCalibrator(); };
    useSensitivityButton.onClick = [this] { useSensitivity(); };
    measureInterfaceButton.onClick = [this] { measureInterface(); };
    clearInterfaceButton.onClick = [this] { clearInterface(); };

    for (auto* child : std::initializer_list<juce::Component*> { &titleLabel, &microphoneLabel, &microphoneName, &chooseMicrophoneButton,
                                                                 &removeMicrophoneButton, &levelLabel, &levelText, &clearLevelButton,
                                                                 &calibratorLabel, &calibratorLevelBox, &recordButton, &sensitivityLabel,
                                                                 &sensitivityEditor, &fullScaleLabel, &fullScaleEditor, &useSensitivityButton,
                                                                 &interfaceLabel, &interfaceText, &measureInterfaceButton, &clearInterfaceButton,
                                                                 &statusLabel })
        addAndMakeVisible (*child);

    showCalibration();
    // Comes last, since setting the size calls resized(), which places the widgets.
    setSize (preferredWidth, preferredHeight);
}

CalibrationPanel::~CalibrationPanel()
{
    // The device manager holds a plain pointer to the recorder, so it must be unregistered before
    // the panel releases it.
    stopRecording();
    // Jobs on the workers report back to this panel, so they are waited for before its members go.
    workers->waitUntilAllFinished();
}

// Gives the widgets IDs by which findChildWithID() can find them; the labels that merely name a
// row get none.
void CalibrationPanel::assignComponentIds()
{
    const std::pair<juce::Component*, const char*> widgets[] {
        { &titleLabel, "calibrationTitle" },
        { &microphoneName, "microphoneCalibrationName" },
        { &chooseMicrophoneButton, "chooseMicrophoneCalibrationButton" },
        { &removeMicrophoneButton, "removeMicrophoneCalibrationButton" },
        { &levelText, "soundLevelCalibrationText" },
        { &clearLevelButton, "clearSoundLevelButton" },
        { &calibratorLevelBox, "calibratorLevelBox" },
        { &recordButton, "recordCalibratorButton" },
        { &sensitivityEditor, "sensitivityEditor" },
        { &fullScaleEditor, "fullScaleVoltsEditor" },
        { &useSensitivityButton, "useSensitivityButton" },
        { &interfaceText, "interfaceCalibrationText" },
        { &measureInterfaceButton, "measureInterfaceButton" },
        { &clearInterfaceButton, "clearInterfaceButton" },
        { &statusLabel, "calibrationStatusLabel" },
    };

    for (const auto& [widget, id] : widgets)
        widget->setComponentID (id);
}

// Takes over the loopback in every case, but the input only when it is a real and different one: a
// negative input leaves the last one shown.
void CalibrationPanel::showChannels (int input, std::optional<int> loopback)
{
    loopbackChannel = loopback;

    if (input >= 0 && input != inputChannel)
    {
        // A recording belongs to the input it was started on, so switching away from that input
        // abandons it.
        stopRecording();
        inputChannel = input;
        statusLabel.setText ({}, juce::dontSendNotification);
    }

    // Redrawn even when the input stays the same, because the loopback or the open device may have
    // changed.
    showCalibration();
}

// This name is the key of the interface calibrations; it is empty while no device is open.
juce::String CalibrationPanel::deviceName() const
{
    const auto* device = devices.getCurrentAudioDevice();
    return device != nullptr ? device->getName() : juce::String();
}

void CalibrationPanel::setMeasuring (bool isMeasuring)
{
    measuring = isMeasuring;

    // Told here when the measurement failed or was cancelled; one that succeeded is kept next.
    if (! measuring && std::exchange (interfacePending, false))
        statusLabel.setText ("Interface not measured: see the measurement window.", juce::dontSendNotification);

    // The measurement opens the device anew, which would cut a recording short.
    if (measuring && recording != nullptr)
    {
        // Stopped before the message is set, and the buttons are brought up to date below with
        // measuring already true.
        stopRecording();
        fail ("Not calibrated: the measurement took the device.");
    }

    updateButtons();
}

// Null when the shown input has no entry. The pointer leads into kept, so it must not be used
// after that entry is erased.
const InputCalibration* CalibrationPanel::shownIfAny() const
{
    const auto found = kept.inputs.find (inputChannel);
    return found != kept.inputs.end() ? &found->second : nullptr;
}

// Redraws the texts from kept and the device now open, then the buttons. It changes no
// calibration, so it may be called at any time on the message thread.
void CalibrationPanel::showCalibration()
{
    const auto* calibration = shownIfAny();
    const auto hasMicrophone = calibration != nullptr && calibration->microphone.has_value();
    const auto hasLevel = calibration != nullptr && calibration->soundLevel.has_value();

    titleLabel.setText ("Calibration of " + inputName (inputChannel), juce::dontSendNotification);
    microphoneName.setText (hasMicrophone ? microphoneText (*calibration->microphone) : juce::String ("None: its response counts as flat"),
                            juce::dontSendNotification);
    levelText.setText (hasLevel ? fullScaleText (*calibration->soundLevel) : juce::String ("Not calibrated: levels in dB"),
                       juce::dontSendNotification);

    const auto device = deviceName();
    const auto measured = kept.interfaces.find (device);
    // Three cases: no device, a device with a calibration and its valid band, and a device without
    // one.
    interfaceText.setText (device.isEmpty() ? juce::String ("No device is open")
                           : measured != kept.interfaces.end() ? device + ": " + interfaceBandText (measured->second)
                           : device + ": not measured",
                           juce::dontSendNotification);
    updateButtons();
}

// Must run after each change of recording, measuring, the loopback or kept, since the buttons
// follow from these four.
void CalibrationPanel::updateButtons()
{
    const auto* calibration = shownIfAny();
    const auto recordingNow = recording != nullptr;
    removeMicrophoneButton.setEnabled (calibration != nullptr && calibration->microphone.has_value());
    // Both ways of setting the level by hand are off during a recording, whose result will set the
    // same level.
    clearLevelButton.setEnabled (! recordingNow && calibration != nullptr && calibration->soundLevel.has_value());
    // Recording and measuring both need the device, so neither can be started while the other
    // runs.
    recordButton.setEnabled (! measuring && ! recordingNow);
    useSensitivityButton.setEnabled (! recordingNow);
    measureInterfaceButton.setEnabled (! measuring && ! recordingNow && loopbackChannel.has_value());
    measureInterfaceButton.setTooltip (loopbackChannel.has_value() ? "Measures through the loopback input chosen in the measurement window"
                                                                   : "Choose the loopback input in the measurement window first");
    // Follows the device, not the input: it is on when the open device has a calibration to clear.
    clearInterfaceButton.setEnabled (kept.interfaces.count (deviceName()) > 0);
}

//==============================================================================
void CalibrationPanel::chooseMicrophone()
{
    if (host.chooseMicrophoneCalibration == nullptr)
        return;

    // The answer may come after the panel is gone, so it is reached through a SafePointer, which
    // is then null. An empty file counts as nothing chosen and changes nothing.
    host.chooseMicrophoneCalibration ([owner = juce::Component::SafePointer<CalibrationPanel> (this)] (const juce::File& chosen)
    {
        if (owner != nullptr && chosen != juce::File())
            owner->useMicrophone (chosen);
    });
}

/** A file that does not read leaves the calibration as it was. */
void CalibrationPanel::useMicrophone (const juce::File& file)
{
    // Read in full before kept is touched, so the early return below leaves the earlier microphone
    // in use.
    auto read = readMicrophoneCalibration (file);

    if (! read.calibration.has_value())
        return fail ("Microphone calibration not used: " + read.error);

    shown().microphone = MicrophoneCalibrationFile { file, std::move (*read.calibration) };
    changed();
    report ("Microphone calibration of " + inputName (inputChannel) + ": " + file.getFullPathName() + ".");
}

void CalibrationPanel::removeMicrophone()
{
    // Forgets the calibration for this input; the file itself stays on disk.
    shown().microphone.reset();
    changed();
    report ("Microphone calibration of " + inputName (inputChannel) + " removed.");
}

//==============================================================================
/** Records on the device as it runs between measurements, beside the input meter. */
void CalibrationPanel::recordCalibrator()
{
    // Reads the box's text, not its item ID, so the offered "94 dB SPL" and a typed level take the
    // same path. It is checked first, so that a mistyped level costs no recording.
    const auto level = rangedTypedValue (calibratorLevelBox.getText(), "dB SPL", CalibrationLimits::lowestCalibratorSplDb,
                                         CalibrationLimits::highestCalibratorSplDb, "the calibrator's level");

    if (const auto* error = std::get_if<juce::String> (&level))
        return fail ("Not calibrated: " + *error);

    if (devices.getCurrentAudioDevice() == nullptr)
        return fail ("Not calibrated: no audio device is open. Choose one in the measurement window.");

    // Noted now, because the box may be edited while the recording runs.
    recordingSplDb = std::get<double> (level);
    // Shared, as the worker that measures the tone still needs the recorder after the panel has
    // let go of it.
    recording = std::make_shared<CalibratorRecorder> (inputChannel, calibratorSeconds);
    // 3 s of recording and 5 s of grace: given up 8000 ms after the start.
    recordingDeadline = juce::Time::getMillisecondCounter() + (juce::uint32) (calibratorSeconds * 1000.0) + recordingGraceMs;
    // From here the audio thread fills the recorder, until stopRecording() unregisters it.
    devices.addAudioCallback (recording.get());
    statusLabel.setText ("Recording the calibrator on " + inputName (inputChannel) + "...", juce::dontSendNotification);
    updateButtons();
    startTimerHz (recordingPollHz);
}

// Ends a recording without using it; with none running it merely stops the timer. Called when the
// input changes, a measurement begins, the device goes silent or the panel goes, and by
// finishRecording(), which keeps the recorder for itself.
void CalibrationPanel::stopRecording()
{
    stopTimer();

    if (recording == nullptr)
        return;

    // Unregistered before it is released: once this returns, the audio thread no longer calls the
    // recorder.
    devices.removeAudioCallback (recording.get());
    recording.reset();
    // After the reset, as the buttons go by whether recording is null.
    updateButtons();
}

void CalibrationPanel::timerCallback()
{
    if (recording == nullptr)
        return;

    // Asked before the deadline, so a recording that is complete at the last moment still counts.
    if (recording->isFinished() || recording->problem().isNotEmpty())
        return finishRecording();

    if (juce::Time::getMillisecondCounter() >= recordingDeadline)
    {
        stopRecording();
        fail ("Not calibrated: the device delivered no audio from " + inputName (inputChannel) + ".");
    }
}

void CalibrationPanel::finishRecording()
{
    // Holds on to the recorder, since stopRecording() clears the member and would otherwise free
    // it.
    auto finished = recording;
    stopRecording();

    // A problem also ends the recording, so it is ruled out before the tone is measured.
    if (const auto problem = finished->problem(); problem.isNotEmpty())
        return fail ("Not calibrated: " + problem);

    measureTone (finished, recordingSplDb);
}

/** On a worker: the spectrum of a few seconds takes a moment. The result counts for the input
    it was recorded on, whichever is shown by then. */
void CalibrationPanel::measureTone (const std::shared_ptr<CalibratorRecorder>& recorder, double calibratorSplDb)
{
    statusLabel.setText ("Measuring the calibrator's tone...", juce::dontSendNotification);
    // Copied for the job, as inputChannel may have changed when the result arrives.
    const auto channel = inputChannel;

    // The first function runs on the worker and touches the recorder alone, which it keeps alive;
    // the second gets the panel and may change it.
    const auto launched = launchCountedJob (
        *this,
        workers,
        [recorder] { return measureCalibratorTone (recorder->recording(), recorder->sampleRate(), 1.0); },
        [channel, calibratorSplDb] (CalibrationPanel& owner, const CalibratorToneOrError& measured)
        {
            if (! measured.tone.has_value())
                return owner.fail ("Not calibrated: " + measured.error);

            const auto& tone = *measured.tone;
            // setSoundLevel() writes to the input shown, so the panel first goes back to the one
            // recorded. If input 1 was recorded and input 2 is shown by now, it returns to input
            // 1, and a recording begun on input 2 is stopped. The loopback stays as it is.
            owner.showChannels (channel, owner.loopbackChannel);
            owner.setSoundLevel (soundLevelFromCalibrator (calibratorSplDb, tone),
                                 "a " + fixedText (tone.frequencyHz, 1) + " Hz tone at " + fixedText (tone.levelDbfs, 2) + " dBFS from a "
                                     + fixedText (calibratorSplDb, 1) + " dB SPL calibrator");
        });

    // Without a job no result will come, so the status line must not stay at "Measuring".
    if (! launched)
        fail ("Not calibrated: no worker thread could be started.");
}

void CalibrationPanel::useSensitivity()
{
    const auto sensitivity = rangedTypedValue (sensitivityEditor.getText(), "mV/Pa", CalibrationLimits::smallestSensitivityMvPerPa,
                                               CalibrationLimits::largestSensitivityMvPerPa, "the microphone's sensitivity");
    const auto fullScale = rangedTypedValue (fullScaleEditor.getText(), "V", CalibrationLimits::smallestFullScaleVolts,
                                             CalibrationLimits::largestFullScaleVolts, "the input's full-scale voltage");

    // Both figures must be in range before anything changes. If both are wrong, the sensitivity is
    // named first.
    for (const auto* figure : { &sensitivity, &fullScale })
        if (const auto* error = std::get_if<juce::String> (figure))
            return fail ("Not calibrated: " + *error);

    const auto mvPerPa = std::get<double> (sensitivity);
    const auto volts = std::get<double> (fullScale);
    setSoundLevel (soundLevelFromSensitivity (mvPerPa, volts),
                   "a " + juce::String (mvPerPa) + " mV/Pa microphone on an input of " + juce::String (volts) + " V at full scale");
}

void CalibrationPanel::clearLevel()
{
    // Leaves the input's microphone calibration in place.
    shown().soundLevel.reset();
    changed();
    report ("Sound level calibration of " + inputName (inputChannel) + " cleared: levels in dB.");
}

void CalibrationPanel::setSoundLevel (SoundLevelCalibration soundLevel, const juce::String& how)
{
    // Put together before the level is moved from on the next line, which may leave its contents
    // unspecified.
    const auto line = fullScaleText (soundLevel) + " on " + inputName (inputChannel) + " (" + how + ").";
    shown().soundLevel = std::move (soundLevel);
    changed();
    report (line);
}

//==============================================================================
void CalibrationPanel::measureInterface()
{
    // Without a loopback input there is nothing to measure through; the button is off then too.
    if (onMeasureInterface == nullptr || ! loopbackChannel.has_value())
        return;

    onMeasureInterface();
    // The measurement window is expected to have called setMeasuring (true) before the call above
    // returns. If measuring is still false, the measurement did not begin and none is awaited.
    interfacePending = measuring;
    statusLabel.setText (measuring ? "Measuring the interface through the loopback, " + inputName (*loopbackChannel) + "..."
                                   : juce::String ("Interface not measured: see the measurement window."),
                         juce::dontSendNotification);
}

/** Written on a worker, to a file of its own beside the settings, and read back from it: what
    is divided out is what the next run will find. */
void CalibrationPanel::keepInterfaceResponse (const ImpulseResponseAnalysis& loopback, const juce::String& device)
{
    // Cleared first, so that a later setMeasuring (false) does not report this measurement as
    // missing.
    interfacePending = false;
    statusLabel.setText ("Keeping the interface's response...", juce::dontSendNotification);
    const auto folder = interfaceCalibrationFolder (host.userSettings);
    // A device name may hold characters that a file name cannot: "hw:0" becomes "hw0". The
    // calibration itself stays under the full name.
    const auto name = juce::File::createLegalFileName (device);

    // The response and its rate are copied into the job, because loopback is a reference that need
    // not outlive this call.
    const auto launched = launchCountedJob (
        *this,
        workers,
        [folder, name, response = loopback.impulseResponse, sampleRate = loopback.sampleRate]
        {
            // Each step that fails returns its own error text, which useInterface() shows; the
            // later steps are then left out.
            if (const auto created = folder.createDirectory(); created.failed())
                return InterfaceCalibrationOrError { {}, folder.getFullPathName() + ": " + created.getErrorMessage() };

            const auto written = writeFileSetReplacing (folder, name, { { "", ".wav", monoWavWriter (response, 1.0f, sampleRate, BitDepth::Float32) } });

            if (! written.succeeded())
                return InterfaceCalibrationOrError { {}, written.errorMessage };

            return readInterfaceCalibration (written.files.getFirst());
        },
        [device] (CalibrationPanel& owner, const InterfaceCalibrationOrError& written) { owner.useInterface (device, written); });

    if (! launched)
        fail ("Interface calibration not kept: no worker thread could be started.");
}

void CalibrationPanel::useInterface (const juce::String& device, const InterfaceCalibrationOrError& read)
{
    if (! read.calibration.has_value())
        return fail ("Interface calibration not kept: " + read.error);

    // A new measurement takes the place of the device's earlier one. A failed one returns above
    // and leaves the earlier entry in kept.
    kept.interfaces.insert_or_assign (device, *read.calibration);
    changed();
    report ("Interface calibration of " + device + ": " + read.calibration->file.file.getFullPathName() + ", divided out of its measurements from now on.");
}

void CalibrationPanel::clearInterface()
{
    const auto device = deviceName();
    // Drops the entry alone: the measured response stays in its folder but is not read at the next
    // start.
    kept.interfaces.erase (device);
    changed();
    report ("Interface calibration of " + device + " cleared.");
}

//==============================================================================
/** Kept at once, so that the next run starts with it. */
void CalibrationPanel::changed()
{
    // An entry with neither microphone nor level is dropped. Removing the microphone of an input
    // without a level, for instance, leaves no entry, and shownIfAny() gives null again.
    if (const auto* calibration = shownIfAny(); calibration != nullptr && calibration->isEmpty())
        kept.inputs.erase (inputChannel);

    // Writes the whole of kept, not just the input shown, as storing replaces what was there.
    rememberCalibrations (host.userSettings, kept);
    showCalibration();
}

// The status line holds the latest message alone, so the log keeps each of them.
void CalibrationPanel::report (const juce::String& line)
{
    statusLabel.setText (line, juce::dontSendNotification);
    host.appendLog (line);
}

// Tells of an error and changes no calibration, so callers return with it or call it last.
void CalibrationPanel::fail (const juce::String& message)
{
    statusLabel.setText ("ERROR: " + message, juce::dontSendNotification);
    host.appendLog ("ERROR: " + message);
}

//==============================================================================
void CalibrationPanel::resized()
{
    auto area = getLocalBounds().reduced (calibrationMargin);
    // Cuts a row of 28 pixels and a gap of 6 off the top, so rows start 34 apart: at 10, 44, 78
    // and so on. The rows below must be taken in their order on screen.
    const auto nextRow = [&area]
    {
        auto row = area.removeFromTop (calibrationRowHeight);
        area.removeFromTop (calibrationRowGap);
        return row;
    };

    titleLabel.setBounds (nextRow());

    auto microphoneRow = nextRow();
    microphoneLabel.setBounds (microphoneRow.removeFromLeft (calibrationLabelWidth));
    // Cut from the right, so the buttons keep their widths and the file's name gets whatever is
    // left between.
    removeMicrophoneButton.setBounds (microphoneRow.removeFromRight (calibrationEditorWidth));
    microphoneRow.removeFromRight (calibrationGap);
    chooseMicrophoneButton.setBounds (microphoneRow.removeFromRight (calibrationEditorWidth));
    microphoneName.setBounds (microphoneRow);

    auto levelRow = nextRow();
    levelLabel.setBounds (levelRow.removeFromLeft (calibrationLabelWidth));
    clearLevelButton.setBounds (levelRow.removeFromRight (calibrationEditorWidth));
    levelText.setBounds (levelRow);

    auto calibratorRow = nextRow();
    calibratorLabel.setBounds (calibratorRow.removeFromLeft (calibrationLabelWidth));
    calibratorLevelBox.setBounds (calibratorRow.removeFromLeft (calibrationButtonWidth));
    calibratorRow.removeFromLeft (calibrationGap);
    recordButton.setBounds (calibratorRow.removeFromLeft (calibrationButtonWidth));

    // The fullest row: its fixed widths and gaps add up to 110 + 90 + 8 + 130 + 90 + 8 + 90 = 526
    // pixels inside the margins, which a narrower panel would cut off at the right.
    auto sensitivityRow = nextRow();
    sensitivityLabel.setBounds (sensitivityRow.removeFromLeft (calibrationLabelWidth));
    sensitivityEditor.setBounds (sensitivityRow.removeFromLeft (calibrationEditorWidth));
    sensitivityRow.removeFromLeft (calibrationGap);
    fullScaleLabel.setBounds (sensitivityRow.removeFromLeft (calibrationButtonWidth));
    fullScaleEditor.setBounds (sensitivityRow.removeFromLeft (calibrationEditorWidth));
    sensitivityRow.removeFromLeft (calibrationGap);
    useSensitivityButton.setBounds (sensitivityRow.removeFromLeft (calibrationEditorWidth));

    auto interfaceRow = nextRow();
    interfaceLabel.setBounds (interfaceRow.removeFromLeft (calibrationLabelWidth));
    clearInterfaceButton.setBounds (interfaceRow.removeFromRight (calibrationEditorWidth));
    interfaceRow.removeFromRight (calibrationGap);
    measureInterfaceButton.setBounds (interfaceRow.removeFromRight (calibrationButtonWidth));
    interfaceText.setBounds (interfaceRow);

    // What remains under the six rows, from 214 pixels down, is for messages, which may need
    // several lines.
    statusLabel.setBounds (area);
}
