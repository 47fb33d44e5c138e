#include "MainComponent.h"

#include "BackgroundJob.h"
#include "TypedValue.h"
#include "measure/SetupMemory.h"

#include <algorithm>
#include <iterator>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

namespace
{
    // Layout of the window content, in pixels.
    constexpr int margin = 8;
    constexpr int titleRowHeight = 30;
    constexpr int bottomSpace = 4;
    constexpr int validationLineHeight = 22;
    constexpr int logHeight = 90;
    constexpr int buttonRowGap = 8;
    constexpr int buttonRowHeight = 40;
    constexpr int wideButtonWidth = 120;
    constexpr int narrowButtonWidth = 80;
    constexpr int buttonGap = 8;

    // Layout inside the settings panel, in pixels. The panel repeats the outer margin, and its
    // first row starts this far above the bottom of the title row's height.
    constexpr int panelTopOffset = 12;
    constexpr int panelRowHeight = 28;
    constexpr int panelHeadingAdvance = 34;
    constexpr int panelRowGap = 8;
    constexpr int panelColumnSpare = 40;
    constexpr int maxFieldLabelWidth = 110;
    constexpr int minControlWidth = 10;
    constexpr int panelBottomSpace = 50;

    // One table serves for the items of the rate box and for reading the choice back.
    constexpr double sampleRates[] { 44100.0, 48000.0, 88200.0, 96000.0, 192000.0 };
    constexpr int numSampleRates = (int) std::size (sampleRates);
    constexpr double unselectedSampleRate = 48000.0;

    const juce::Colour logBackgroundColour { 0xff1a1a1a };

    juce::Font fieldLabelFont() { return juce::FontOptions (13.0f); }
    juce::Font sectionHeadingFont() { return juce::Font (juce::FontOptions (14.0f)).boldened(); }
    juce::Font folderDisplayFont() { return juce::FontOptions (15.0f); }

    int defaultSampleRateIndex()
    {
        const auto* rate = std::find (std::begin (sampleRates), std::end (sampleRates),
                                      SweepParameters::defaults().sampleRate);
        return rate != std::end (sampleRates) ? (int) std::distance (std::begin (sampleRates), rate) : 0;
    }

    double sampleRateAtIndex (int index)
    {
        return juce::isPositiveAndBelow (index, numSampleRates) ? sampleRates[index] : unselectedSampleRate;
    }

    std::shared_ptr<const SweepGenerator::Result> runGeneration (
        const std::function<SweepGenerator::Result (const SweepParameters&)>& generateSweep,
        const SweepParameters& parameters)
    {
        try
        {
            return std::make_shared<const SweepGenerator::Result> (generateSweep (parameters));
        }
        catch (const std::bad_alloc&)
        {
            return nullptr; // the settings allow sweeps larger than some machines can hold
        }
    }
} // namespace

//==============================================================================
/** Export workers that have not finished yet.

    Tear-down waits for them, so that quitting never leaves a file cut short. They also write
    one after the other: each picks its free file names only once the one before has written
    its files, so two exports into the same folder can never pick the same names. */
struct MainComponent::ExportJobs : RunningJobs
{
    ExportResult writeOneAtATime (const SweepParameters& params, const SweepGenerator::Result& result)
    {
        const std::scoped_lock lock (writeLock);
        return exportSweepPair (params, result.sweep, result.inverse);
    }

private:
    std::mutex writeLock;
};

//==============================================================================
MainComponent::MainComponent()
    : MainComponent (Services {})
{
}

