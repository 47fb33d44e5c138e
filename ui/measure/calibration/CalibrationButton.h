#pragma once

#include "CalibrationPanel.h"

#include <memory>

/** "Calibration...": opens a window of its own with the calibration of the input channel chosen
    in the measurement window (see CalibrationPanel), which it keeps while that window is
    closed. */
class CalibrationButton final : public juce::TextButton
{
public:
    CalibrationButton (const MeasureHost& host, juce::AudioDeviceManager& devices);
    ~CalibrationButton() override;

    /** The input channel that the window measures on, and the loopback input, from 0. */
    void setChannels (int input, std::optional<int> loopback) { panel.showChannels (input, loopback); }

    /** Called for "Measure interface": the window measures through the loopback input. */
    void onMeasureInterface (std::function<void()> measure) { panel.onMeasureInterface = std::move (measure); }

    /** See CalibrationPanel::keepInterfaceResponse(). */
    void keepInterfaceResponse (const ImpulseResponseAnalysis& loopback, const juce::String& deviceName)
    {
        panel.keepInterfaceResponse (loopback, deviceName);
    }

    void setMeasuring (bool measuring) { panel.setMeasuring (measuring); }

    /** The calibrations of the settings' input and of the device, taken into a measurement of
        sweep through it: their corrections join the analysis. */
    AppliedCalibration applyTo (MeasurementSettings& settings, const SweepSnapshot& sweep, const juce::String& deviceName) const;

    /** The measurement window went, and its device with it. */
    void windowClosed();

private:
    class CalibrationWindow;

    void clicked() override;

    CalibrationPanel panel;
    std::unique_ptr<CalibrationWindow> window;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CalibrationButton)
};
