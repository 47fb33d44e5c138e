#include "MeasureComponent.h"

#include "SetupMemory.h"
#include "analysis/Report.h"
#include "output/ExportPair.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

namespace
{
    // Layout, in pixels.
    constexpr int windowMargin = 8;
    constexpr int controlColumnWidth = 440;
    constexpr int devicePanelHeight = 334;
    constexpr int setupRowHeight = 28;
    constexpr int rowGap = 6;
    constexpr int fieldLabelWidth = 130;
    constexpr int measureButtonRowHeight = 32;
    constexpr int buttonWidth = 100;
    constexpr int measureButtonGap = 8;
    constexpr int progressHeight = 22;
    constexpr int statusHeight = 56;
    constexpr int figuresHeight = 110;
    constexpr int smoothingBoxWidth = 140;
    constexpr int calibrationButtonWidth = 120;
    constexpr double interfacePreRollSeconds = 0.05;
    constexpr int tabWidth = 118;
    constexpr int gateTabWidth = 60;
    constexpr int listHeight = 160;
    constexpr int tabRadioGroup = 1;

    constexpr int refreshHz = 30; // the progress and the note
    constexpr int noLoopbackId = 1;

    // Smoothing choices, 1/N octave, N as the item ID.
    constexpr int smoothingFractions[] { 1, 3, 6, 12, 24, 48 };
    const int defaultSmoothingFraction = AnalysisOptions {}.smoothingFraction;

    const juce::Colour noteColour = juce::Colours::orange;

    juce::String takesText (int takes) { return juce::String (takes) + (takes == 1 ? " take" : " takes"); }

    double highestPeakDbfs (const ChannelMeasurement& channel)
    {
        return channel.takePeaksDbfs.empty() ? -100.0 : *std::max_element (channel.takePeaksDbfs.begin(), channel.takePeaksDbfs.end());
    }

    juce::String completionLine (const MeasurementResult& result)
    {
        const auto& channel = result.channels.front();
        const auto& figures = channel.analysis.figures;

        return "Measurement complete: latency " + fixedText (figures.latencyMs, 2) + " ms, peak-to-noise "
             + fixedText (figures.peakToNoiseDb, 1) + " dB, input peak " + fixedText (highestPeakDbfs (channel), 1)
             + " dBFS, " + takesText (result.takes) + ", time zero from the " + toString (result.timeReference) + ".";
    }

    /** "2 measurements: Seat 1, Seat 2" */
    juce::String averagedText (const AverageOrigin& origin)
    {
        return juce::String (origin.names.size()) + " measurements: " + origin.names.joinIntoString (", ");
    }

    /** Once the input's level is calibrated, a line of its own: "\nLevel at 1 kHz: ..."; empty otherwise. */
    juce::String soundLevelFigure (const MeasuredResult& measured)
    {
        const auto offset = measured.calibration.splOffsetDb();
        return offset.has_value() ? "\n" + soundLevelLine (measured.result.channels.front().analysis, *offset, measured.calibration.sweepDbfs)
                                  : juce::String();
    }

    juce::String figuresText (const MeasuredResult& measured)
    {
        if (const auto& average = measured.average)
            return "Averaging: " + toString (average->averaging) + "\nOf " + averagedText (*average);

        const auto& result = measured.result;
        const auto& channel = result.channels.front();
        const auto& figures = channel.analysis.figures;

        return "Latency: " + fixedText (figures.latencyMs, 2) + " ms (" + fixedText (figures.latencySamples, 1) + " samples)\n"
             + "Peak-to-noise: " + fixedText (figures.peakToNoiseDb, 1) + " dB\n"
             + "Input peak: " + fixedText (highestPeakDbfs (channel), 1) + " dBFS\n"
             + "Clock drift: " + clockDriftText (figures) + "\n"
             + "Takes: " + juce::String (result.takes) + "\n"
             + "Reference: " + toString (result.timeReference) + soundLevelFigure (measured);
    }

    /** dB SPL at the sweep's level for a measurement whose input's level is calibrated. */
    LevelScale levelScaleOf (const MeasuredResult& measured)
    {
        if (const auto offset = measured.calibration.splOffsetDb())
            return { *offset, "dB SPL" };

        return {};
    }

    /** The menu's words for a picture, by the name that its file carries. */
    juce::String pictureTitle (const juce::String& name)
    {
        static const std::map<juce::String, juce::String> titles { { "etc", "Energy-time curve" },
                                                                   { "magnitude", "Magnitude response" },
                                                                   { "distortion", "Harmonic distortion" },
                                                                   { "decay", "Decay curves" },
                                                                   { "reverberation", "Reverberation times" },
                                                                   { "gate", "Impulse response and gate" },
                                                                   { "gated", "Gated magnitude" },
                                                                   { "gated_phase", "Gated phase" },
                                                                   { "excess_group_delay", "Excess group delay" },
                                                                   { "waterfall", "Waterfall" },
                                                                   { "spectrogram", "Spectrogram" } };
        const auto found = titles.find (name);
        return found != titles.end() ? found->second : name;
    }

    /** "1: Left" for channel 0 called Left. */
    juce::String channelItem (int channel, const juce::String& name)
    {
        return juce::String (channel + 1) + (name.isNotEmpty() ? ": " + name : juce::String());
    }

    /** The selector lists the device types that the manager knows when it is made, so the
        manager is set up first, with the devices that the user chose last time where they are
        still there. Without a device the window still opens; Measure then says what is missing. */
    juce::AudioDeviceManager& initialised (juce::AudioDeviceManager& manager, const MeasureHost& host)
    {
        if (host.createAudioDeviceType != nullptr)
            manager.addAudioDeviceType (host.createAudioDeviceType());

        const auto remembered = recallMeasureSetup (host.userSettings);
        manager.initialise (2, 2, remembered.deviceState.get(), true);
        return manager;
    }