MainComponent::MainComponent (Services servicesToUse)
    : services (std::move (servicesToUse)),
      exportJobs (std::make_shared<ExportJobs>()),
      userSettings (std::make_unique<juce::PropertiesFile> (userSettingsOptions()))
{
    assignComponentIds();

    settingsPanel = std::make_unique<juce::Component>();
    buildSettingsPanel();
    settingsViewport.setViewedComponent (settingsPanel.get(), false);
    // The panel is laid out to fit; it never scrolls, not even by wheel or drag.
    settingsViewport.setScrollBarsShown (false, false, false, false);
    addAndMakeVisible (settingsViewport);

    titleLabel.setText ("Sweep and Inverse Filter Generator", juce::dontSendNotification);
    titleLabel.setFont (juce::FontOptions (20.0f));
    titleLabel.setJustificationType (juce::Justification::bottomLeft);
    addAndMakeVisible (titleLabel);

    playButton.onClick = [this] { startPlayback(); };
    stopButton.onClick = [this]
    {
        stopPlayback();
        appendLog ("Playback stopped.");
    };
    addAndMakeVisible (playButton);
    addAndMakeVisible (stopButton);
    playButton.setEnabled (false);
    stopButton.setEnabled (false);

    logView.setMultiLine (true, true);
    logView.setReadOnly (true);
    logView.setScrollbarsShown (true);
    logView.setCaretVisible (false);
    logView.setColour (juce::TextEditor::backgroundColourId, logBackgroundColour);
    logView.setColour (juce::TextEditor::textColourId, juce::Colours::lightgreen);
    addAndMakeVisible (logView);

    generateButton.onClick = [this] { onGenerate(); };
    exportButton.onClick = [this] { onExport(); };
    measureButton.onClick = [this] { openMeasureWindow(); };
    addAndMakeVisible (generateButton);
    addAndMakeVisible (exportButton);
    addAndMakeVisible (measureButton);
    updateButtonStates();

    validationLabel.setColour (juce::Label::textColourId, juce::Colours::orange);
    validationLabel.setFont (fieldLabelFont());
    addAndMakeVisible (validationLabel);

    if (services.createAudioDeviceType != nullptr)
        deviceManager.addAudioDeviceType (services.createAudioDeviceType());

    // Without a device the program still generates and exports; Play reports the missing device.
    deviceManager.initialiseWithDefaultDevices (0, 2);
    transportSource.addChangeListener (this);
    sourcePlayer.setSource (&transportSource);
    deviceManager.addAudioCallback (&sourcePlayer);

    setSize (1050, 650);
    updateValidationDisplay();
    appendLog ("Arvenstrom ready. Set parameters and click Generate.");
}

MainComponent::~MainComponent()
{
    // Closing the window cancels a running measurement and waits for its worker.
    measureWindow.reset();
    measureContent.reset();

    // The audio thread must be done with the chain before any part of it is destroyed.
    transportSource.removeChangeListener (this);
    transportSource.stop();
    transportSource.setSource (nullptr);
    deviceManager.removeAudioCallback (&sourcePlayer);
    sourcePlayer.setSource (nullptr);

    // An export writes into a temporary file and moves it into place when done; waiting here
    // means quitting never leaves a half-written file behind.
    exportJobs->waitUntilAllFinished();
}

// Component IDs name each widget after its member, so that tests and tools can find it.
void MainComponent::assignComponentIds()
{
    const std::pair<juce::Component*, const char*> widgets[] {
        { &settingsViewport, "settingsViewport" },
        { &titleLabel, "titleLabel" },
        { &sweepTypeLabel, "sweepTypeLabel" },
        { &startFrequencyLabel, "startFrequencyLabel" },
        { &endFrequencyLabel, "endFrequencyLabel" },
        { &sweepTimeLabel, "sweepTimeLabel" },
        { &preSilenceLabel, "preSilenceLabel" },
        { &postSilenceLabel, "postSilenceLabel" },
        { &fadeInLabel, "fadeInLabel" },
        { &fadeOutLabel, "fadeOutLabel" },
        { &fadeShapeLabel, "fadeShapeLabel" },
        { &levelLabel, "levelLabel" },
        { &sampleRateLabel, "sampleRateLabel" },
        { &bitDepthLabel, "bitDepthLabel" },
        { &sweepSectionLabel, "sweepSectionLabel" },
        { &timingSectionLabel, "timingSectionLabel" },
        { &fadesSectionLabel, "fadesSectionLabel" },
        { &formatSectionLabel, "formatSectionLabel" },
        { &outputSectionLabel, "outputSectionLabel" },
        { &sweepTypeBox, "sweepTypeBox" },
        { &sampleRateBox, "sampleRateBox" },
        { &bitDepthBox, "bitDepthBox" },
        { &fadeShapeBox, "fadeShapeBox" },
        { &startFrequencySlider, "startFrequencySlider" },
        { &endFrequencySlider, "endFrequencySlider" },
        { &sweepTimeSlider, "sweepTimeSlider" },
        { &preSilenceSlider, "preSilenceSlider" },
        { &postSilenceSlider, "postSilenceSlider" },
        { &fadeInSlider, "fadeInSlider" },
        { &fadeOutSlider, "fadeOutSlider" },
        { &levelSlider, "levelSlider" },
        { &outputNameLabel, "outputNameLabel" },
        { &outputNameEditor, "outputNameEditor" },
        { &chooseFolderButton, "chooseFolderButton" },
        { &outputFolderLabel, "outputFolderLabel" },
        { &playButton, "playButton" },
        { &stopButton, "stopButton" },
        { &logView, "logView" },
        { &generateButton, "generateButton" },
        { &exportButton, "exportButton" },
        { &measureButton, "measureButton" },
        { &validationLabel, "validationLabel" },
    };

    for (const auto& [widget, id] : widgets)
        widget->setComponentID (id);
}

