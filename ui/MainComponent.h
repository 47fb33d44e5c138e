#pragma once

#include "SharedSweepSource.h"
#include "measure/MeasureWindow.h"
#include "measure/SaveDialogs.h"
#include "measurement/DeviceManager.h"
#include "output/ExportPair.h"
#include "synthesis/SweepGenerator.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

/** The one content component of the main window: the settings panel, the action buttons, the
    status log, the last generated sweep and the audio chain that plays it.

    Generation and export run on worker threads that work on their own copies (or on the shared,
    never-modified result) and report back through the message loop. */
class MainComponent final : public juce::Component,
                            public juce::ChangeListener
{
public:
    /** Calls with the chosen folder once the user has chosen, or with an empty File on cancel. */
    using FolderCallback = std::function<void (const juce::File&)>;

    /** The outside world that the component reaches through replaceable functions. The defaults
        are the real ones; tests put in their own to control timing, dialogs and audio. */
    struct Services
    {
        /** Runs on a worker thread; may throw std::bad_alloc. */
        std::function<SweepGenerator::Result (const SweepParameters&)> generateSweep = SweepGenerator::generate;

        /** Asks the user for the output folder, without blocking the message thread. */
        std::function<void (FolderCallback)> chooseOutputFolder = showFolderChooser;

        /** When set, the device manager knows only the type that this creates; otherwise the
            platform's own device types. */
        std::function<std::unique_ptr<juce::AudioIODeviceType>()> createAudioDeviceType;

        /** The same for the measurement window's own device manager. */
        std::function<std::unique_ptr<juce::AudioIODeviceType>()> createMeasurementDeviceType;

        /** The measurement window's save dialog and its question before replacing files. */
        std::function<void (const juce::File&, std::function<void (const juce::File&)>)> chooseMeasurementSaveTarget = showMeasurementSaveChooser;
        std::function<void (const juce::String&, std::function<void (bool)>)> confirmReplace = askToReplace;

        /** The measurement window's open dialog for saved sets. */
        std::function<void (std::function<void (const juce::Array<juce::File>&)>)> chooseMeasurementSetsToLoad = showMeasurementLoadChooser;

        /** The platform's clipboard for pictures, which the application fills in; unset, the
            measurement window's plots offer no copy. */
        std::function<bool (const juce::Image&)> copyImageToClipboard;

        /** The measurement window's open dialog for a microphone's calibration file. */
        std::function<void (std::function<void (const juce::File&)>)> chooseMicrophoneCalibration = showMicrophoneCalibrationChooser;
    };

    MainComponent();
    explicit MainComponent (Services servicesToUse);
    ~MainComponent() override;

    //==============================================================================
    void paint (juce::Graphics& g) override;
    void resized() override;

    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

private:
    //==============================================================================
    struct ExportJobs;

    static void showFolderChooser (FolderCallback onChosen);

    void assignComponentIds();
    void buildSettingsPanel();
    void addSectionHeading (juce::Label& heading, const juce::String& text);
    void addSlider (juce::Slider& slider, juce::Label& label, const juce::String& labelText,
                    double minimum, double maximum, double step, double initialValue, const juce::String& unit);
    void addComboBox (juce::ComboBox& box, juce::Label& label, const juce::String& labelText, const juce::StringArray& items);
    void layOutSettingsPanel (int width);

    void readParametersFromControls (bool sweepSettingsChanged);
    void updateValidationDisplay();
    void updateButtonStates();

    void onGenerate();
    void finishGeneration (const SweepParameters& parameters,
                           int version,
                           std::shared_ptr<const SweepGenerator::Result> result);
    void acceptGeneration (const SweepParameters& parameters, std::shared_ptr<const SweepGenerator::Result> result);

    void onExport();
    void chooseOutputFolder (bool exportAfterwards);
    void useOutputFolder (const juce::File& folder, bool exportAfterwards);
    void doExport (const SweepParameters& params);
    void finishExport (const ExportResult& result);

    void openMeasureWindow();
    void closeMeasureWindowSoon();
    MeasureHost measureHost();
    void releaseAudioDeviceForMeasurement();
    bool measurementRunning() const;

    void startPlayback();
    void stopPlayback();
    bool playbackLooksActive() const;

    void appendLog (const juce::String& message);

    //==============================================================================
    const Services services;
    const std::shared_ptr<ExportJobs> exportJobs;

    SweepParameters currentParams;
    std::shared_ptr<const SweepGenerator::Result> lastResult; // shared, not copied, by playback and export
    int settingsVersion = 0;

    juce::Viewport settingsViewport;
    std::unique_ptr<juce::Component> settingsPanel;
    juce::Label titleLabel;

    juce::Label sweepTypeLabel, startFrequencyLabel, endFrequencyLabel, sweepTimeLabel, preSilenceLabel,
        postSilenceLabel, fadeInLabel, fadeOutLabel, fadeShapeLabel, levelLabel, sampleRateLabel, bitDepthLabel;
    juce::Label sweepSectionLabel, timingSectionLabel, fadesSectionLabel, formatSectionLabel, outputSectionLabel;
    juce::ComboBox sweepTypeBox, sampleRateBox, bitDepthBox, fadeShapeBox;
    juce::Slider startFrequencySlider, endFrequencySlider, sweepTimeSlider, preSilenceSlider, postSilenceSlider,
        fadeInSlider, fadeOutSlider, levelSlider;

    juce::Label outputNameLabel;
    juce::TextEditor outputNameEditor;
    juce::TextButton chooseFolderButton { "Choose Folder..." };
    juce::Label outputFolderLabel; // its text is the output folder setting; empty means the desktop

    juce::TextButton playButton { "Play" };
    juce::TextButton stopButton { "Stop" }; // enabled exactly while a playback is under way
    juce::TextEditor logView;
    juce::TextButton generateButton { "Generate" };
    juce::TextButton exportButton { "Export WAVs" };
    juce::TextButton measureButton { "Measure..." };
    juce::Label validationLabel;

    // Declared last so that they are torn down first, after the destructor has detached them.
    MeasurementDeviceManager deviceManager;
    juce::AudioSourcePlayer sourcePlayer;
    juce::AudioTransportSource transportSource;
    std::unique_ptr<SharedSweepSource> playbackSource;

    // The user's settings, read when the program starts and written as they change.
    const std::unique_ptr<juce::PropertiesFile> userSettings;

    // The measurement window's content, with a device manager of its own, lives from the first
    // opening of the window on, so that the window comes back as the user left it.
    std::unique_ptr<MeasureComponent> measureContent;
    std::unique_ptr<MeasureWindow> measureWindow;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainComponent)
};