    void fillChannelBox (juce::ComboBox& box, const juce::StringArray& names, int firstId, int wantedIndex)
    {
        for (int channel = 0; channel < names.size(); ++channel)
            box.addItem (channelItem (channel, names[channel]), firstId + channel);

        if (juce::isPositiveAndBelow (wantedIndex, names.size()))
            box.setSelectedId (firstId + wantedIndex, juce::dontSendNotification);
    }
} // namespace

//==============================================================================
MeasureComponent::MeasureComponent (MeasureHost hostToUse)
    : host (std::move (hostToUse)),
      devicePanel (initialised (deviceManager, host), host.appendLog)
{
    deviceManager.addChangeListener (this);

    // It fills its whole area, so that the window need not paint its own background beneath.
    setOpaque (true);

    assignComponentIds();
    devicePanel.onDeviceChanged = [this] { clearSolvedDeviceError(); };
    addAndMakeVisible (devicePanel);

    addRow (outputChannelLabel, outputChannelBox, "Output channel");
    addRow (inputChannelLabel, inputChannelBox, "Input channel");
    addRow (loopbackChannelLabel, loopbackChannelBox, "Loopback input");
    addRow (takesLabel, takesSlider, "Takes");
    addAndMakeVisible (levelCheck);
    calibrationButton.onMeasureInterface ([this] { measureInterface(); });
    addAndMakeVisible (calibrationButton);
    takesSlider.setRange (1.0, (double) MeasurementSettings::maximumTakes, 1.0);
    outputChannelBox.onChange = [this] { chooseChannels(); };
    inputChannelBox.onChange = [this] { chooseChannels(); };
    loopbackChannelBox.onChange = [this] { chooseChannels(); };
    takesSlider.onValueChange = [this] { keepSetup(); };

    // The buttons show where the keyboard focus is: Space presses the focused one.
    for (auto* button : { &startButton, &cancelButton, &saveButton, &exportButton, &responseTab, &roomTab, &gateTab })
        button->setHasFocusOutline (true);

    startButton.onClick = [this] { startMeasurement(); };
    cancelButton.onClick = [this] { cancelMeasurement(); };
    saveButton.onClick = [this] { save(); };
    exportButton.onClick = [this] { showExportMenu(); };
    addAndMakeVisible (startButton);
    addAndMakeVisible (cancelButton);
    addAndMakeVisible (saveButton);
    addAndMakeVisible (exportButton);
    addAndMakeVisible (progressBar);

    for (auto* label : { &statusLabel, &figuresLabel, &noteLabel })
    {
        label->setJustificationType (juce::Justification::topLeft);
        label->setMinimumHorizontalScale (1.0f); // long lines wrap rather than shrink
        addAndMakeVisible (*label);
    }

    noteLabel.setColour (juce::Label::textColourId, noteColour);

    smoothingLabel.setText ("Smoothing", juce::dontSendNotification);
    addAndMakeVisible (smoothingLabel);

    for (auto fraction : smoothingFractions)
        smoothingBox.addItem ("1/" + juce::String (fraction) + " octave", fraction);

    smoothingBox.onChange = [this]
    {
        plots.setSmoothingFraction (smoothingBox.getSelectedId());
        gateView.setSmoothingFraction (smoothingBox.getSelectedId());
        keepSetup();
    };
    addAndMakeVisible (smoothingBox);
    addAndMakeVisible (plots);

    measurements.onSelectionChanged = [this] { showSelected(); };
    measurements.onShownChanged = [this] { triggerAsyncUpdate(); };
    measurements.onLoadRequested = [this] { load(); };
    measurements.onAverageRequested = [this] (ResponseAveraging averaging) { average (averaging); };
    addAndMakeVisible (measurements);

    for (auto* tab : { &responseTab, &roomTab, &gateTab })
    {
        tab->setRadioGroupId (tabRadioGroup);
        tab->setClickingTogglesState (true);
        addAndMakeVisible (*tab);
    }

    responseTab.setConnectedEdges (juce::Button::ConnectedOnRight);
    roomTab.setConnectedEdges (juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight);
    gateTab.setConnectedEdges (juce::Button::ConnectedOnLeft);

    for (auto* tab : { &responseTab, &roomTab, &gateTab })
        tab->onClick = [this, tab] { showTab (*tab); };

    roomView.onBandsChanged = [this] (BandSet) { startRoomAnalysis(); };
    addChildComponent (roomView);
    gateView.onChoiceChanged = [this]
    {
        rememberGateSetup (host.userSettings, { gateView.chosenGate(), gateView.chosenCyclesPerWindow() });
    };
    addChildComponent (gateView);
    responseTab.setToggleState (true, juce::dontSendNotification);

    showRememberedSetup();
    setMeasuring (false);
    startTimerHz (refreshHz);
    setSize (1280, 860);
}

MeasureComponent::~MeasureComponent()
{
    stopTimer();
    deviceManager.removeChangeListener (this);
    stopMeasurementAndWait();
    workers->waitUntilAllFinished();
}

/** Closing the window is a cancellation like any other, and the main log says so. */
void MeasureComponent::stopMeasurementAndWait()
{
    const auto wasMeasuring = isMeasuring();
    job.reset(); // cancels and waits: the worker plays on deviceManager
    connecting.reset();

    if (wasMeasuring)
    {
        setMeasuring (false);
        showCancelled();
    }
}