//==============================================================================
void MainComponent::paint (juce::Graphics& g)
{
    g.fillAll (findColour (juce::ResizableWindow::backgroundColourId));
}

void MainComponent::resized()
{
    auto area = getLocalBounds().reduced (margin);
    titleLabel.setBounds (area.removeFromTop (titleRowHeight));
    area.removeFromBottom (bottomSpace);
    validationLabel.setBounds (area.removeFromBottom (validationLineHeight));
    logView.setBounds (area.removeFromBottom (logHeight));
    area.removeFromBottom (buttonRowGap);

    auto buttonRow = area.removeFromBottom (buttonRowHeight);
    generateButton.setBounds (buttonRow.removeFromLeft (wideButtonWidth));
    buttonRow.removeFromLeft (buttonGap);
    exportButton.setBounds (buttonRow.removeFromLeft (wideButtonWidth));
    stopButton.setBounds (buttonRow.removeFromRight (narrowButtonWidth));
    buttonRow.removeFromRight (buttonGap);
    playButton.setBounds (buttonRow.removeFromRight (narrowButtonWidth));
    measureButton.setBounds (buttonRow.withSizeKeepingCentre (wideButtonWidth, buttonRowHeight));

    settingsViewport.setBounds (area);
    layOutSettingsPanel (area.getWidth());
}

void MainComponent::layOutSettingsPanel (int width)
{
    struct Row
    {
        juce::Label* heading;
        std::vector<std::pair<juce::Label*, juce::Component*>> pairs; // one per column, from the left
    };

    const Row rows[] {
        { &sweepSectionLabel, { { &sweepTypeLabel, &sweepTypeBox } } },
        { nullptr, { { &startFrequencyLabel, &startFrequencySlider }, { &endFrequencyLabel, &endFrequencySlider } } },
        { &timingSectionLabel, { { &sweepTimeLabel, &sweepTimeSlider }, { &preSilenceLabel, &preSilenceSlider }, { &postSilenceLabel, &postSilenceSlider } } },
        { &fadesSectionLabel, { { &fadeInLabel, &fadeInSlider }, { &fadeOutLabel, &fadeOutSlider }, { &fadeShapeLabel, &fadeShapeBox } } },
        { &formatSectionLabel, { { &levelLabel, &levelSlider }, { &sampleRateLabel, &sampleRateBox }, { &bitDepthLabel, &bitDepthBox } } },
        { &outputSectionLabel, { { &outputNameLabel, &outputNameEditor } } },
    };

    const auto columnWidth = width / 3;
    const auto pairWidth = columnWidth - panelColumnSpare;
    const auto labelWidth = juce::jmin (maxFieldLabelWidth, pairWidth / 3);
    const auto controlWidth = juce::jmax (minControlWidth, pairWidth - labelWidth);

    auto y = titleLabel.getHeight() - panelTopOffset;

    for (const auto& row : rows)
    {
        if (row.heading != nullptr)
        {
            row.heading->setBounds (margin, y, width, panelRowHeight);
            row.heading->setVisible (true);
            y += panelHeadingAdvance;
        }

        for (size_t column = 0; column < row.pairs.size(); ++column)
        {
            const auto left = margin + (int) column * columnWidth;
            row.pairs[column].first->setBounds (left, y, labelWidth, panelRowHeight);
            row.pairs[column].second->setBounds (left + labelWidth, y, controlWidth, panelRowHeight);
        }

        y += panelRowGap + panelRowHeight;
    }

    chooseFolderButton.setBounds (margin, y, labelWidth + margin + controlWidth, panelRowHeight);
    outputFolderLabel.setBounds (2 * margin + width / 2, y, width / 2 - margin, panelRowHeight);
    settingsPanel->setSize (width, y + panelBottomSpace);
}

