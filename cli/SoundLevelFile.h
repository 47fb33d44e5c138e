#pragma once

#include <juce_core/juce_core.h>

/** The small JSON file of 'calibrate': the dB SPL that digital full scale stands for, and how
    it was found. */
struct SoundLevelCalibration
{
    double splAtFullScaleDb = 0.0;
    juce::var source; // what calibrate measured or was given, for the report
};

/** The file's content. */
juce::var toJson (const SoundLevelCalibration& calibration);

/** Reads a file that calibrate wrote; RunError naming the file for one it cannot read, or
    that holds no such figure. */
SoundLevelCalibration readSoundLevelCalibration (const juce::File& file);