void MeasureComponent::windowClosed()
{
    stopTimer();
    stopMeasurementAndWait();
    levelCheck.windowClosed();
    calibrationButton.windowClosed();

    // The main window's Play may want the device now; many drivers give it to one user at a time.
    deviceManager.closeAudioDevice();
}

void MeasureComponent::windowOpened()
{
    if (deviceManager.getCurrentAudioDevice() == nullptr)
        deviceManager.restartLastAudioDevice();

    levelCheck.windowOpened();
    startTimerHz (refreshHz);
}

void MeasureComponent::assignComponentIds()
{
    const std::pair<juce::Component*, const char*> widgets[] {
        { &devicePanel, "devicePanel" },
        { &outputChannelBox, "outputChannelBox" },
        { &inputChannelBox, "inputChannelBox" },
        { &loopbackChannelBox, "loopbackChannelBox" },
        { &takesSlider, "takesSlider" },
        { &calibrationButton, "calibrationButton" },
        { &levelCheck, "levelCheckPanel" },
        { &startButton, "startMeasurementButton" },
        { &cancelButton, "cancelMeasurementButton" },
        { &saveButton, "saveMeasurementButton" },
        { &exportButton, "exportMeasurementButton" },
        { &progressBar, "measurementProgressBar" },
        { &statusLabel, "statusLabel" },
        { &figuresLabel, "figuresLabel" },
        { &noteLabel, "noteLabel" },
        { &smoothingBox, "smoothingBox" },
        { &plots, "measurementPlots" },
        { &measurements, "measurementList" },
        { &responseTab, "responseTab" },
        { &roomTab, "roomAcousticsTab" },
        { &roomView, "roomAcousticsView" },
        { &gateTab, "gateTab" },
        { &gateView, "gatingView" },
    };

    for (const auto& [widget, id] : widgets)
        widget->setComponentID (id);
}

void MeasureComponent::addRow (juce::Label& label, juce::Component& control, const juce::String& text)
{
    label.setText (text, juce::dontSendNotification);
    addAndMakeVisible (label);
    addAndMakeVisible (control);
}

//==============================================================================
void MeasureComponent::paint (juce::Graphics& g)
{
    g.fillAll (findColour (juce::ResizableWindow::backgroundColourId));
}

void MeasureComponent::resized()
{
    auto area = getLocalBounds().reduced (windowMargin);
    auto controls = area.removeFromLeft (controlColumnWidth);
    area.removeFromLeft (windowMargin);
    measurements.setBounds (area.removeFromTop (listHeight));
    area.removeFromTop (rowGap);

    devicePanel.setBounds (controls.removeFromTop (devicePanelHeight));

    const auto layOutRow = [&controls] (juce::Label& label, juce::Component& control, int height)
    {
        auto row = controls.removeFromTop (juce::jmax (height, setupRowHeight));
        label.setBounds (row.removeFromLeft (fieldLabelWidth));
        control.setBounds (row.withSizeKeepingCentre (row.getWidth(), height));
        controls.removeFromTop (rowGap);
    };

    layOutRow (outputChannelLabel, outputChannelBox, setupRowHeight);
    layOutRow (inputChannelLabel, inputChannelBox, setupRowHeight);
    layOutRow (loopbackChannelLabel, loopbackChannelBox, setupRowHeight);
    layOutRow (takesLabel, takesSlider, setupRowHeight);
    auto takesRow = takesSlider.getBounds();
    calibrationButton.setBounds (takesRow.removeFromRight (calibrationButtonWidth));
    takesSlider.setBounds (takesRow.withTrimmedRight (measureButtonGap));
    levelCheck.setBounds (controls.removeFromTop (LevelCheckPanel::preferredHeight));
    controls.removeFromTop (rowGap);

    auto buttons = controls.removeFromTop (measureButtonRowHeight);
    startButton.setBounds (buttons.removeFromLeft (buttonWidth));
    buttons.removeFromLeft (measureButtonGap);
    cancelButton.setBounds (buttons.removeFromLeft (buttonWidth));
    saveButton.setBounds (buttons.removeFromRight (buttonWidth));
    buttons.removeFromRight (measureButtonGap);
    exportButton.setBounds (buttons.removeFromRight (buttonWidth));
    controls.removeFromTop (rowGap);

    progressBar.setBounds (controls.removeFromTop (progressHeight));
    controls.removeFromTop (rowGap);
    statusLabel.setBounds (controls.removeFromTop (statusHeight));
    figuresLabel.setBounds (controls.removeFromTop (figuresHeight));
    noteLabel.setBounds (controls);

    auto smoothingRow = area.removeFromTop (setupRowHeight);
    responseTab.setBounds (smoothingRow.removeFromLeft (tabWidth));
    roomTab.setBounds (smoothingRow.removeFromLeft (tabWidth));
    gateTab.setBounds (smoothingRow.removeFromLeft (gateTabWidth));
    smoothingBox.setBounds (smoothingRow.removeFromRight (smoothingBoxWidth));
    smoothingLabel.setBounds (smoothingRow.removeFromRight (fieldLabelWidth));
    smoothingLabel.setJustificationType (juce::Justification::centredRight);
    area.removeFromTop (rowGap);
    plots.setBounds (area);
    roomView.setBounds (area);
    gateView.setBounds (area);
}

//==============================================================================
void MeasureComponent::changeListenerCallback (juce::ChangeBroadcaster*)
{
    updateChannelChoices();
    keepSetup();
}

/** Lists the channels of the device now open, keeping the choices that it has: the user's
    choices stay while a device is closed or lacks them, and come back with it. */