//==============================================================================
void MainComponent::buildSettingsPanel()
{
    const auto& defaults = SweepParameters::defaults();

    addComboBox (sweepTypeBox, sweepTypeLabel, "Type", { "Exponential (log)", "Linear" });
    addSectionHeading (sweepSectionLabel, "Sweep");
    addSlider (startFrequencySlider, startFrequencyLabel, "Start Frequency", 1.0, 20000.0, 1.0, defaults.startFrequencyHz, "Hz");
    addSlider (endFrequencySlider, endFrequencyLabel, "End Frequency", 100.0, 100000.0, 1.0, defaults.endFrequencyHz, "Hz");

    addSectionHeading (timingSectionLabel, "Timing");
    addSlider (sweepTimeSlider, sweepTimeLabel, "Sweep Time", 0.1, 60.0, 0.1, defaults.sweepTimeSeconds, "s");
    addSlider (preSilenceSlider, preSilenceLabel, "Pre-Silence", 0.0, 10.0, 0.1, defaults.preSilenceSeconds, "s");
    addSlider (postSilenceSlider, postSilenceLabel, "Post-Silence", 0.0, 30.0, 0.1, defaults.postSilenceSeconds, "s");

    addSectionHeading (fadesSectionLabel, "Fades");
    addSlider (fadeInSlider, fadeInLabel, "Fade In", 0.0, 2.0, 0.001, defaults.fadeInSeconds, "s");
    addSlider (fadeOutSlider, fadeOutLabel, "Fade Out", 0.0, 2.0, 0.001, defaults.fadeOutSeconds, "s");
    addComboBox (fadeShapeBox, fadeShapeLabel, "Fade Shape", { "Tukey (cosine)", "Linear" });

    addSlider (levelSlider, levelLabel, "Level", -60.0, 0.0, 0.1, defaults.levelDbfs, "dBFS");

    addSectionHeading (formatSectionLabel, "Format");
    juce::StringArray rateItems;
    for (auto rate : sampleRates)
        rateItems.add (juce::String (juce::roundToInt (rate)));
    addComboBox (sampleRateBox, sampleRateLabel, "Sample Rate", rateItems);
    sampleRateBox.setSelectedItemIndex (defaultSampleRateIndex(), juce::dontSendNotification);
    addComboBox (bitDepthBox, bitDepthLabel, "Bit Depth", { "16-bit PCM", "24-bit PCM", "32-bit Float" });
    bitDepthBox.setSelectedItemIndex ((int) defaults.bitDepth, juce::dontSendNotification);

    addSectionHeading (outputSectionLabel, "Output");
    outputNameLabel.setText ("Output Name", juce::dontSendNotification);
    outputNameLabel.setFont (fieldLabelFont());
    settingsPanel->addAndMakeVisible (outputNameLabel);
    outputNameEditor.setText ("Halvex");
    settingsPanel->addAndMakeVisible (outputNameEditor);
    settingsPanel->addAndMakeVisible (chooseFolderButton);
    outputFolderLabel.setFont (folderDisplayFont());
    settingsPanel->addAndMakeVisible (outputFolderLabel);

    chooseFolderButton.onClick = [this] { chooseOutputFolder (false); };
    sweepTypeBox.onChange = [this] { readParametersFromControls (true); };
    for (auto* slider : { &startFrequencySlider, &endFrequencySlider, &sweepTimeSlider, &preSilenceSlider,
                          &postSilenceSlider, &fadeInSlider, &fadeOutSlider })
        slider->onValueChange = [this] { readParametersFromControls (true); };
    fadeShapeBox.onChange = [this] { readParametersFromControls (true); };
    levelSlider.onValueChange = [this] { readParametersFromControls (true); };
    sampleRateBox.onChange = [this] { readParametersFromControls (true); };
    bitDepthBox.onChange = [this] { readParametersFromControls (true); };
    outputNameEditor.onTextChange = [this] { readParametersFromControls (false); };

    readParametersFromControls (false);
}

