#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <atomic>
#include <memory>

/** How the loopback test device behaves. */
struct LoopbackBehaviour
{
    double sampleRate = 48000.0;
    int blockSize = 256;
    int delaySamples = 512;  // from each output to the input of the same number
    int blockIntervalMs = 1; // pause between callbacks: 256-sample blocks every 1 ms run about five times faster than real time
    int xrunEveryBlocks = 0; // 0: none; otherwise the device reports samples lost once in so many blocks
    juce::String typeName = "Loopback Test";

    // Cleared, the device is gone as a pulled-out card is: listed no more, and one that is
    // open closes by itself and stays silent.
    std::shared_ptr<std::atomic<bool>> pluggedIn = std::make_shared<std::atomic<bool>> (true);
};

/** A device type that knows one full-duplex device, "Loopback", with two outputs and two
    inputs: each input hears its own output delaySamples later, unchanged, so a measurement
    through it has a known answer: that latency and a flat response. It reports no latency of
    its own. */
std::unique_ptr<juce::AudioIODeviceType> makeLoopbackDeviceType (LoopbackBehaviour behaviour = {});
