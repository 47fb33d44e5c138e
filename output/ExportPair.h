#pragma once

#include "synthesis/SweepParameters.h"

#include <juce_audio_basics/juce_audio_basics.h>

/** Outcome of one export of the sweep and inverse pair. */
struct ExportResult
{
    bool success = false;
    juce::File sweepFile;     // set only on success
    juce::File inverseFile;   // set only on success
    juce::String errorMessage; // empty on success
};

/** The target file for one suffix ("_sweep" or "_inverse"): output name + suffix + ".wav" in
    the output folder (the desktop when none is set), numbered "_1", "_2", ... before ".wav"
    when that file exists. */
juce::File makeExportFile (const SweepParameters& params, const juce::String& suffix);

/** Writes both files in the format and sample rate of params. Runs off the message thread. */
ExportResult exportSweepPair (const SweepParameters& params,
                              const juce::AudioBuffer<float>& sweep,
                              const juce::AudioBuffer<float>& inverse);
