#include "MeasureWindowSupport.h"

#include <algorithm>

namespace
{
    MainComponent::Services servicesMeasuringThrough (MeasurementDeviceTypeFactory createDeviceType,
                                                      std::shared_ptr<TestAudioOutput> playbackOutput,
                                                      FakeFolderChooser& chooser)
    {
        auto services = servicesWithTestDevice (std::move (playbackOutput));
        services.createMeasurementDeviceType = std::move (createDeviceType);
        services.chooseOutputFolder = chooser.asFunction();
        return services;
    }
} // namespace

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

MeasureSetup::MeasureSetup (MeasurementDeviceTypeFactory createDeviceType, std::shared_ptr<TestAudioOutput> playbackOutput)
    : ui (servicesMeasuringThrough (std::move (createDeviceType), std::move (playbackOutput), *chooser))
{
    ui.slider ("sweepTimeSlider").setValue (1.0, juce::sendNotificationSync);
    ui.slider ("postSilenceSlider").setValue (0.5, juce::sendNotificationSync);
    ui.textEditor ("outputNameEditor").setText ("room");

    // The scratch folder becomes the output folder, through the button as a user does it.
    chooser->answerWith (folder.get());
    ui.click ("chooseFolderButton");
    pumpUntil ([this] { return ui.label ("outputFolderLabel").getText().isNotEmpty(); });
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
    if (auto* handler = inWindow<juce::ProgressBar> ("measurementProgressBar").getAccessibilityHandler())
        if (auto* value = handler->getValueInterface())
            return value->getCurrentValue();

    return 0.0;
}

juce::String MeasureSetup::completionLine()
{
    for (const auto& message : ui.logMessages())
        if (message.startsWith ("Measurement complete: "))
            return message;

    return {};
}

juce::StringArray MeasureSetup::save()
{
    const auto before = ui.logMessages().size();
    inWindow<juce::Button> ("saveMeasurementButton").triggerClick();
    pumpUntil ([&] { return ui.countLogMessages ("Measurement saved:") + ui.countLogMessagesStartingWith ("ERROR: ") > savesSeen; });
    ++savesSeen;

    juce::StringArray names;
    const auto messages = ui.logMessages();
    for (int i = before; i < messages.size(); ++i)
        if (messages[i].startsWith ("  "))
            names.add (juce::File (messages[i].trim()).getFileName());

    return names;
}

double figureAfter (const juce::String& text, const juce::String& name)
{
    return text.fromFirstOccurrenceOf (name, false, false).getDoubleValue();
}
