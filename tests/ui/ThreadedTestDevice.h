#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <atomic>
#include <thread>

/** The common part of the tests' audio devices: one fixed sample rate and block size, no
    latency of its own, and the audio callback run on a thread of the device's own, one block
    after the other with a pause between them. Subclasses name their channels and run each
    block. */
class ThreadedTestDevice : public juce::AudioIODevice
{
public:
    ThreadedTestDevice (const juce::String& deviceName, const juce::String& deviceTypeName,
                        double sampleRateToUse, int blockSizeToUse, int blockIntervalMsToUse);

    /** Subclasses call close() in their own destructor, while runBlock() can still be called. */
    ~ThreadedTestDevice() override;

    juce::String open (const juce::BigInteger& inputs, const juce::BigInteger& outputs, double, int) override;
    void close() override;
    bool isOpen() override { return opened; }

    void start (juce::AudioIODeviceCallback* newCallback) override;
    void stop() override;
    bool isPlaying() override { return running; }

    juce::String getLastError() override { return {}; }
    juce::Array<double> getAvailableSampleRates() override { return { sampleRate }; }
    juce::Array<int> getAvailableBufferSizes() override { return { blockSize }; }
    int getDefaultBufferSize() override { return blockSize; }
    int getCurrentBufferSizeSamples() override { return blockSize; }
    double getCurrentSampleRate() override { return sampleRate; }
    int getCurrentBitDepth() override { return 32; }
    juce::BigInteger getActiveOutputChannels() const override { return activeOutputs; }
    juce::BigInteger getActiveInputChannels() const override { return activeInputs; }
    int getOutputLatencyInSamples() override { return 0; }
    int getInputLatencyInSamples() override { return 0; }

protected:
    /** Runs one block through callback, on the device's thread. */
    virtual void runBlock (juce::AudioIODeviceCallback& callback) = 0;

    const double sampleRate;
    const int blockSize;
    juce::BigInteger activeInputs, activeOutputs; // only channels the device has

private:
    void run();

    const int blockIntervalMs;
    juce::AudioIODeviceCallback* currentCallback = nullptr;
    bool opened = false;
    std::atomic<bool> running { false };
    std::thread thread;
};

/** A device type with one device of each kind that createDevice makes by name. */
class SingleDeviceType : public juce::AudioIODeviceType
{
public:
    using juce::AudioIODeviceType::AudioIODeviceType;

    void scanForDevices() override {}
    int getDefaultDeviceIndex (bool) const override { return 0; }
    bool hasSeparateInputsAndOutputs() const override { return true; }

    int getIndexOfDevice (juce::AudioIODevice* device, bool asInput) const override
    {
        return device != nullptr ? getDeviceNames (asInput).indexOf (device->getName()) : -1;
    }
};