void MeasureComponent::updateChannelChoices()
{
    auto* device = deviceManager.getCurrentAudioDevice();
    const auto outputs = device != nullptr ? device->getOutputChannelNames() : juce::StringArray();
    const auto inputs = device != nullptr ? device->getInputChannelNames() : juce::StringArray();

    for (auto* box : { &outputChannelBox, &inputChannelBox, &loopbackChannelBox })
        box->clear (juce::dontSendNotification);

    fillChannelBox (outputChannelBox, outputs, 1, chosenChannels.outputChannels.front());
    fillChannelBox (inputChannelBox, inputs, 1, chosenChannels.inputChannels.front());
    loopbackChannelBox.addItem ("None", noLoopbackId);
    loopbackChannelBox.setSelectedId (noLoopbackId, juce::dontSendNotification);
    fillChannelBox (loopbackChannelBox, inputs, noLoopbackId + 1, chosenChannels.loopbackChannel.value_or (-1));

    // A device with fewer channels than the choice offers its first one.
    for (auto* box : { &outputChannelBox, &inputChannelBox })
        if (box->getSelectedId() == 0 && box->getNumItems() > 0)
            box->setSelectedItemIndex (0, juce::dontSendNotification);

    checkLevelsOnChosenChannels();
}

void MeasureComponent::chooseChannels()
{
    const auto chosen = settingsFromControls();

    if (chosen.outputChannels.front() >= 0)
        chosenChannels.outputChannels = chosen.outputChannels;

    if (chosen.inputChannels.front() >= 0)
        chosenChannels.inputChannels = chosen.inputChannels;

    chosenChannels.loopbackChannel = chosen.loopbackChannel;
    checkLevelsOnChosenChannels();
    keepSetup();
}

void MeasureComponent::checkLevelsOnChosenChannels()
{
    levelCheck.setChannels (outputChannelBox.getSelectedId() - 1, inputChannelBox.getSelectedId() - 1);
    calibrationButton.setChannels (inputChannelBox.getSelectedId() - 1, settingsFromControls().loopbackChannel);
}

void MeasureComponent::showRememberedSetup()
{
    const auto remembered = recallMeasureSetup (host.userSettings).settings;
    chosenChannels = remembered;
    takesSlider.setValue (remembered.takes, juce::dontSendNotification);

    const auto smoothing = remembered.analysis.smoothingFraction;
    const auto offered = std::find (std::begin (smoothingFractions), std::end (smoothingFractions), smoothing) != std::end (smoothingFractions);
    smoothingBox.setSelectedId (offered ? smoothing : defaultSmoothingFraction, juce::dontSendNotification);
    updateChannelChoices();

    const auto gate = recallGateSetup (host.userSettings);
    gateView.setChoice (gate.gate, gate.cyclesPerWindow);
}

/** Written into the user's settings at every change, so that the next run starts from it. */
void MeasureComponent::keepSetup()
{
    auto setup = chosenChannels;
    setup.takes = (int) takesSlider.getValue();
    setup.analysis.smoothingFraction = smoothingBox.getSelectedId();
    rememberMeasureSetup (host.userSettings, deviceManager, setup);
}

MeasurementSettings MeasureComponent::settingsFromControls() const
{
    MeasurementSettings settings;
    settings.outputChannels = { outputChannelBox.getSelectedId() - 1 };
    settings.inputChannels = { inputChannelBox.getSelectedId() - 1 };

    if (loopbackChannelBox.getSelectedId() > noLoopbackId)
        settings.loopbackChannel = loopbackChannelBox.getSelectedId() - noLoopbackId - 1;

    settings.takes = (int) takesSlider.getValue();
    settings.analysis.smoothingFraction = smoothingBox.getSelectedId();
    return settings;
}

DeviceChoice MeasureComponent::currentDeviceChoice() const
{
    const auto setup = deviceManager.getAudioDeviceSetup();
    return { deviceManager.getCurrentAudioDeviceType(), setup.outputDeviceName, setup.inputDeviceName, setup.bufferSize };
}

//==============================================================================
void MeasureComponent::startMeasurement()
{
    // Whether or not the measurement can start, the noise would only mislead from now on.
    levelCheck.stopTestSignal();

    const auto sweep = host.currentSweep();

    if (sweep.result == nullptr)
        return fail ("Generate a sweep first.");

    if (const auto problem = devicePanel.problem(); problem.isNotEmpty())
        return fail (problem);

    const auto settings = measuringInterface ? throughLoopback (settingsFromControls()) : settingsFromControls();

    if (const auto problems = settings.validate(); ! problems.isEmpty())
        return fail (problems.joinIntoString (" "));

    host.releaseAudioDevice();
    showingPrevious = measured != nullptr;

    if (const auto error = startOpeningForMeasurement (deviceManager, currentDeviceChoice(), settings, sweep.parameters.sampleRate);
        error.isNotEmpty())
        return fail (error);

    // A device may connect its channels a little later (JACK tells the message thread): the
    // timer starts the measurement once they are, so that the window stays responsive.
    connecting = Connecting { sweep, settings, juce::Time::getMillisecondCounter() + (juce::uint32) longestConnectionMilliseconds };
    setMeasuring (true);
    statusLabel.setText ("Connecting...", juce::dontSendNotification);
}

void MeasureComponent::checkConnection()
{
    if (measurementChannelsConnected (deviceManager, connecting->settings))
    {
        const auto ready = std::move (*connecting);
        connecting.reset();
        return launchMeasurement (ready.sweep, ready.settings);
    }

    if (juce::Time::getMillisecondCounter() >= connecting->deadline)
    {
        connecting.reset();
        setMeasuring (false);
        fail (channelsNotConnectedError (deviceManager));
    }
}

