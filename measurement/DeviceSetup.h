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
    settings play and record, at sampleRate, and waits until the device has connected them.
    Returns the error when that fails, including a device that runs at another rate (naming
    the rates it offers); empty on success. On the message thread, it delivers messages while
    it waits. */
juce::String openForMeasurement (juce::AudioDeviceManager& manager,
                                 const DeviceChoice& choice,
                                 const MeasurementSettings& settings,
                                 double sampleRate);

/** The same without the wait, for a caller that must not block: the channels are ready once
    measurementChannelsConnected() says so, which a device such as JACK's reports only after
    the message thread has heard of the connections; give up after
    longestConnectionMilliseconds with channelsNotConnectedError(). */
juce::String startOpeningForMeasurement (juce::AudioDeviceManager& manager,
                                         const DeviceChoice& choice,
                                         const MeasurementSettings& settings,
                                         double sampleRate);

bool measurementChannelsConnected (juce::AudioDeviceManager& manager, const MeasurementSettings& settings);
juce::String channelsNotConnectedError (juce::AudioDeviceManager& manager);

/** Adds the output and the input channel (the device's numbers; negative for none) to those
    that the open device runs with, where it has them and was not asked for them, reopening it:
    the meter and the test signal between measurements need them. Returns the error of
    reopening; empty otherwise, and when nothing needed to change. */
juce::String includeChannels (juce::AudioDeviceManager& manager, int outputChannel, int inputChannel);

constexpr int longestConnectionMilliseconds = 2000;
constexpr int connectionPollMilliseconds = 20;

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
