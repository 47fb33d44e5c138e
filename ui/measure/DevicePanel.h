#pragma once

#include "DeviceSelector.h"

#include <functional>

/** The framework's device selector with what keeps it honest: Rescan lists the devices again,
    a device that stops on its own (a JACK server that quits, a card pulled out) is let go and
    said so rather than left on show at 0 Hz, and a line under the selector says what keeps
    the chosen device from measuring, until it no longer does. */
class DevicePanel final : public juce::Component,
                          private juce::ChangeListener,
                          private juce::Timer
{
public:
    /** log receives a line for the main window's log when the device stops. */
    DevicePanel (juce::AudioDeviceManager& managerToShow, std::function<void (const juce::String&)> log);
    ~DevicePanel() override;

    /** Why the device chosen cannot measure, or empty when it can. */
    juce::String problem() const;

    /** While measuring the device stays as it is: its stopping is the measurement's to report. */
    void setMeasuring (bool measuring);

    /** Called whenever the device or its problem may have changed. */
    std::function<void()> onDeviceChanged;

    void resized() override;

private:
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void timerCallback() override;
    void rescan();
    void letGoOfStoppedDevice();
    void showProblem();

    juce::AudioDeviceManager& manager;
    const std::function<void (const juce::String&)> appendLog;
    juce::AudioDeviceSelectorComponent selector;
    juce::TextButton rescanButton { "Rescan" };
    juce::Label problemLabel;
    bool measuring = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DevicePanel)
};
