#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <memory>

/** How the loopback test device behaves. */
struct LoopbackBehaviour
{
    double sampleRate = 48000.0;
    int blockSize = 256;
    int delaySamples = 512;  // from each output to the input of the same number
    int blockIntervalMs = 1; // pause between callbacks: 256-sample blocks every 1 ms run about five times faster than real time
};

/** A device type that knows one full-duplex device, "Loopback", with two outputs and two
    inputs: each input hears its own output delaySamples later, unchanged, so a measurement
    through it has a known answer: that latency and a flat response. It reports no latency of
    its own. */
std::unique_ptr<juce::AudioIODeviceType> makeLoopbackDeviceType (LoopbackBehaviour behaviour = {});