void MeasureComponent::launchMeasurement (const SweepSnapshot& sweep, const MeasurementSettings& settings)
{
    const auto deviceName = deviceManager.getCurrentAudioDevice()->getName();
    host.appendLog ("Measuring: " + takesText (settings.takes) + " on " + deviceName + "...");
    statusLabel.setText ("Measuring...", juce::dontSendNotification);

    auto calibrated = settings;
    const auto calibration = measuringInterface ? AppliedCalibration {} : calibrationButton.applyTo (calibrated, sweep, deviceName);

    // The job delivers only while it exists, and it goes no later than this component.
    job = std::make_unique<MeasurementJob> (deviceManager, sweep, calibrated, roomView.chosenBands());

    if (! job->start ([this, sweep, deviceName, calibrated, calibration] (MeasurementResult result, std::optional<RoomAcousticsOrError> room)
                      {
                          finishMeasurement ({ sweep, deviceName, calibrated, std::move (result), {}, calibration, {}, {} },
                                             room.has_value() ? std::move (room->acoustics) : std::nullopt);
                      }))
    {
        job.reset();
        setMeasuring (false);
        fail ("No worker thread could be started.");
    }
}

/** The loopback, an output wired to the input of its number, measured on its own for the
    interface's response, which the window's other measurements are then made through. */
void MeasureComponent::measureInterface()
{
    if (! settingsFromControls().loopbackChannel.has_value())
        return fail ("Interface not measured: choose the loopback input, which it is measured through.");

    measuringInterface = true;
    startMeasurement();
    measuringInterface = isMeasuring();
}

MeasurementSettings MeasureComponent::throughLoopback (MeasurementSettings settings)
{
    settings.outputChannels = { *settings.loopbackChannel };
    settings.inputChannels = { *settings.loopbackChannel };
    settings.loopbackChannel.reset();

    // The ringing before the peak (the sweep's band limits) belongs to the interface's response:
    // cut off, it would come back as ripple at low frequencies in every measurement divided by it.
    settings.analysis.preRollSeconds = interfacePreRollSeconds;
    return settings;
}

void MeasureComponent::cancelMeasurement()
{
    if (connecting.has_value())
    {
        connecting.reset();
        setMeasuring (false);
        return showCancelled();
    }

    if (job != nullptr)
        job->cancel();
}

void MeasureComponent::finishMeasurement (MeasuredResult measurement, std::optional<RoomAcoustics> room)
{
    const auto ofInterface = measuringInterface;
    job.reset();
    setMeasuring (false);
    const auto& result = measurement.result;

    if (result.outcome == MeasurementResult::Outcome::cancelled)
        return showCancelled();

    if (! result.succeeded())
        return fail (result.error);

    if (ofInterface)
    {
        announceMeasured (result);
        return calibrationButton.keepInterfaceResponse (result.channels.front().analysis, measurement.deviceName);
    }

    auto shared = std::make_shared<const MeasuredResult> (std::move (measurement));
    showingPrevious = false;
    measurements.add (shared, {}, std::move (room)); // selects it, which shows it
    announceMeasured (shared->result);

    if (const auto level = soundLevelFigure (*shared); level.isNotEmpty())
        host.appendLog (level.trim());
}

void MeasureComponent::announceMeasured (const MeasurementResult& result)
{
    const auto line = completionLine (result);
    statusLabel.setText (line, juce::dontSendNotification);
    host.appendLog (line);

    for (const auto& warning : result.warnings)
        host.appendLog ("Warning: " + warning);

    for (const auto& warning : result.channels.front().analysis.warnings)
        host.appendLog ("Warning: " + warning);
}

/** The selected entry in the figures, the pictures and the room's figures; nothing when the
    list is empty. */
void MeasureComponent::showSelected()
{
    const auto* entry = measurements.selected();
    measured = entry != nullptr ? entry->measured : nullptr;
    showingPrevious = showingPrevious && isMeasuring();

    figuresLabel.setText (measured != nullptr ? figuresText (*measured) : juce::String(), juce::dontSendNotification);
    triggerAsyncUpdate();
    showRoomOfSelected();
    const auto* analysis = measured != nullptr ? &measured->result.channels.front().analysis : nullptr;
    gateView.show (analysis != nullptr ? std::shared_ptr<const ImpulseResponseAnalysis> (measured, analysis) : nullptr, smoothingBox.getSelectedId());
    updateSaveButtons();
    updateNote();
}

/** The pictures follow the list on the next turn of the message loop: adding an entry both
    selects it and shows it, and several entries may change at once, but the pictures, whose
    curves take milliseconds to make for each measurement shown, are made once for them all. */
void MeasureComponent::handleAsyncUpdate()
{
    showPlots();
}

/** The selected entry; where two or more are shown, those over one another, each in its colour. */
void MeasureComponent::showPlots()
{
    if (measured == nullptr)
        return plots.clear();

    std::vector<OverlaidResponse> overlaid;

    for (const auto* entry : measurements.shownEntries())
        overlaid.push_back ({ entry->name, entry->colour, { entry->measured, &entry->measured->result.channels.front().analysis }, {},
                              levelScaleOf (*entry->measured) });

    plots.setLevelScale (levelScaleOf (*measured));
    plots.show ({ measured, &measured->result.channels.front().analysis }, smoothingBox.getSelectedId(), std::move (overlaid));
}

/** The figures kept with the entry when they are in the bands chosen, otherwise analysed anew;
    on a turn of the message loop of its own either way: laying out the table takes a few
    milliseconds. */
