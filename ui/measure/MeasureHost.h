#pragma once

#include "synthesis/SweepGenerator.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_data_structures/juce_data_structures.h>
#include <juce_graphics/juce_graphics.h>

#include <functional>
#include <memory>

/** A finished sweep as the main window holds it: the shared, never-modified result and the
    settings that made it (with the output name and folder in force). */
struct SweepSnapshot
{
    std::shared_ptr<const SweepGenerator::Result> result; // null while there is no sweep
    SweepParameters parameters;
};

/** What the measurement window reaches of the main window, handed over when it opens. */
struct MeasureHost
{
    /** The main window's sweep and settings as they are now. */
    std::function<SweepSnapshot()> currentSweep;

    /** Adds a line to the main window's status log. */
    std::function<void (const juce::String&)> appendLog;

    /** Stops the main window's playback, if any, and lets go of its device, so that only the
        measurement drives one: many drivers open a device for one user at a time. */
    std::function<void()> releaseAudioDevice;

    /** Called when a measurement starts or ends, so that the main window can hold back what
        would take the device from it (Play). */
    std::function<void()> measuringChanged;

    /** When set, the window's device manager knows only the type that this creates. */
    std::function<std::unique_ptr<juce::AudioIODeviceType>()> createAudioDeviceType;

    /** Asks for the name and folder of a measurement's files, starting from suggested, and
        calls back with the chosen file (its name is the files' name), or an empty File on a
        cancel; never blocks the message thread. */
    std::function<void (const juce::File& suggested, std::function<void (const juce::File&)> onChosen)> chooseSaveTarget;

    /** Asks for saved sets to read back (their _ir.wav or _report.json files) and calls back
        with the files chosen, none on a cancel; never blocks the message thread. */
    std::function<void (std::function<void (const juce::Array<juce::File>&)> onChosen)> chooseSetsToLoad;

    /** Asks the user question and calls back with true once they agree to replace. */
    std::function<void (const juce::String& question, std::function<void (bool)> onAnswered)> confirmReplace;

    /** Asks for a microphone's calibration file and calls back with it, or an empty File on a
        cancel; never blocks the message thread. */
    std::function<void (std::function<void (const juce::File&)> onChosen)> chooseMicrophoneCalibration;

    /** The user's settings, where the window keeps its setup between runs; null keeps nothing. */
    juce::PropertiesFile* userSettings = nullptr;

    /** Puts a picture on the system clipboard, false when it could not; unset where there is no
        clipboard for pictures. */
    std::function<bool (const juce::Image&)> copyImageToClipboard;
};
