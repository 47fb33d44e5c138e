#pragma once

#include "synthesis/SweepParameters.h"

#include <juce_core/juce_core.h>

/** The settings file: the SweepParameters record as a JSON object, each field under its own
    name (sweepType, startFrequencyHz, ...). sweepType, fadeShape and bitDepth are written as
    names ("exponential", "tukey", "pcm24") and read as names or as the enums' integer values;
    sampleRate is a number. */
juce::var settingsToJson (const SweepParameters& parameters);

/** settingsToJson as the file's text. */
juce::String settingsFileText (const SweepParameters& parameters);

/** Sets parameters from the settings file: every field it holds but outputFolderPath and
    avoidOverwrite, which only record where the pair went. Values are checked and snapped like
    the window's controls. Throws RunError, naming the file and the field, for a file that
    cannot be read, is not such an object, holds an unknown field or a value out of range. */
void readSettingsFile (const juce::File& file, SweepParameters& parameters);