void MainComponent::addSectionHeading (juce::Label& heading, const juce::String& text)
{
    heading.setText (text, juce::dontSendNotification);
    heading.setFont (sectionHeadingFont());
    settingsPanel->addAndMakeVisible (heading);
}

void MainComponent::addSlider (juce::Slider& slider, juce::Label& label, const juce::String& labelText,
                               double minimum, double maximum, double step, double initialValue, const juce::String& unit)
{
    slider.setRange (minimum, maximum, step);
    slider.setValue (initialValue, juce::dontSendNotification);
    slider.setTextBoxStyle (juce::Slider::TextBoxRight, false, 64, 20);
    slider.setTextValueSuffix (" " + unit);
    // Text that does not read as a value gives back the current one, which the slider takes as
    // no change: the box shows that value again and nothing is notified.
    slider.valueFromTextFunction = [&slider, unit] (const juce::String& text)
    {
        return parseTypedValue (text, unit).value_or (slider.getValue());
    };

    label.setText (labelText, juce::dontSendNotification);
    label.setFont (fieldLabelFont());
    settingsPanel->addAndMakeVisible (label);
    settingsPanel->addAndMakeVisible (slider);
}

void MainComponent::addComboBox (juce::ComboBox& box, juce::Label& label, const juce::String& labelText,
                                 const juce::StringArray& items)
{
    box.addItemList (items, 1);
    box.setSelectedId (1, juce::dontSendNotification);

    label.setText (labelText, juce::dontSendNotification);
    label.setFont (fieldLabelFont());
    settingsPanel->addAndMakeVisible (label);
    settingsPanel->addAndMakeVisible (box);
}

//==============================================================================
void MainComponent::readParametersFromControls (bool sweepSettingsChanged)
{
    SweepParameters params;
    params.sweepType = static_cast<SweepType> (sweepTypeBox.getSelectedItemIndex());
    params.startFrequencyHz = startFrequencySlider.getValue();
    params.endFrequencyHz = endFrequencySlider.getValue();
    params.sweepTimeSeconds = sweepTimeSlider.getValue();
    params.preSilenceSeconds = preSilenceSlider.getValue();
    params.postSilenceSeconds = postSilenceSlider.getValue();
    params.fadeInSeconds = fadeInSlider.getValue();
    params.fadeOutSeconds = fadeOutSlider.getValue();
    params.fadeShape = fadeShapeBox.getSelectedItemIndex() == 0 ? FadeShape::Tukey : FadeShape::Linear;
    params.levelDbfs = levelSlider.getValue();
    params.sampleRate = sampleRateAtIndex (sampleRateBox.getSelectedItemIndex());
    params.bitDepth = static_cast<BitDepth> (bitDepthBox.getSelectedItemIndex());
    params.outputName = outputNameEditor.getText();
    params.outputFolderPath = outputFolderLabel.getText();
    params.avoidOverwrite = 1;
    currentParams = params;

    if (sweepSettingsChanged)
    {
        // Everything derived from the old settings is now wrong: a running generation will see
        // the new version and discard its result, and the sound and the result go at once.
        ++settingsVersion;

        if (playbackLooksActive())
            stopPlayback();

        lastResult.reset();
        updateButtonStates();
    }

    updateValidationDisplay();
}

void MainComponent::updateValidationDisplay()
{
    const auto messages = currentParams.validate();
    validationLabel.setText (messages.joinIntoString (" | "), juce::dontSendNotification);
    generateButton.setEnabled (messages.isEmpty());
}

void MainComponent::updateButtonStates()
{
    const auto hasResult = lastResult != nullptr;
    playButton.setEnabled (hasResult && ! stopButton.isEnabled() && ! measurementRunning());
    exportButton.setEnabled (hasResult);
    measureButton.setEnabled (hasResult);

    if (! hasResult)
        stopButton.setEnabled (false);
}

//==============================================================================
void MainComponent::onGenerate()
{
    if (! currentParams.isValid())
    {
        appendLog ("ERROR: Invalid parameters - fix highlighted issues first.");
        return;
    }

    appendLog ("Generating sweep...");
    generateButton.setEnabled (false);

    // The completion only runs while this component still exists: the framework drops it after
    // a quit, and the safe pointer covers a component deleted without quitting.
    launchBackgroundJob ([owner = juce::Component::SafePointer<MainComponent> (this),
                          parameters = currentParams,
                          version = settingsVersion,
                          generateSweep = services.generateSweep]
    {
        auto result = runGeneration (generateSweep, parameters);

        juce::MessageManager::callAsync ([owner, parameters, version, result = std::move (result)]
        {
            if (owner != nullptr)
                owner->finishGeneration (parameters, version, result);
        });
    });
}

