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

/** The output folder of params: its folder setting, or the desktop when none is set. */
juce::File exportFolderOf (const SweepParameters& params);

/** The target file for one suffix ("_sweep" or "_inverse"): output name + suffix + ".wav" in
    the output folder (the desktop when none is set). When avoiding overwrites, the two files of
    a pair share a number, "_1", "_2", ... before ".wav": the first under which neither the
    sweep nor the inverse file exists. The name is taken as typed, so separators in it lead
    into subfolders. */
juce::File makeExportFile (const SweepParameters& params, const juce::String& suffix);

/** Writes both files in the format and sample rate of params, the sweep first; creates the
    output folder when it is missing. Each file is written under a temporary name and moved
    to its final name only when complete, in a step that fails rather than replace a file, so
    exports running at the same time each end with their own pair, its two files numbered
    alike. The files in the result are the names actually taken. An error message names the
    file and ends with the system's reason, e.g. "Failed to write sweep WAV: <path>: No space
    left on device". Runs off the message thread. */
ExportResult exportSweepPair (const SweepParameters& params,
                              const juce::AudioBuffer<float>& sweep,
                              const juce::AudioBuffer<float>& inverse);
