/*
 * Opens the calibration panel in a window made at the first click and shown again at later ones.
 * The panel belongs to the button and the window merely displays it, so calibrations and a running
 * recording outlast a closed window.
 */
#include "CalibrationButton.h"

#include "analysis/Measurements.h"

/** A window of its own, as the measurement window's setup column has no room left; closing it
    only hides it. */
class CalibrationButton::CalibrationWindow final : public juce::DocumentWindow
{
public:
    CalibrationWindow (CalibrationPanel& content, juce::Component& beside)
        : juce::DocumentWindow ("Calibration", beside.findColour (juce::ResizableWindow::backgroundColourId), juce::DocumentWindow::closeButton)
    {
        setUsingNativeTitleBar (true);
        // The panel is a member of the button, so the window must not delete it.
        setContentNonOwned (&content, true);
        setResizable (false, false);
        setTopLeftPosition (beside.getScreenBounds().getTopLeft() + juce::Point<int> (40, 40));
    }

    ~CalibrationWindow() override { clearContentComponent(); }

    void closeButtonPressed() override { setVisible (false); }
};

CalibrationButton::CalibrationButton (const MeasureHost& host, juce::AudioDeviceManager& devices)
    : juce::TextButton ("Calibration..."), panel (host, devices)
{
    setTooltip ("The microphone's calibration file and the sound level of the input channel chosen");
}

// Defined here, where CalibrationWindow is complete, as unique_ptr needs to delete it.
CalibrationButton::~CalibrationButton() = default;

void CalibrationButton::clicked()
{
    if (window == nullptr)
        window = std::make_unique<CalibrationWindow> (panel, *getTopLevelComponent());

    window->setVisible (true);
    window->toFront (true);
}

void CalibrationButton::windowClosed()
{
    // Hiding the window leaves a recording running, so it is ended here explicitly.
    panel.stopRecording();
    window.reset();
}

AppliedCalibration CalibrationButton::applyTo (MeasurementSettings& settings, const SweepSnapshot& sweep, const juce::String& deviceName) const
{
    // The peak of the sweep's first channel tells applyCalibrations() how loud it was played.
    const auto& played = sweep.result->sweep;
    return applyCalibrations (panel.calibrations(), deviceName, settings, toDb (played.getMagnitude (0, 0, played.getNumSamples())));
}
