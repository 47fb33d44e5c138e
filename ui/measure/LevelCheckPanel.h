#pragma once

#include "LevelMeter.h"
#include "measurement/LevelCheck.h"

#include <functional>

/** The input meter and the test signal, for setting the gains before measuring. Between
    measurements a callback of the panel's own runs on the window's device: the meter follows
    the chosen input, and Test signal plays pink noise at the level set on the chosen output.
    While a measurement runs, the meter shows the peaks that the measurement reads instead.
    The test signal goes off when the device changes or stops, and the meter empties when the
    device stops: neither outlives what it stood for. */
class LevelCheckPanel final : public juce::Component,
                              private juce::ChangeListener,
                              private juce::Timer
{
public:
    explicit LevelCheckPanel (juce::AudioDeviceManager& managerToUse);
    ~LevelCheckPanel() override;

    /** Two rows, as high and as far apart as the setup column's others. */
    static constexpr int rowHeight = 28, rowGap = 6;
    static constexpr int preferredHeight = 2 * rowHeight + rowGap;

    /** The device's channel numbers; negative for none. */
    void setChannels (int outputChannel, int inputChannel);

    void stopTestSignal();

    /** The measurement takes the device: the test signal goes off and the meter shows the peaks
        that takePeak returns (linear, since its last call) until measurementEnded(). */
    void measurementStarting (std::function<float()> takePeak);

    /** However the measurement ended, the meter starts afresh from the input as it is now. */
    void measurementEnded();

    /** Closed, the window lets go of the device: silence and an empty meter. */
    void windowClosed();
    void windowOpened();

    void resized() override;

private:
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void timerCallback() override;

    bool deviceRuns() const;
    juce::String deviceIdentity() const;
    void includeChosenChannels();
    void switchTestSignal (bool on);
    void showPeak (float peak);
    void clearMeter();

    juce::AudioDeviceManager& manager;
    LevelCheck check;
    juce::Label meterLabel;
    LevelMeter meter;
    juce::TextButton testSignalButton { "Test signal" };
    juce::Slider testLevelSlider { juce::Slider::LinearHorizontal, juce::Slider::TextBoxRight };

    int outputChannel = -1, inputChannel = -1;
    std::function<float()> measurementPeak; // set while a measurement has the device
    juce::String shownDevice;               // the device that the test signal was meant for
    juce::String channelsAskedFor;          // the device and channels last included
    bool meterCleared = true;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LevelCheckPanel)
};
