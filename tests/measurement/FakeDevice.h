#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

/** A device that is never opened, for audio callbacks driven by hand: they only ask it for its
    block size, channels and xruns. */
class FakeDevice final : public juce::AudioIODevice
{
public:
    /** numChannels inputs and as many outputs, those in active running. */
    explicit FakeDevice (int blockSizeToReport, int numChannels = 1, juce::BigInteger active = 1)
        : juce::AudioIODevice ("fake", "fake"), blockSize (blockSizeToReport), channels (numChannels), activeChannels (active)
    {
    }

    juce::StringArray getOutputChannelNames() override { return channelNames ("out"); }
    juce::StringArray getInputChannelNames() override { return channelNames ("in"); }
    juce::Array<double> getAvailableSampleRates() override { return { 48000.0 }; }
    juce::Array<int> getAvailableBufferSizes() override { return { blockSize }; }
    int getDefaultBufferSize() override { return blockSize; }
    juce::String open (const juce::BigInteger&, const juce::BigInteger&, double, int) override { return {}; }
    void close() override {}
    bool isOpen() override { return true; }
    void start (juce::AudioIODeviceCallback*) override {}
    void stop() override {}
    bool isPlaying() override { return true; }
    juce::String getLastError() override { return {}; }
    int getCurrentBufferSizeSamples() override { return blockSize; }
    double getCurrentSampleRate() override { return 48000.0; }
    int getCurrentBitDepth() override { return 32; }
    juce::BigInteger getActiveOutputChannels() const override { return activeChannels; }
    juce::BigInteger getActiveInputChannels() const override { return activeChannels; }
    int getOutputLatencyInSamples() override { return 0; }
    int getInputLatencyInSamples() override { return 0; }
    int getXRunCount() const noexcept override { return xruns; }

    int xruns = 0;

private:
    juce::StringArray channelNames (const juce::String& stem) const
    {
        juce::StringArray names;

        for (int channel = 1; channel <= channels; ++channel)
            names.add (stem + juce::String (channel));

        return names;
    }

    const int blockSize, channels;
    const juce::BigInteger activeChannels;
};
