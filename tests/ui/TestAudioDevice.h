#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <memory>
#include <mutex>
#include <vector>

/** What a test output device plays: its fixed settings, and every sample that the audio
    callback gave it, per channel. Shared between the test and the device's own thread. */
class TestAudioOutput
{
public:
    /** blockIntervalMs is the pause between two callbacks; 512-sample blocks at 48000 Hz come
        every 10 ms in real time, so smaller pauses play faster than real time. */
    TestAudioOutput (double sampleRateToUse, int blockIntervalMsToUse);

    double getSampleRate() const { return sampleRate; }
    int getBlockSize() const { return blockSize; }
    int getBlockIntervalMs() const { return blockIntervalMs; }

    /** Called on the device thread with each finished block. */
    void record (const juce::AudioBuffer<float>& block);

    std::vector<float> getChannel (int channel) const;
    size_t getNumSamplesRecorded() const;

private:
    const double sampleRate;
    const int blockIntervalMs;
    const int blockSize = 512;

    mutable std::mutex lock;
    std::vector<float> channels[2];
};

/** A device type that knows one two-channel output device, "Test Output", which runs the audio
    callback on its own thread and records what it plays into output. With a null output the
    type knows no device at all, as on a machine without sound hardware. */
std::unique_ptr<juce::AudioIODeviceType> makeTestDeviceType (std::shared_ptr<TestAudioOutput> output);