void MeasureComponent::showRoomOfSelected()
{
    const auto* entry = measurements.selected();

    if (entry == nullptr)
    {
        roomAnalysisPending = false;
        return roomView.showMessage ({});
    }

    if (! entry->room.has_value() || entry->room->bandSet != roomView.chosenBands())
        return startRoomAnalysis();

    roomAnalysisPending = true;
    juce::MessageManager::callAsync ([owner = juce::Component::SafePointer<MeasureComponent> (this),
                                      measurement = measured,
                                      room = *entry->room]
    {
        if (owner != nullptr)
            owner->finishRoomAnalysis (measurement, room.bandSet, { room, {} });
    });
}

void MeasureComponent::showCancelled()
{
    statusLabel.setText ("Measurement cancelled; nothing was kept.", juce::dontSendNotification);
    host.appendLog ("Measurement cancelled.");
}

/** An error about the device goes once the device is fine again. */
void MeasureComponent::clearSolvedDeviceError()
{
    if (deviceErrorShown.isNotEmpty() && statusLabel.getText() == deviceErrorShown && devicePanel.problem().isEmpty())
        statusLabel.setText ({}, juce::dontSendNotification);
}

void MeasureComponent::fail (const juce::String& message)
{
    if (message == devicePanel.problem())
        deviceErrorShown = "ERROR: " + message;

    statusLabel.setText ("ERROR: " + message, juce::dontSendNotification);
    host.appendLog ("ERROR: " + message);
}

void MeasureComponent::setMeasuring (bool measuring)
{
    startButton.setEnabled (! measuring);
    cancelButton.setEnabled (measuring);
    updateSaveButtons();
    devicePanel.setMeasuring (measuring);
    calibrationButton.setMeasuring (measuring);
    measuringInterface = measuringInterface && measuring;

    for (auto* control : std::initializer_list<juce::Component*> { &outputChannelBox, &inputChannelBox, &loopbackChannelBox, &takesSlider })
        control->setEnabled (! measuring);

    notifyMeasuringChanged();

    // The bar is empty between measurements: a full one would read as a measurement still
    // under way, since the framework draws values from 1 on as one of unknown length.
    progress = 0.0;

    if (measuring)
    {
        levelCheck.measurementStarting ([this] { return job != nullptr ? job->inputPeak() : 0.0f; });
    }
    else
    {
        levelCheck.measurementEnded();
        progressBar.setTextToDisplay ({});
    }
}

void MeasureComponent::timerCallback()
{
    updateNote();

    if (connecting.has_value())
        checkConnection();

    if (job != nullptr)
        updateProgress();
}

void MeasureComponent::updateProgress()
{
    const auto step = job->progress();
    progress = step.fraction;
    progressBar.setTextToDisplay (step.take > 0 ? "Take " + juce::String (step.take) + " of " + juce::String (step.takes)
                                                : juce::String ("Analysing"));
}

/** The result belongs to the sweep it was measured with; once the main window holds another
    one, the window says so rather than let the result pass for the new settings. */
void MeasureComponent::updateNote()
{
    const auto current = host.currentSweep().result;
    const auto outdated = measured != nullptr && measured->sweep.result != nullptr && current != measured->sweep.result;
    juce::StringArray notes;

    // A run that is under way, failed or was cancelled leaves the last result on show.
    if (showingPrevious)
        notes.add ("Note: the pictures and figures are those of the previous measurement.");

    if (outdated)
        notes.add ("Note: this result belongs to the earlier sweep settings, not to the main window's current ones.");

    noteLabel.setText (notes.joinIntoString ("\n"), juce::dontSendNotification);
}

void MeasureComponent::notifyMeasuringChanged()
{
    if (host.measuringChanged != nullptr)
        host.measuringChanged();
}

/** Enter measures and Escape cancels, wherever the focus is in the window. */
bool MeasureComponent::keyPressed (const juce::KeyPress& key)
{
    if (key == juce::KeyPress::returnKey && startButton.isEnabled())
    {
        startMeasurement();
        return true;
    }

    if (key == juce::KeyPress::escapeKey && cancelButton.isEnabled())
    {
        cancelMeasurement();
        return true;
    }

    return false;
}

//==============================================================================
/** The smoothing applies to the gated response too. */
void MeasureComponent::showTab (const juce::Button& tab)
{
    roomView.setVisible (&tab == &roomTab);
    gateView.setVisible (&tab == &gateTab);
    plots.setVisible (&tab == &responseTab);
    smoothingLabel.setVisible (&tab != &roomTab);
    smoothingBox.setVisible (&tab != &roomTab);
}

/** Runs on a worker of its own, after the pictures of the response are up: the figures of a
    long response in one-third octaves take a moment. */
void MeasureComponent::startRoomAnalysis()
{
    if (measured == nullptr)
        return;

    const auto bands = roomView.chosenBands();
    roomView.showMessage ("Analysing the room...");
    roomAnalysisPending = true;
    updateSaveButtons();

    const auto launched = launchCountedJob (
        *this,
        workers,
        [measurement = measured, bands]
        {
            const auto& analysis = measurement->result.channels.front().analysis;
            return analyseRoom (analysis.impulseResponse, analysis.sampleRate, bands);
        },
        [measurement = measured, bands] (MeasureComponent& owner, const RoomAcousticsOrError& analysed)
        {
            owner.finishRoomAnalysis (measurement, bands, analysed);
        });

    if (! launched)
        showRoomAcoustics ({ std::nullopt, "no worker thread could be started." });
}

