#include "MeasureWindowSupport.h"

#include "ui/measure/SetupMemory.h"

#include <algorithm>
#include <cstdlib>

namespace
{
    // The references are to objects that shared pointers must already own: useIn() calls
    // shared_from_this(), which throws otherwise.
    MainComponent::Services servicesMeasuringThrough (MeasurementDeviceTypeFactory createDeviceType,
                                                      std::shared_ptr<TestAudioOutput> playbackOutput,
                                                      FakeFolderChooser& chooser,
                                                      FakeSaveDialogs& saveDialogs)
    {
        auto services = servicesWithTestDevice (std::move (playbackOutput));
        services.createMeasurementDeviceType = std::move (createDeviceType);
        services.chooseOutputFolder = chooser.asFunction();
        saveDialogs.useIn (services);
        return services;
    }
} // namespace

PrivateHome::PrivateHome()
    : previous (juce::SystemStats::getEnvironmentVariable ("HOME", {}))
{
    // The earlier value was read in the initialiser list, before this overwrites it. The final 1
    // makes setenv replace a variable that already exists.
    setenv ("HOME", home.get().getFullPathName().toRawUTF8(), 1);
}

PrivateHome::~PrivateHome()
{
    setenv ("HOME", previous.toRawUTF8(), 1);
}

juce::File PrivateHome::settingsFile() const
{
    return userSettingsOptions().getDefaultFile();
}

void FakeSaveDialogs::useIn (MainComponent::Services& services)
{
    // Each function holds a shared pointer to the fake, so the fake lives at least as long as the
    // services that may call it. The answer is copied when the dialog is asked for, not when the
    // posted call runs: a test must set it before the click is handled, and a change after that
    // counts for the next dialog.
    services.chooseMeasurementSaveTarget = [self = shared_from_this()] (const juce::File& suggestion, std::function<void (const juce::File&)> onChosen)
    {
        self->suggested = suggestion;
        // An empty File given to answerWith() is still a value, so it is passed on as a cancel;
        // the suggestion is used only while no answer has been set.
        juce::MessageManager::callAsync ([onChosen = std::move (onChosen), file = self->answer.value_or (suggestion)] { onChosen (file); });
    };

    services.chooseMeasurementSetsToLoad = [self = shared_from_this()] (std::function<void (const juce::Array<juce::File>&)> onChosen)
    {
        juce::MessageManager::callAsync ([onChosen = std::move (onChosen), files = self->toLoad] { onChosen (files); });
    };

    services.confirmReplace = [self = shared_from_this()] (const juce::String& text, std::function<void (bool)> onAnswered)
    {
        self->question = text;
        ++self->questionsAsked;
        juce::MessageManager::callAsync ([onAnswered = std::move (onAnswered), agree = self->replace] { onAnswered (agree); });
    };

    services.chooseMicrophoneCalibration = [self = shared_from_this()] (std::function<void (const juce::File&)> onChosen)
    {
        juce::MessageManager::callAsync ([onChosen = std::move (onChosen), file = self->calibrationFile] { onChosen (file); });
    };
}

MeasureWindow* findMeasureWindow()
{
    auto& desktop = juce::Desktop::getInstance();

    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* window = dynamic_cast<MeasureWindow*> (desktop.getComponent (i)))
            return window;

    return nullptr;
}

//==============================================================================
MeasureSetup::MeasureSetup (LoopbackBehaviour behaviour, std::shared_ptr<TestAudioOutput> playbackOutput)
    : MeasureSetup ([behaviour] { return makeLoopbackDeviceType (behaviour); }, std::move (playbackOutput))
{
}

// Members are initialised in their order of declaration, and this relies on it: HOME is already
// redirected, and both fakes exist, before services dereferences them and ui is built from the
// result.
MeasureSetup::MeasureSetup (MeasurementDeviceTypeFactory createDeviceType, std::shared_ptr<TestAudioOutput> playbackOutput)
    : services (servicesMeasuringThrough (std::move (createDeviceType), std::move (playbackOutput), *chooser, *saveDialogs)),
      ui (services)
{
    prepareMainWindow();
}

void MeasureSetup::restartProgram()
{
    // The old component has to go first. Assignment alone would build the new one while the old
    // one still existed, so two programs would overlap on the same settings.
    ui.destroy();
    ui = ComponentUnderTest (services);
    // The count belongs to the log of one component, so it starts again with the new one.
    savesSeen = 0;
    prepareMainWindow();
}

void MeasureSetup::prepareMainWindow()
{
    ui.slider ("sweepTimeSlider").setValue (1.0, juce::sendNotificationSync);
    ui.slider ("postSilenceSlider").setValue (0.5, juce::sendNotificationSync);
    ui.textEditor ("outputNameEditor").setText ("room");

    // The scratch folder becomes the output folder, through the button as a user does it.
    chooser->answerWith (folder.get());
    ui.click ("chooseFolderButton");
    pumpUntil ([this] { return ui.label ("outputFolderLabel").getText().isNotEmpty(); });
}

