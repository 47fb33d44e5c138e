#pragma once

#include "analysis/Gating.h"
#include "measurement/Measurement.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_data_structures/juce_data_structures.h>

#include <memory>

/** Where the program keeps the user's settings between runs: Arvenstrom.settings in the
    user's settings folder (~/.config/Arvenstrom on Linux). */
juce::PropertiesFile::Options userSettingsOptions();

/** The measurement window's setup as the user left it: the device manager's state (type,
    devices, rate, buffer) and the channels, loopback, takes and smoothing. */
struct RememberedSetup
{
    std::unique_ptr<juce::XmlElement> deviceState; // null when none was kept
    MeasurementSettings settings;
};

/** What settings holds, or the defaults where it holds nothing (or settings is null). */
RememberedSetup recallMeasureSetup (juce::PropertiesFile* settings);

void rememberMeasureSetup (juce::PropertiesFile* settings, const juce::AudioDeviceManager& devices, const MeasurementSettings& setup);

/** The Gate tab's choice: the gate, and the cycles of a frequency-dependent window when it is on. */
struct GateSetup
{
    Gate gate;
    std::optional<double> cyclesPerWindow;
};

/** What settings holds, or the command line's gate without a frequency-dependent window. */
GateSetup recallGateSetup (juce::PropertiesFile* settings);
void rememberGateSetup (juce::PropertiesFile* settings, const GateSetup& setup);

/** The measurement window's size and position, as juce::ResizableWindow writes them. */
juce::String recallMeasureWindowState (juce::PropertiesFile* settings);
void rememberMeasureWindowState (juce::PropertiesFile* settings, const juce::String& state);
