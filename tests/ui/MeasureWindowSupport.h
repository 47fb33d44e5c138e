#pragma once

#include "LoopbackTestDevice.h"
#include "UiTestSupport.h"
#include "ui/measure/MeasureWindow.h"

#include <functional>
#include <memory>
#include <optional>

/** Makes the device type that the measurement window offers; an empty one leaves the window
    the platform's own types. */
using MeasurementDeviceTypeFactory = std::function<std::unique_ptr<juce::AudioIODeviceType>()>;

/** The measurement window on the desktop, or null when none is open. */
MeasureWindow* findMeasureWindow();

/** HOME in a new empty folder while this lives: the user's settings that a test writes start
    empty and stay out of the real ones. */
class PrivateHome
{
public:
    PrivateHome();
    ~PrivateHome();

    juce::File settingsFile() const;

private:
    TemporaryFolder home;
    const juce::String previous;
};

/** Stands in for the save dialog, the question before replacing files, the open dialog of
    saved sets and that of a microphone's calibration: they answer asynchronously, as the real
    ones do. The save dialog answers with the file it suggests, as a user who only presses
    Save, unless told another (an empty File is a cancel); the open dialogs with the files they
    were told, none unless told. */
class FakeSaveDialogs : public std::enable_shared_from_this<FakeSaveDialogs>
{
public:
    void useIn (MainComponent::Services& services);

    void answerWith (const juce::File& file) { answer = file; }
    void replaceWhenAsked (bool agree) { replace = agree; }
    void loadWhenAsked (juce::Array<juce::File> files) { toLoad = std::move (files); }
    void chooseCalibrationWhenAsked (const juce::File& file) { calibrationFile = file; }

    const juce::File& lastSuggestion() const { return suggested; }
    const juce::String& lastQuestion() const { return question; }
    int getQuestionsAsked() const { return questionsAsked; }

private:
    std::optional<juce::File> answer;
    juce::File suggested;
    juce::String question;
    bool replace = false;
    int questionsAsked = 0;
    juce::Array<juce::File> toLoad;
    juce::File calibrationFile; // none: a cancel
};

/** The main component with a short sweep generated and the measurement window open, driven
    through their widgets as a user drives them. */
struct MeasureSetup
{
    explicit MeasureSetup (LoopbackBehaviour behaviour = {}, std::shared_ptr<TestAudioOutput> playbackOutput = nullptr);
    explicit MeasureSetup (MeasurementDeviceTypeFactory createDeviceType, std::shared_ptr<TestAudioOutput> playbackOutput = nullptr);

    bool generateAndOpen();

    /** Closes the window through its close button and waits until it has gone. */
    bool closeWindow();

    /** Quits the program and starts it again, with the same HOME, sweep and output folder. */
    void restartProgram();

    MeasureWindow& window();

    template <typename Widget>
    Widget& inWindow (const juce::String& id)
    {
        if (auto* widget = dynamic_cast<Widget*> (ComponentUnderTest::findDescendant (window(), id)))
            return *widget;

        throw std::runtime_error ("no widget of that kind with ID " + id.toStdString());
    }

    juce::String windowText (const juce::String& labelId) { return inWindow<juce::Label> (labelId).getText(); }

    void startMeasuring() { inWindow<juce::Button> ("startMeasurementButton").triggerClick(); }

    /** Waits for the measurement's last line in the log: complete, an error or cancelled. */
    bool waitForMeasurementEnd (int timeoutMs = 30000);

    /** Presses Measure and waits for the end line of this measurement, after any earlier ones. */
    bool measure (int timeoutMs = 60000);

    /** The measurements' end lines in the log so far, and the last of them. */
    int countMeasurementEnds();
    juce::String lastMeasurementEnd();

    /** Waits until a take is under way: the meter shows the sweep coming back. */
    bool waitUntilRecording();

    /** The whole measurement's progress as the progress bar offers it to a screen reader, 0 to 1. */
    double shownProgress();

    juce::String completionLine();

    /** Presses Save and waits for its outcome; the files logged, or none on failure. */
    juce::StringArray save();

    /** Presses Save and waits until the window's status has changed from "Saving...". */
    juce::String saveAndWaitForStatus();

    /** The list of measurements and its table. */
    MeasurementList& measurementList() { return inWindow<MeasurementList> ("measurementList"); }
    juce::TableListBox& measurementTable() { return inWindow<juce::TableListBox> ("measurementTable"); }

    /** Presses Load... with files to answer the open dialog, and waits until the list has
        grown by one entry per file or the window has said that one could not be loaded;
        returns the window's status. */
    juce::String load (const juce::Array<juce::File>& files);

    /** Chooses the averaging, presses Average and waits until the list has grown or the
        window has said why not; returns the window's status. */
    juce::String average (ResponseAveraging averaging);

    /** Presses Export, picks the menu's item at index by the keyboard (0: the data; 1, 2, ...:
        the pictures) and waits as saveAndWaitForStatus() does; an empty status when no menu
        came up. */
    juce::String exportAndWaitForStatus (int index = 0);

    void prepareMainWindow();

    PrivateHome home;
    std::shared_ptr<FakeFolderChooser> chooser = std::make_shared<FakeFolderChooser>();
    std::shared_ptr<FakeSaveDialogs> saveDialogs = std::make_shared<FakeSaveDialogs>();
    TemporaryFolder folder;
    const MainComponent::Services services;
    ComponentUnderTest ui;
    int savesSeen = 0;
};

/** The combo box that the device selector labels with labelText ("Output:", ...), if shown. */
juce::ComboBox* selectorBoxLabelled (juce::Component& root, const juce::String& labelText);

/** Picks itemText in the window's device selector, in its box of that label, once the box offers it. */
bool chooseInSelector (MeasureSetup& setup, const juce::String& labelText, const juce::String& itemText);

/** The figure that follows name in text: "peak-to-noise " in a completion line. */
double figureAfter (const juce::String& text, const juce::String& name);
