#pragma once

#include "analysis/CalibrationReport.h"

// The small JSON file of 'calibrate': a SoundLevelCalibration.

/** The file's content. */
juce::var toJson (const SoundLevelCalibration& calibration);

/** Reads a file that calibrate wrote; RunError naming the file for one it cannot read, or
    that holds no such figure. */
SoundLevelCalibration readSoundLevelCalibration (const juce::File& file);
