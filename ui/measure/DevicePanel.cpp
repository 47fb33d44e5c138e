#include "DevicePanel.h"

namespace
{
    // The selector offers every channel; openForMeasurement then opens just the chosen ones.
    constexpr int maximumSelectorChannels = 64;

    constexpr int deviceRowHeight = 40; // two lines of the problem
    constexpr int rescanButtonHeight = 28;
    constexpr int deviceRowGap = 6;
    constexpr int rescanButtonWidth = 100;
    constexpr int deviceCheckHz = 4;

    bool isServerType (const juce::AudioIODeviceType& type) { return type.getTypeName() == "JACK"; }
} // namespace

DevicePanel::DevicePanel (juce::AudioDeviceManager& managerToShow, std::function<void (const juce::String&)> log)
    : manager (managerToShow),
      appendLog (std::move (log)),
      selector (manager, 1, maximumSelectorChannels, 1, maximumSelectorChannels, false, false, false, false)
{
    selector.setComponentID ("deviceSelector");
    rescanButton.setComponentID ("rescanDevicesButton");
    problemLabel.setComponentID ("deviceProblemLabel");

    rescanButton.setHasFocusOutline (true);
    rescanButton.onClick = [this] { rescan(); };
    problemLabel.setColour (juce::Label::textColourId, juce::Colours::orange);
    problemLabel.setMinimumHorizontalScale (1.0f); // long lines wrap rather than shrink
    problemLabel.setJustificationType (juce::Justification::topLeft);

    addAndMakeVisible (selector);
    addAndMakeVisible (rescanButton);
    addAndMakeVisible (problemLabel);

    manager.addChangeListener (this);
    showProblem();
    startTimerHz (deviceCheckHz);
}

DevicePanel::~DevicePanel()
{
    manager.removeChangeListener (this);
}

juce::String DevicePanel::problem() const
{
    auto* type = manager.getCurrentDeviceTypeObject();

    // The framework's JACK type lists no device at all without a server.
    if (type != nullptr && isServerType (*type) && type->getDeviceNames (false).isEmpty() && type->getDeviceNames (true).isEmpty())
        return "JACK: no server running. Start the JACK server, then press Rescan.";

    auto* device = manager.getCurrentAudioDevice();

    if (device == nullptr)
        return "No audio device is open: choose one above, or connect one and press Rescan.";

    if (device->getOutputChannelNames().isEmpty() || device->getInputChannelNames().isEmpty())
        return "The device has no output or no input channel to measure with.";

    return {};
}

void DevicePanel::setMeasuring (bool isMeasuring)
{
    measuring = isMeasuring;
    selector.setEnabled (! measuring);
    rescanButton.setEnabled (! measuring);
}

void DevicePanel::resized()
{
    auto area = getLocalBounds();
    auto bottom = area.removeFromBottom (deviceRowHeight);
    area.removeFromBottom (deviceRowGap);
    selector.setBounds (area);
    rescanButton.setBounds (bottom.removeFromLeft (rescanButtonWidth).removeFromTop (rescanButtonHeight));
    bottom.removeFromLeft (deviceRowGap);
    problemLabel.setBounds (bottom);
}

void DevicePanel::changeListenerCallback (juce::ChangeBroadcaster*)
{
    showProblem();
}

/** The framework keeps a device that its server or driver closed as the current one; asked
    now and then, so that it does not linger. */
void DevicePanel::timerCallback()
{
    auto* device = manager.getCurrentAudioDevice();

    if (! measuring && device != nullptr && ! device->isOpen())
        letGoOfStoppedDevice();
}

void DevicePanel::letGoOfStoppedDevice()
{
    const auto name = manager.getCurrentAudioDevice()->getName();
    manager.closeAudioDevice();

    if (auto* type = manager.getCurrentDeviceTypeObject())
        type->scanForDevices();

    appendLog ("ERROR: The audio device " + name + " stopped. Press Rescan once it is back.");
    manager.sendChangeMessage(); // the selector lists what is left
}

/** Scans the current type again and opens the chosen devices, or the type's defaults where
    they are gone: the framework scans only once, when it starts. The type stays the user's. */
void DevicePanel::rescan()
{
    auto* type = manager.getCurrentDeviceTypeObject();

    if (type == nullptr)
        return;

    type->scanForDevices();
    auto setup = manager.getAudioDeviceSetup();

    for (const auto forInput : { false, true })
    {
        auto& name = forInput ? setup.inputDeviceName : setup.outputDeviceName;
        const auto names = type->getDeviceNames (forInput);

        if (! names.contains (name))
            name = names[type->getDefaultDeviceIndex (forInput)];
    }

    manager.closeAudioDevice();

    if (setup.outputDeviceName.isNotEmpty() || setup.inputDeviceName.isNotEmpty())
        if (const auto error = manager.setAudioDeviceSetup (setup, true); error.isNotEmpty())
            appendLog ("ERROR: " + error);

    manager.sendChangeMessage(); // the selector lists what is there now
}

void DevicePanel::showProblem()
{
    problemLabel.setText (problem(), juce::dontSendNotification);

    if (onDeviceChanged != nullptr)
        onDeviceChanged();
}
