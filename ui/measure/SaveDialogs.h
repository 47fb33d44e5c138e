#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** The platform's save dialog, for the name and folder of a measurement's files; calls back
    with the chosen file, or an empty File on a cancel. Returns at once. */
void showMeasurementSaveChooser (const juce::File& suggested, std::function<void (const juce::File&)> onChosen);

/** The platform's open dialog, for saved sets of measurement files: calls back with the files
    chosen, none on a cancel. Returns at once. */
void showMeasurementLoadChooser (std::function<void (const juce::Array<juce::File>&)> onChosen);

/** The platform's open dialog, for a microphone's calibration file: calls back with the file
    chosen, or an empty File on a cancel. Returns at once. */
void showMicrophoneCalibrationChooser (std::function<void (const juce::File&)> onChosen);

/** A question with Replace and Cancel; calls back with true for Replace. Returns at once. */
void askToReplace (const juce::String& question, std::function<void (bool)> onAnswered);