void MeasureComponent::finishRoomAnalysis (const std::shared_ptr<const MeasuredResult>& measurement,
                                           BandSet bands,
                                           const RoomAcousticsOrError& analysed)
{
    if (analysed.acoustics.has_value())
        measurements.keepRoom (measurement, *analysed.acoustics);

    // The entry selected since has the last word; bands chosen meanwhile want an analysis of their own.
    if (measurement != measured)
        return;

    if (bands != roomView.chosenBands())
        return startRoomAnalysis();

    showRoomAcoustics (analysed);
}

void MeasureComponent::showRoomAcoustics (const RoomAcousticsOrError& analysed)
{
    roomAnalysisPending = false;
    updateSaveButtons();

    if (analysed.acoustics.has_value())
        roomView.show (*analysed.acoustics);
    else
        roomView.showMessage ("No room acoustics: " + analysed.error);
}

/** A save writes what is shown: it waits for the room's figures that belong to it. */
void MeasureComponent::updateSaveButtons()
{
    const auto ready = ! isMeasuring() && measured != nullptr && ! roomAnalysisPending && ! saving;

    for (auto* button : { &saveButton, &exportButton })
        button->setEnabled (ready);
}

//==============================================================================
/** The set written is the selected entry and the pictures as the window shows them at the click. */
void MeasureComponent::save()
{
    handleUpdateNowIfNeeded(); // the files hold the pictures of the selection as it is now

    if (measured != nullptr)
        startSave (measurementSaveRequest (measured, roomView.shownAcoustics(), renderPicturesForFiles(), suggestedFile ({})));
}

/** The data for other programs, or one of the pictures of every tab, those on show first. */
void MeasureComponent::showExportMenu()
{
    handleUpdateNowIfNeeded();

    if (measured == nullptr)
        return;

    const auto drawings = shownDrawings();
    juce::PopupMenu menu;
    menu.addItem (1, juce::String (gatedResponseOnShow().has_value() ? "Gated frequency" : "Frequency") + " response and curves as text (.frd, .csv)...");
    menu.addSeparator();

    for (size_t i = 0; i < drawings.size(); ++i)
        menu.addItem ((int) i + 2, "Save plot as PNG: " + pictureTitle (drawings[i].first) + "...");

    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (exportButton),
                        [owner = juce::Component::SafePointer<MeasureComponent> (this), drawings] (int chosen)
                        {
                            if (owner == nullptr || chosen == 0)
                                return;

                            if (chosen == 1)
                                return owner->exportData();

                            const auto& [name, draw] = drawings[(size_t) chosen - 2];
                            owner->savePicture (name, draw);
                        });
}

void MeasureComponent::exportData()
{
    if (measured != nullptr && ! saving)
        startSave (dataExportRequest (measured, roomView.shownAcoustics(), suggestedFile (".frd"), gatedResponseOnShow()));
}

/** On the Gate tab, the response exported is the gated one, as the command line exports it with a gate. */
std::optional<GatedResponse> MeasureComponent::gatedResponseOnShow() const
{
    if (! gateView.isVisible() || ! gateView.shownAnalysis().has_value())
        return {};

    return gateView.shownAnalysis()->gated;
}

/** At the size of the command line's pictures, rendered here as drawing text is for the
    message thread only. */
void MeasureComponent::savePicture (const juce::String& name, const PlotDrawing& draw)
{
    if (measured != nullptr && ! saving)
        startSave (pictureSaveRequest (renderPlotImage (draw), suggestedFile ("_" + name + ".png")));
}

bool MeasureComponent::canCopyPictures() const
{
    return host.copyImageToClipboard != nullptr;
}

void MeasureComponent::copyPicture (const juce::Image& picture)
{
    if (host.copyImageToClipboard (picture))
        host.appendLog ("Plot copied to the clipboard.");
    else
        fail ("The plot could not be copied to the clipboard.");
}

NamedDrawings MeasureComponent::shownDrawings() const
{
    const std::pair<const juce::Component*, NamedDrawings> tabs[] { { &plots, plots.drawings() },
                                                                    { &roomView, roomView.drawings() },
                                                                    { &gateView, gateView.drawings() } };
    NamedDrawings drawings;

    for (const auto shownFirst : { true, false })
        for (const auto& [view, tabDrawings] : tabs)
            if (view->isVisible() == shownFirst)
                drawings.insert (drawings.end(), tabDrawings.begin(), tabDrawings.end());

    return drawings;
}

/** In the main window's output folder, after the entry's name where the user gave it one (or it
    came with one), otherwise after the main window's output name. */
juce::File MeasureComponent::suggestedFile (const juce::String& suffix) const
{
    const auto target = host.currentSweep().parameters;
    const auto* entry = measurements.selected();
    const auto name = entry != nullptr && entry->named ? entry->name : target.outputName;
    return exportFolderOf (target).getChildFile (name + suffix);
}

void MeasureComponent::startSave (const SharedSaveRequest& request)
{
    setSaving (true);

    host.chooseSaveTarget (request->suggested,
                           [owner = juce::Component::SafePointer<MeasureComponent> (this), request] (const juce::File& chosen)
                           {
                               if (owner != nullptr)
                                   owner->saveAs (request, chosen);
                           });
}

