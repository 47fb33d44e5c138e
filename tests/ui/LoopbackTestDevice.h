#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <atomic>
#include <memory>
#include <mutex>

/** The power of what each output of the loopback device played since the last reset: shared
    between the test and the device's thread. */
class PlayedPower
{
public:
    /** Called on the device's thread with each block that an output played. */
    void add (int channel, const float* samples, int numSamples);
    void reset();

    juce::int64 numSamples (int channel) const;

    /** 20 log10 of the RMS, full scale 1; -infinity for silence. */
    double rmsDbfs (int channel) const;

private:
    mutable std::mutex lock;
    double sumOfSquares[2] {};
    juce::int64 counts[2] {};
};

/** How the loopback test device behaves. */
struct LoopbackBehaviour
{
    double sampleRate = 48000.0;
    int blockSize = 256;
    int delaySamples = 512;  // from each output to the input of the same number
    int blockIntervalMs = 1; // pause between callbacks: 256-sample blocks every 1 ms run about five times faster than real time
    int xrunEveryBlocks = 0; // 0: none; otherwise the device reports samples lost once in so many blocks
    juce::String typeName = "Loopback Test";

    // A sine that every input hears besides its output, as from a calibrator held to the
    // microphone: at this frequency (0: none) and level (AES17: a full-scale sine reads 0 dBFS).
    double inputToneHz = 0.0;
    double inputToneDbfs = -20.0;

    double gainDb = 0.0; // from each output to the input of the same number
    std::shared_ptr<PlayedPower> played = std::make_shared<PlayedPower>();

    // Cleared, the device is gone as a pulled-out card is: listed no more, and one that is
    // open closes by itself and stays silent.
    std::shared_ptr<std::atomic<bool>> pluggedIn = std::make_shared<std::atomic<bool>> (true);
};

/** A device type that knows one full-duplex device, "Loopback", with two outputs and two
    inputs: each input hears its own output delaySamples later, at gainDb, so a measurement
    through it has a known answer: that latency and a flat response at that gain. It reports
    no latency of its own. */
std::unique_ptr<juce::AudioIODeviceType> makeLoopbackDeviceType (LoopbackBehaviour behaviour = {});