bool MeasureSetup::closeWindow()
{
    window().closeButtonPressed();
    return pumpUntil ([] { return findMeasureWindow() == nullptr; }, 5000);
}

bool MeasureSetup::generateAndOpen()
{
    if (! ui.generate())
        return false;

    ui.click ("measureButton");
    return pumpUntil ([] { return findMeasureWindow() != nullptr; });
}

MeasureWindow& MeasureSetup::window()
{
    // Looked up on each call, so a window closed and opened again is found; a reference kept
    // across closeWindow() would dangle.
    if (auto* found = findMeasureWindow())
        return *found;

    throw std::runtime_error ("the measurement window is not open");
}

namespace
{
    bool isMeasurementEnd (const juce::String& message)
    {
        return message.startsWith ("Measurement complete: ") || message.startsWith ("ERROR: ") || message == "Measurement cancelled.";
    }
} // namespace

bool MeasureSetup::waitForMeasurementEnd (int timeoutMs)
{
    // Returns at once if the log already holds an end line. For a second or later measurement use
    // measure(), which compares with the count before its click: with two ends logged, it waits
    // for a third.
    return pumpUntil ([this] { return countMeasurementEnds() > 0; }, timeoutMs);
}

bool MeasureSetup::measure (int timeoutMs)
{
    const auto before = countMeasurementEnds();
    startMeasuring();
    return pumpUntil ([this, before] { return countMeasurementEnds() > before; }, timeoutMs);
}

int MeasureSetup::countMeasurementEnds()
{
    const auto messages = ui.logMessages();
    return (int) std::count_if (messages.begin(), messages.end(), isMeasurementEnd);
}

juce::String MeasureSetup::lastMeasurementEnd()
{
    const auto messages = ui.logMessages();

    // Runs from the newest line back; an empty log skips the loop and gives an empty string.
    for (int i = messages.size(); --i >= 0;)
        if (isMeasurementEnd (messages[i]))
            return messages[i];

    return {};
}

bool MeasureSetup::waitUntilRecording()
{
    return pumpUntil ([this] { return inWindow<LevelMeter> ("inputLevelMeter").getHeldPeakDbfs() > -20.0f; });
}

double MeasureSetup::shownProgress()
{
    // A missing handler or value interface also reads as 0, the same as a measurement that has not
    // begun.
    if (auto* handler = inWindow<juce::ProgressBar> ("measurementProgressBar").getAccessibilityHandler())
        if (auto* value = handler->getValueInterface())
            return value->getCurrentValue();

    return 0.0;
}

juce::String MeasureSetup::completionLine()
{
    // Takes the first completion in the log, whereas lastMeasurementEnd() takes the latest end of
    // whatever kind.
    for (const auto& message : ui.logMessages())
        if (message.startsWith ("Measurement complete: "))
            return message;

    return {};
}

// A save renders every picture of every view, over one another for the measurements shown:
// under ThreadSanitizer, with the other test processes running, that takes well over the
// usual 20 s.
constexpr int saveTimeoutMs = 90000;

juce::StringArray MeasureSetup::save()
{
    const auto before = ui.logMessages().size();
    inWindow<juce::Button> ("saveMeasurementButton").triggerClick();
    // Outcomes are counted over the whole log and compared with the saves made so far: after two
    // saves savesSeen is 2, and the third outcome line makes 3 > 2. This needs one outcome line
    // per save.
    pumpUntil ([&] { return ui.countLogMessages ("Measurement saved:") + ui.countLogMessagesStartingWith ("ERROR: ") > savesSeen; }, saveTimeoutMs);
    ++savesSeen;

    juce::StringArray names;
    const auto messages = ui.logMessages();
    // File names are logged as indented lines; starting at the earlier log size leaves out those
    // of previous saves.
    for (int i = before; i < messages.size(); ++i)
        if (messages[i].startsWith ("  "))
            names.add (juce::File (messages[i].trim()).getFileName());

    return names;
}

juce::String MeasureSetup::saveAndWaitForStatus()
{
    auto& status = inWindow<juce::Label> ("statusLabel");
    // The placeholder makes the outcome detectable even when it reads the same as the status left
    // by an earlier save.
    status.setText ("Saving...", juce::dontSendNotification);
    inWindow<juce::Button> ("saveMeasurementButton").triggerClick();
    pumpUntil ([&] { return status.getText() != "Saving..."; });
    return status.getText();
}

