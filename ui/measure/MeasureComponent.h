#pragma once

#include "LevelCheckPanel.h"
#include "MeasureHost.h"
#include "MeasurementJob.h"
#include "MeasurementList.h"
#include "MeasurementLoad.h"
#include "MeasurementPlots.h"
#include "MeasurementSave.h"
#include "PictureCopyTarget.h"
#include "RoomAcousticsView.h"
#include "measurement/DeviceManager.h"
#include "measurement/DeviceSetup.h"
#include "DevicePanel.h"
#include "GatingView.h"
#include "ui/BackgroundJob.h"
#include "calibration/CalibrationButton.h"

#include <memory>
#include <optional>

/** The content of the measurement window: the device and channels to measure with, the input
    meter and the test signal, Measure and Cancel, the progress through the takes, the list of every measurement
    since the program started (with those read back and averaged), and the selected one as
    pictures and figures, which Save writes under a name and into a folder that the user
    chooses; Export writes the response and curves as text for other programs, or one
    picture.

    The window opens the device on its own manager; the measurement itself runs on a worker
    (see MeasurementJob) on a snapshot of the main window's sweep, so that later changes there
    neither disturb it nor relabel its result. */
class MeasureComponent final : public juce::Component,
                               public PictureCopyTarget,
                               private juce::ChangeListener,
                               private juce::Timer,
                               private juce::AsyncUpdater
{
public:
    explicit MeasureComponent (MeasureHost hostToUse);
    ~MeasureComponent() override;

    /** The smallest size at which every control of the setup column can still be reached. */
    static constexpr int minimumWidth = 880, minimumHeight = 828;

    bool isMeasuring() const { return connecting.has_value() || job != nullptr; }

    /** Asks the running measurement to stop; its end is reported as a cancellation. */
    void cancelMeasurement();

    /** The window that shows this component went: a running measurement is cancelled and
        waited for, and the device is let go. The setup and the list of results stay for the
        next time the window opens, which calls windowOpened(). */
    void windowClosed();
    void windowOpened();

    //==============================================================================
    void paint (juce::Graphics& g) override;
    void resized() override;
    bool keyPressed (const juce::KeyPress& key) override;

    bool canCopyPictures() const override;
    void copyPicture (const juce::Image& picture) override;

private:
    //==============================================================================
    void assignComponentIds();
    void addRow (juce::Label& label, juce::Component& control, const juce::String& text);
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    void timerCallback() override;

    void updateChannelChoices();
    void chooseChannels();
    void checkLevelsOnChosenChannels();
    void showRememberedSetup();
    void keepSetup();
    void stopMeasurementAndWait();
    MeasurementSettings settingsFromControls() const;
    DeviceChoice currentDeviceChoice() const;

    void startMeasurement();
    void measureInterface();
    static MeasurementSettings throughLoopback (MeasurementSettings settings);
    void checkConnection();
    void launchMeasurement (const SweepSnapshot& sweep, const MeasurementSettings& settings);
    void finishMeasurement (MeasuredResult measurement, std::optional<RoomAcoustics> room);
    void announceMeasured (const MeasurementResult& result);
    void showSelected();
    void showPlots();
    void handleAsyncUpdate() override;
    void showRoomOfSelected();
    void showCancelled();
    void fail (const juce::String& message);
    void clearSolvedDeviceError();
    void setMeasuring (bool measuring);
    void updateProgress();
    void updateNote();
    void notifyMeasuringChanged();

    void showTab (const juce::Button& tab);
    void startRoomAnalysis();
    void finishRoomAnalysis (const std::shared_ptr<const MeasuredResult>& measurement, BandSet bands, const RoomAcousticsOrError& analysed);
    void showRoomAcoustics (const RoomAcousticsOrError& analysed);
    void updateSaveButtons();

    void load();
    void loadSets (const juce::Array<juce::File>& chosen);
    void showLoaded (const LoadedMeasurement& loaded, const juce::File& chosen);
    void average (ResponseAveraging averaging);

    void save();
    void showExportMenu();
    void exportData();
    std::optional<GatedResponse> gatedResponseOnShow() const;
    void savePicture (const juce::String& name, const PlotDrawing& draw);
    juce::File suggestedFile (const juce::String& suffix) const;
    void startSave (const SharedSaveRequest& request);
    void saveAs (const SharedSaveRequest& request, const juce::File& chosen);
    void writeSet (const SharedSaveRequest& request, const juce::File& folder, const juce::String& typedName, bool replacing);
    void setSaving (bool isSaving);
    RenderedPictures renderPicturesForFiles() const;
    NamedDrawings shownDrawings() const;
    void finishSave (const SaveRequest& request, const FileSetResult& saved);

    //==============================================================================
    const MeasureHost host;
    MeasurementDeviceManager deviceManager;

    DevicePanel devicePanel;
    juce::Label outputChannelLabel, inputChannelLabel, loopbackChannelLabel, takesLabel;
    juce::ComboBox outputChannelBox, inputChannelBox, loopbackChannelBox;
    juce::Slider takesSlider { juce::Slider::IncDecButtons, juce::Slider::TextBoxLeft };
    LevelCheckPanel levelCheck { deviceManager };
    CalibrationButton calibrationButton { host, deviceManager };

    juce::TextButton startButton { "Measure" };
    juce::TextButton cancelButton { "Cancel" };
    juce::TextButton saveButton { "Save..." };
    juce::TextButton exportButton { "Export..." };
    double progress = 0.0; // read by the progress bar, which therefore comes after it
    juce::ProgressBar progressBar { progress };
    juce::Label statusLabel, figuresLabel, noteLabel;

    juce::Label smoothingLabel;
    juce::ComboBox smoothingBox;
    MeasurementList measurements;
    MeasurementPlots plots;
    juce::TextButton responseTab { "Response" }, roomTab { "Room acoustics" }, gateTab { "Gate" };
    RoomAcousticsView roomView;
    GatingView gateView;

    /** A measurement whose device is open but has not yet connected every channel. */
    struct Connecting
    {
        SweepSnapshot sweep;
        MeasurementSettings settings;
        juce::uint32 deadline = 0; // in juce::Time::getMillisecondCounter()'s time
    };

    std::optional<Connecting> connecting;
    MeasurementSettings chosenChannels; // the user's channels, which a device may lack for a while
    std::shared_ptr<const MeasuredResult> measured; // the selected entry's; shared with a save under way
    bool roomAnalysisPending = false, saving = false;
    juce::String deviceErrorShown; // the last status that told of a problem with the device
    bool showingPrevious = false; // a later run has not (yet) replaced the selection
    bool measuringInterface = false; // through the loopback, for the interface's calibration
    const std::shared_ptr<RunningJobs> workers = std::make_shared<RunningJobs>(); // saves, loads, averages and room analyses

    // Declared last so that it goes first: it waits for its worker, which plays on the
    // device manager above.
    std::unique_ptr<MeasurementJob> job;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MeasureComponent)
};
