#pragma once

#include "Measurement.h"

#include <juce_audio_devices/juce_audio_devices.h>

/** The devices to measure with, by name as their device type lists them. */
struct DeviceChoice
{
    juce::String typeName;     // "ALSA", "JACK", ...; empty: the manager's first type
    juce::String outputDevice; // empty: the type's default
    juce::String inputDevice;  // empty: the type's default
    int bufferSize = 0;        // samples; 0: the device's default
};

/** Opens the chosen devices on the manager full duplex, with exactly the channels that the
    settings play and record, at sampleRate. Returns the error when that fails, including a
    device that runs at another rate (naming the rates it offers); empty on success. */
juce::String openForMeasurement (juce::AudioDeviceManager& manager,
                                 const DeviceChoice& choice,
                                 const MeasurementSettings& settings,
                                 double sampleRate);

/** One device as a device type offers it, for one direction. */
struct DeviceDescription
{
    juce::String name;
    juce::StringArray channels;
    juce::Array<double> sampleRates;
    juce::Array<int> bufferSizes;
};

struct DeviceTypeDescription
{
    juce::String name;
    std::vector<DeviceDescription> outputs;
    std::vector<DeviceDescription> inputs;
};

/** Every device of every type the manager knows, with its channels, sample rates and buffer
    sizes; each is created to ask it, but not opened. */
std::vector<DeviceTypeDescription> describeDevices (juce::AudioDeviceManager& manager);
