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

    /** The input channel that the window measures on, from 0. */
    void setInputChannel (int channel) { panel.showInput (channel); }

    void setMeasuring (bool measuring) { panel.setMeasuring (measuring); }

    /** The calibration of the settings' input, taken into a measurement of sweep: its
        microphone's correction joins the analysis. */
    AppliedCalibration applyTo (MeasurementSettings& settings, const SweepSnapshot& sweep) const;

    /** The measurement window went, and its device with it. */
    void windowClosed();

private:
    class CalibrationWindow;

    void clicked() override;

    CalibrationPanel panel;
    std::unique_ptr<CalibrationWindow> window;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CalibrationButton)
};
