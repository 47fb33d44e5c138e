#include "LevelCheckPanel.h"

#include "measurement/DeviceSetup.h"

namespace
{
    constexpr int checkLabelWidth = 130; // as the setup column's other labels
    constexpr int checkMeterHeight = 16;
    constexpr int testButtonWidth = 110;

    const juce::Colour testSignalOnColour = juce::Colours::darkorange;

    constexpr int meterRefreshHz = 30; // LevelMeter falls and holds in ticks of this rate

    // Pink noise has peaks some 12 dB above its RMS: louder than -10 dBFS RMS, it would clip.
    constexpr double quietestTestLevelDbfs = -60.0;
    constexpr double loudestTestLevelDbfs = -10.0;
    constexpr double defaultTestLevelDbfs = -20.0;
} // namespace

LevelCheckPanel::LevelCheckPanel (juce::AudioDeviceManager& managerToUse)
    : manager (managerToUse)
{
    meterLabel.setText ("Input level", juce::dontSendNotification);
    addAndMakeVisible (meterLabel);
    addAndMakeVisible (meter);

    // Lit while it plays: noise that goes unnoticed would spoil the next measurement's reading.
    testSignalButton.setColour (juce::TextButton::buttonOnColourId, testSignalOnColour);
    testSignalButton.setClickingTogglesState (true);
    testSignalButton.setHasFocusOutline (true);
    testSignalButton.setTooltip ("Plays pink noise on the output channel, at the level set beside, to set the gains before measuring.");
    testSignalButton.onClick = [this] { switchTestSignal (testSignalButton.getToggleState()); };
    addAndMakeVisible (testSignalButton);

    testLevelSlider.setRange (quietestTestLevelDbfs, loudestTestLevelDbfs, 1.0);
    testLevelSlider.setTextValueSuffix (" dBFS RMS");
    testLevelSlider.setValue (defaultTestLevelDbfs, juce::dontSendNotification);
    testLevelSlider.onValueChange = [this] { check.setTestSignalLevel (testLevelSlider.getValue()); };
    check.setTestSignalLevel (defaultTestLevelDbfs);
    addAndMakeVisible (testLevelSlider);

    meter.setComponentID ("inputLevelMeter");
    testSignalButton.setComponentID ("testSignalButton");
    testLevelSlider.setComponentID ("testSignalLevelSlider");

    shownDevice = deviceIdentity();
    manager.addAudioCallback (&check);
    manager.addChangeListener (this);
    startTimerHz (meterRefreshHz);
}

LevelCheckPanel::~LevelCheckPanel()
{
    manager.removeChangeListener (this);
    manager.removeAudioCallback (&check);
}

void LevelCheckPanel::setChannels (int output, int input)
{
    outputChannel = output;
    inputChannel = input;
    check.setChannels (output, input);
    includeChosenChannels();
}

void LevelCheckPanel::measurementStarting (std::function<float()> takePeak)
{
    switchTestSignal (false);
    testSignalButton.setEnabled (false);
    manager.removeAudioCallback (&check);
    measurementPeak = std::move (takePeak);
    clearMeter();
}

void LevelCheckPanel::measurementEnded()
{
    measurementPeak = nullptr;
    testSignalButton.setEnabled (true);
    clearMeter();
    check.takeInputPeak(); // what the input did before the measurement is long gone
    manager.addAudioCallback (&check);
    includeChosenChannels();
}

void LevelCheckPanel::stopTestSignal()
{
    switchTestSignal (false);
}

void LevelCheckPanel::windowClosed()
{
    stopTimer();
    switchTestSignal (false);
    clearMeter();
}

void LevelCheckPanel::windowOpened()
{
    shownDevice = deviceIdentity();
    startTimerHz (meterRefreshHz);
}

void LevelCheckPanel::resized()
{
    auto area = getLocalBounds();
    auto meterRow = area.removeFromTop (rowHeight);
    meterLabel.setBounds (meterRow.removeFromLeft (checkLabelWidth));
    meter.setBounds (meterRow.withSizeKeepingCentre (meterRow.getWidth(), checkMeterHeight));

    area.removeFromTop (rowGap);
    auto testRow = area.removeFromTop (rowHeight);
    testSignalButton.setBounds (testRow.removeFromLeft (testButtonWidth));
    testRow.removeFromLeft (checkLabelWidth - testButtonWidth);
    testLevelSlider.setBounds (testRow);
}

/** Another device, rate or buffer size is another setup: a test signal meant for the old one
    stops rather than surprise whatever the new one drives. */
void LevelCheckPanel::changeListenerCallback (juce::ChangeBroadcaster*)
{
    if (const auto identity = deviceIdentity(); identity != shownDevice)
    {
        shownDevice = identity;
        switchTestSignal (false);
    }

    includeChosenChannels();
}

void LevelCheckPanel::timerCallback()
{
    if (measurementPeak != nullptr)
        return showPeak (measurementPeak());

    // A device that its server or driver stopped calls back no more, and may never say so.
    if (! deviceRuns())
    {
        switchTestSignal (false);
        return clearMeter();
    }

    showPeak (check.takeInputPeak());
}

void LevelCheckPanel::showPeak (float peak)
{
    meterCleared = false;
    meter.addPeak (peak);
}

bool LevelCheckPanel::deviceRuns() const
{
    auto* device = manager.getCurrentAudioDevice();
    return device != nullptr && device->isOpen() && device->isPlaying() && check.isRunning();
}

juce::String LevelCheckPanel::deviceIdentity() const
{
    const auto setup = manager.getAudioDeviceSetup();
    return manager.getCurrentAudioDeviceType() + "\n" + setup.outputDeviceName + "\n" + setup.inputDeviceName + "\n"
         + juce::String (setup.sampleRate) + "\n" + juce::String (setup.bufferSize);
}

/** A new device runs with its defaults, which may leave out the chosen channels. Asked once
    per device and choice: JACK reports only the ports that are connected as running, so a
    port left unconnected would otherwise have the device reopened again and again. A failure
    shows as a device that does not run, which the device panel explains. */
void LevelCheckPanel::includeChosenChannels()
{
    const auto request = deviceIdentity() + "\n" + juce::String (outputChannel) + "\n" + juce::String (inputChannel);

    if (measurementPeak != nullptr || request == channelsAskedFor)
        return;

    channelsAskedFor = request;
    includeChannels (manager, outputChannel, inputChannel);
}

void LevelCheckPanel::switchTestSignal (bool on)
{
    const auto playing = on && deviceRuns() && outputChannel >= 0;
    check.setTestSignalOn (playing);
    testSignalButton.setToggleState (playing, juce::dontSendNotification);
}

void LevelCheckPanel::clearMeter()
{
    if (meterCleared)
        return;

    meter.reset();
    meterCleared = true;
}
