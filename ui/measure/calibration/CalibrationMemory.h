#pragma once

#include "measurement/InputCalibrations.h"

#include <juce_data_structures/juce_data_structures.h>

/** The calibrations as the user's settings keep them between runs, and what could not be
    brought back: a microphone's or interface's file that is gone or no longer reads is
    dropped, with a line that says so. */
struct RecalledCalibrations
{
    Calibrations calibrations;
    juce::StringArray problems;
};

/** What settings holds; nothing where it holds none (or settings is null). */
RecalledCalibrations recallCalibrations (juce::PropertiesFile* settings);

/** Keeps the microphones' and interfaces' files by their paths, to read again the next time,
    and the sound levels by their figures. */
void rememberCalibrations (juce::PropertiesFile* settings, const Calibrations& calibrations);

/** The folder that an interface's measured response is kept in: beside the settings file. */
juce::File interfaceCalibrationFolder (juce::PropertiesFile* settings);