/** The chosen file's name is the name of the set; the files take their suffixes after it. */
void MeasureComponent::saveAs (const SharedSaveRequest& request, const juce::File& chosen)
{
    if (chosen == juce::File())
    {
        setSaving (false);
        return statusLabel.setText ("Not saved: the save dialog was cancelled.", juce::dontSendNotification);
    }

    const auto folder = chosen.getParentDirectory();
    const auto typedName = chosen.isDirectory() ? juce::String() : chosen.getFileName().trim();
    const auto set = request->filesNamed (typedName);

    // A folder chosen without a name would give files called "_ir.wav" and "_report.json".
    if (set.name.isEmpty())
    {
        setSaving (false);
        return fail ("Not saved: give " + request->filesNoun + " a name.");
    }

    if (! fileSetExists (folder, set.name, set.files))
        return writeSet (request, folder, typedName, false);

    host.confirmReplace (replaceQuestion (*request, set, folder),
                         [owner = juce::Component::SafePointer<MeasureComponent> (this), request, folder, typedName] (bool replace)
                         {
                             if (owner == nullptr)
                                 return;

                             if (replace)
                                 return owner->writeSet (request, folder, typedName, true);

                             owner->setSaving (false);
                             owner->statusLabel.setText ("Not saved: the existing files were kept.", juce::dontSendNotification);
                         });
}

/** Writes on a worker, which the component waits for when it goes. */
void MeasureComponent::writeSet (const SharedSaveRequest& request, const juce::File& folder, const juce::String& typedName, bool replacing)
{
    host.appendLog (request->action + "...");
    statusLabel.setText ("Saving...", juce::dontSendNotification);

    const auto launched = launchCountedJob (
        *this,
        workers,
        [request, folder, typedName, replacing]
        {
            const auto set = request->filesNamed (typedName);
            return replacing ? writeFileSetReplacing (folder, set.name, set.files) : writeNumberedFileSet (folder, set.name, set.files);
        },
        [request] (MeasureComponent& owner, const FileSetResult& saved) { owner.finishSave (*request, saved); });

    if (! launched)
        finishSave (*request, { {}, "No worker thread could be started." });
}

void MeasureComponent::setSaving (bool isSaving)
{
    saving = isSaving;
    updateSaveButtons();
}

/** Rendered here, on the message thread, as drawing text is for one thread at a time; the
    worker only encodes and writes them. */
RenderedPictures MeasureComponent::renderPicturesForFiles() const
{
    RenderedPictures pictures;

    for (const auto* drawings : { &plots.drawings(), &roomView.drawings() })
        for (const auto& [name, draw] : *drawings)
            pictures.emplace_back (name, renderPlotImage (draw));

    return pictures;
}

void MeasureComponent::finishSave (const SaveRequest& request, const FileSetResult& saved)
{
    setSaving (false);

    if (! saved.succeeded())
        return fail (request.action + " failed: " + saved.errorMessage);

    host.appendLog (request.doneLine);

    for (const auto& file : saved.files)
        host.appendLog ("  " + file.getFullPathName());

    // Said here too, short enough for the status: the window may well cover the main log.
    const auto& first = saved.files.getFirst();
    const auto others = saved.files.size() - 1;
    statusLabel.setText ("Saved: " + first.getFileName() + (others > 0 ? " and " + juce::String (others) + " more files" : juce::String())
                             + " in " + first.getParentDirectory().getFullPathName() + ".",
                         juce::dontSendNotification);
}

//==============================================================================
void MeasureComponent::load()
{
    if (host.chooseSetsToLoad == nullptr)
        return;

    host.chooseSetsToLoad ([owner = juce::Component::SafePointer<MeasureComponent> (this)] (const juce::Array<juce::File>& chosen)
    {
        if (owner != nullptr && ! chosen.isEmpty())
            owner->loadSets (chosen);
    });
}

/** Reads on a worker, as long responses take a moment; each set becomes an entry of its own,
    in the order chosen, and one that cannot be read says why without holding up the others. */
void MeasureComponent::loadSets (const juce::Array<juce::File>& chosen)
{
    const auto launched = launchCountedJob (
        *this,
        workers,
        [chosen]
        {
            std::vector<LoadedMeasurement> loaded;

            for (const auto& file : chosen)
                loaded.push_back (loadMeasurementSet (file));

            return loaded;
        },
        [chosen] (MeasureComponent& owner, const std::vector<LoadedMeasurement>& loaded)
        {
            for (size_t i = 0; i < loaded.size(); ++i)
                owner.showLoaded (loaded[i], chosen[(int) i]);
        });

    if (! launched)
        fail ("Not loaded: no worker thread could be started.");
}

void MeasureComponent::showLoaded (const LoadedMeasurement& loaded, const juce::File& chosen)
{
    if (loaded.measured == nullptr)
        return fail ("Not loaded: " + loaded.error);

    measurements.add (loaded.measured, loaded.name);
    statusLabel.setText ("Loaded: " + loaded.name + ".", juce::dontSendNotification);
    host.appendLog ("Measurement loaded: " + chosen.getFullPathName());
}

/** Averages on a worker the entries that the list offers, at the smoothing shown. */
void MeasureComponent::average (ResponseAveraging averaging)
{
    const auto chosen = measurements.entriesToAverage();

    if (chosen.size() < 2)
        return fail ("Not averaged: select two or more measurements, or show them.");

    const auto launched = launchCountedJob (
        *this,
        workers,
        [chosen, averaging, smoothing = smoothingBox.getSelectedId()] { return averageMeasurements (chosen, averaging, smoothing); },
        [] (MeasureComponent& owner, const AveragedMeasurement& averaged)
        {
            if (averaged.measured == nullptr)
                return owner.fail (averaged.error);

            owner.measurements.add (averaged.measured);
            const auto line = owner.measurements.selected()->name + ": " + toString (averaged.measured->average->averaging) + " average of "
                            + averagedText (*averaged.measured->average);
            owner.statusLabel.setText (line, juce::dontSendNotification);
            owner.host.appendLog (line);
        });

    if (! launched)
        fail ("Not averaged: no worker thread could be started.");
}