namespace
{
    /** Waits until the list has grown to entries, or an error has come since errorsBefore. */
    juce::String waitForListOrError (MeasureSetup& setup, int entries, int errorsBefore)
    {
        pumpUntil ([&] { return setup.measurementList().size() >= entries || setup.ui.countLogMessagesStartingWith ("ERROR: ") > errorsBefore; });
        pumpFor (50); // the plots and figures of the entry selected
        return setup.windowText ("statusLabel");
    }

    juce::Component* shownPopupMenu()
    {
        auto& desktop = juce::Desktop::getInstance();

        for (int i = 0; i < desktop.getNumComponents(); ++i)
            if (auto* handler = desktop.getComponent (i)->getAccessibilityHandler();
                handler != nullptr && handler->getRole() == juce::AccessibilityRole::popupMenu)
                return desktop.getComponent (i);

        return nullptr;
    }
} // namespace

juce::String MeasureSetup::load (const juce::Array<juce::File>& files)
{
    // With two entries listed and three files, the wait is for five. Both counts must be taken
    // before the click, or a quick result would be missed.
    const auto entries = measurementList().size() + files.size();
    const auto errors = ui.countLogMessagesStartingWith ("ERROR: ");
    saveDialogs->loadWhenAsked (files);
    inWindow<juce::Button> ("loadMeasurementButton").triggerClick();
    return waitForListOrError (*this, entries, errors);
}

juce::String MeasureSetup::average (ResponseAveraging averaging)
{
    const auto entries = measurementList().size() + 1;
    const auto errors = ui.countLogMessagesStartingWith ("ERROR: ");
    // Combo box IDs start at 1, since JUCE keeps 0 for no selection; hence the enum value plus
    // one.
    inWindow<juce::ComboBox> ("averagingBox").setSelectedId ((int) averaging + 1, juce::sendNotificationSync);
    inWindow<juce::Button> ("averageMeasurementsButton").triggerClick();
    return waitForListOrError (*this, entries, errors);
}

juce::String MeasureSetup::exportAndWaitForStatus (int index)
{
    auto& status = inWindow<juce::Label> ("statusLabel");
    status.setText ("Saving...", juce::dontSendNotification);
    inWindow<juce::Button> ("exportMeasurementButton").triggerClick();

    if (! pumpUntil ([] { return shownPopupMenu() != nullptr; }, 5000))
        return {};

    // A newly opened menu has no item highlighted, so the first press reaches item 0 and index 2
    // takes three presses.
    for (int i = 0; i <= index; ++i)
        shownPopupMenu()->keyPressed (juce::KeyPress (juce::KeyPress::downKey));

    shownPopupMenu()->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    pumpUntil ([&] { return status.getText() != "Saving..."; });
    return status.getText();
}

/** The combo box that the device selector labels with labelText ("Output:", ...), if shown. */
juce::ComboBox* selectorBoxLabelled (juce::Component& root, const juce::String& labelText)
{
    for (auto* child : root.getChildren())
    {
        // The text must match exactly, colon included. A match that is not attached to a combo box
        // does not end the search, which goes on depth first through the children.
        if (auto* label = dynamic_cast<juce::Label*> (child); label != nullptr && label->getText() == labelText)
            if (auto* box = dynamic_cast<juce::ComboBox*> (label->getAttachedComponent()))
                return box;

        if (auto* box = selectorBoxLabelled (*child, labelText))
            return box;
    }

    return nullptr;
}

/** Picks itemText in the selector's box of that label, once the box offers it. */
bool chooseInSelector (MeasureSetup& setup, const juce::String& labelText, const juce::String& itemText)
{
    auto& selector = setup.inWindow<juce::Component> ("deviceSelector");

    // Searches afresh on each call instead of keeping a pointer, because the selector may rebuild
    // its boxes while messages are pumped.
    const auto offered = [&]
    {
        if (auto* box = selectorBoxLabelled (selector, labelText))
            for (int i = 0; i < box->getNumItems(); ++i)
                if (box->getItemText (i) == itemText)
                    return box;

        // The cast gives both returns the same type, which the lambda's deduced return type
        // requires.
        return (juce::ComboBox*) nullptr;
    };

    if (! pumpUntil ([&] { return offered() != nullptr; }, 10000))
        return false;

    offered()->setText (itemText, juce::sendNotificationSync);
    // Waits for the choice to stand in whichever box is then present; false means that it did not
    // within 10 s.
    return pumpUntil ([&] { auto* box = offered(); return box != nullptr && box->getText() == itemText; }, 10000);
}

double figureAfter (const juce::String& text, const juce::String& name)
{
    // Parsing stops at the first character that is not part of the number, so "peak-to-noise 61.5
    // dB" gives 61.5 for "peak-to-noise ". An absent name gives 0, which looks the same as a
    // figure of zero.
    return text.fromFirstOccurrenceOf (name, false, false).getDoubleValue();
}