void MainComponent::finishGeneration (const SweepParameters& parameters,
                                      int version,
                                      std::shared_ptr<const SweepGenerator::Result> result)
{
    if (result == nullptr)
        appendLog ("ERROR: The sweep is too large for the available memory.");
    else if (version != settingsVersion)
        appendLog ("Generation discarded because sweep settings changed.");
    else
        acceptGeneration (parameters, std::move (result));

    updateValidationDisplay();
}

void MainComponent::acceptGeneration (const SweepParameters& parameters,
                                      std::shared_ptr<const SweepGenerator::Result> result)
{
    lastResult = std::move (result);
    updateButtonStates();

    const auto sweepSamples = lastResult->sweep.getNumSamples();
    const auto inverseSamples = lastResult->inverse.getNumSamples();
    const auto seconds = sweepSamples / parameters.sampleRate;

    // The inverse filter is as long as the active sweep, so its shortfall against the nominal
    // sweep length is what the zero-cross trim turned into silence.
    const auto nominalSamples = juce::roundToInt (parameters.sampleRate * parameters.sweepTimeSeconds);
    const auto removedSamples = juce::jmax (0, nominalSamples - inverseSamples);

    appendLog ("Sweep generated: " + juce::String (seconds, 2) + "s, " + juce::String (sweepSamples)
               + " samples. Inverse: " + juce::String (inverseSamples) + " samples.");
    appendLog ("Zero-cross trim: " + juce::String (removedSamples) + " samples removed from the active sweep.");
}

//==============================================================================
void MainComponent::onExport()
{
    if (lastResult == nullptr)
    {
        appendLog ("ERROR: Generate a sweep first.");
        return;
    }

    const auto params = currentParams;

    if (params.outputFolderPath.isNotEmpty())
        doExport (params);
    else
        chooseOutputFolder (true);
}

void MainComponent::showFolderChooser (FolderCallback onChosen)
{
    auto chooser = std::make_shared<juce::FileChooser> ("Choose output folder",
                                                        juce::File::getSpecialLocation (juce::File::userDesktopDirectory),
                                                        juce::String(),
                                                        true,
                                                        false,
                                                        nullptr);

    // The callback's copy of the pointer keeps the chooser alive until the user has answered.
    chooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectDirectories,
                          [chooser, onChosen = std::move (onChosen)] (const juce::FileChooser&)
                          {
                              onChosen (chooser->getResult());
                          });
}

void MainComponent::chooseOutputFolder (bool exportAfterwards)
{
    services.chooseOutputFolder ([owner = juce::Component::SafePointer<MainComponent> (this), exportAfterwards] (const juce::File& folder)
    {
        // A cancelled dialog gives an empty File, which does not exist.
        if (owner != nullptr && folder.exists())
            owner->useOutputFolder (folder, exportAfterwards);
    });
}

void MainComponent::useOutputFolder (const juce::File& folder, bool exportAfterwards)
{
    outputFolderLabel.setText (folder.getFullPathName(), juce::dontSendNotification);
    readParametersFromControls (false);

    // Export once more from the top: the folder is set now, and the result is checked again
    // because the dialog may have stayed open through other changes.
    if (exportAfterwards)
        onExport();
}

void MainComponent::doExport (const SweepParameters& params)
{
    jassert (lastResult != nullptr);

    appendLog ("Exporting files...");
    exportButton.setEnabled (false);

    // The worker shares the finished result rather than copying it: the result is never
    // modified, and the shared pointer keeps it alive until the files are written.
    launchCountedJob (*this,
                      exportJobs,
                      [params, result = lastResult, jobs = exportJobs] { return jobs->writeOneAtATime (params, *result); },
                      [] (MainComponent& owner, const ExportResult& outcome) { owner.finishExport (outcome); });
}

