#pragma once

#include "LoopbackTestDevice.h"
#include "UiTestSupport.h"
#include "ui/measure/MeasureWindow.h"

#include <functional>
#include <memory>

/** Makes the device type that the measurement window offers; an empty one leaves the window
    the platform's own types. */
using MeasurementDeviceTypeFactory = std::function<std::unique_ptr<juce::AudioIODeviceType>()>;

/** The measurement window on the desktop, or null when none is open. */
MeasureWindow* findMeasureWindow();

/** The main component with a short sweep generated and the measurement window open, driven
    through their widgets as a user drives them. */
struct MeasureSetup
{
    explicit MeasureSetup (LoopbackBehaviour behaviour = {}, std::shared_ptr<TestAudioOutput> playbackOutput = nullptr);
    explicit MeasureSetup (MeasurementDeviceTypeFactory createDeviceType, std::shared_ptr<TestAudioOutput> playbackOutput = nullptr);

    bool generateAndOpen();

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

    std::shared_ptr<FakeFolderChooser> chooser = std::make_shared<FakeFolderChooser>();
    TemporaryFolder folder;
    ComponentUnderTest ui;
    int savesSeen = 0;
};

/** The figure that follows name in text: "peak-to-noise " in a completion line. */
double figureAfter (const juce::String& text, const juce::String& name);