void MainComponent::finishExport (const ExportResult& result)
{
    if (result.success)
    {
        appendLog ("Export complete:");
        appendLog ("  Sweep:    " + result.sweepFile.getFullPathName());
        appendLog ("  Inverse:  " + result.inverseFile.getFullPathName());
    }
    else
    {
        appendLog ("EXPORT ERROR: " + result.errorMessage);
    }

    updateButtonStates();
}

//==============================================================================
void MainComponent::openMeasureWindow()
{
    if (measureContent == nullptr)
        measureContent = std::make_unique<MeasureComponent> (measureHost());

    if (measureWindow == nullptr)
        measureWindow = std::make_unique<MeasureWindow> (*measureContent, userSettings.get(), *this, [this] { closeMeasureWindowSoon(); });

    measureWindow->toFront (true);
}

/** Deletes the window from the message loop, not from inside its own close button's callback.
    Deleting it cancels a running measurement and waits for it. */
void MainComponent::closeMeasureWindowSoon()
{
    juce::MessageManager::callAsync ([owner = juce::Component::SafePointer<MainComponent> (this)]
    {
        if (owner != nullptr)
            owner->measureWindow.reset();
    });
}

/** While a measurement runs, Play is held back: it would take the device from it. */
bool MainComponent::measurementRunning() const
{
    return measureContent != nullptr && measureContent->isMeasuring();
}

MeasureHost MainComponent::measureHost()
{
    // The window lives no longer than this component, so its calls may reach it directly.
    return { [this] { return SweepSnapshot { lastResult, currentParams }; },
             [this] (const juce::String& message) { appendLog (message); },
             [this] { releaseAudioDeviceForMeasurement(); },
             [this] { updateButtonStates(); },
             services.createMeasurementDeviceType,
             services.chooseMeasurementSaveTarget,
             services.chooseMeasurementSetsToLoad,
             services.confirmReplace,
             services.chooseMicrophoneCalibration,
             userSettings.get(),
             services.copyImageToClipboard };
}

void MainComponent::releaseAudioDeviceForMeasurement()
{
    if (playbackLooksActive())
    {
        stopPlayback();
        appendLog ("Playback stopped: the measurement takes the audio device.");
    }

    // Play opens it again.
    deviceManager.closeAudioDevice();
}

//==============================================================================
void MainComponent::startPlayback()
{
    if (lastResult == nullptr)
        return;

    // A measurement may have taken the device since the last playback.
    if (deviceManager.getCurrentAudioDevice() == nullptr)
        deviceManager.restartLastAudioDevice();

    // Without a device nothing would ever advance the transport, and the playback could
    // never finish.
    if (deviceManager.getCurrentAudioDevice() == nullptr)
    {
        appendLog ("ERROR: No audio output device is available.");
        return;
    }

    playbackSource = std::make_unique<SharedSweepSource> (lastResult);
    // The transport resamples from the sweep's own rate to whatever rate the device runs at.
    transportSource.setSource (playbackSource.get(), 0, nullptr, currentParams.sampleRate, 2);
    transportSource.setPosition (0.0);
    transportSource.start();

    playButton.setEnabled (false);
    stopButton.setEnabled (true);
    appendLog ("Playing sweep...");
}

void MainComponent::stopPlayback()
{
    transportSource.stop();
    transportSource.setSource (nullptr);
    playbackSource.reset();
    stopButton.setEnabled (false);
    updateButtonStates();
}

bool MainComponent::playbackLooksActive() const
{
    return stopButton.isEnabled() || transportSource.isPlaying() || playbackSource != nullptr;
}

void MainComponent::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    // The transport also reports its own start and a user's Stop; only a transport that stopped
    // by itself while Stop is still enabled has played the sweep to its end.
    if (source == &transportSource && ! transportSource.isPlaying() && stopButton.isEnabled())
    {
        stopPlayback();
        appendLog ("Playback finished.");
    }
}

//==============================================================================
void MainComponent::appendLog (const juce::String& message)
{
    const auto timeStamp = juce::Time::getCurrentTime().formatted ("%H:%M:%S");

    // Moving the caret first drops any selection, so the line never replaces selected text.
    logView.moveCaretToEnd();
    logView.insertTextAtCaret ("[" + timeStamp + "] " + message + "\n");

    // When the log loses focus, the editor copies its text into its text value and, a moment
    // later from the message loop, writes that value back into itself; a line added in between
    // would be lost. Asking for the value brings it up to date with the new line.
    logView.getTextValue();
}
