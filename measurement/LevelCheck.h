#pragma once

#include "synthesis/PinkNoise.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <atomic>
#include <vector>

/** The audio callback between measurements, for setting the gains: it meters the peak of one
    input channel and, when asked, plays pink noise at a set RMS level on one output channel,
    silence on the others. The channels are the device's own numbers. Every setter and reader
    is safe from any thread while the device runs: they hand over through atomics. */
class LevelCheck final : public juce::AudioIODeviceCallback
{
public:
    LevelCheck() = default;

    /** A negative channel meters or plays nothing. */
    void setChannels (int outputChannel, int inputChannel);

    void setTestSignalLevel (double rmsDbfs);
    void setTestSignalOn (bool on) { testSignalOn.store (on); }

    /** The highest peak of the input channel (linear, 1 = full scale) since the last call. */
    float takeInputPeak() { return inputPeak.exchange (0.0f, std::memory_order_relaxed); }

    /** Whether a device runs this callback: between its start and its stop. */
    bool isRunning() const { return running.load(); }

    //==============================================================================
    void audioDeviceIOCallbackWithContext (const float* const* inputChannelData,
                                           int numInputChannels,
                                           float* const* outputChannelData,
                                           int numOutputChannels,
                                           int numSamples,
                                           const juce::AudioIODeviceCallbackContext& context) override;
    void audioDeviceAboutToStart (juce::AudioIODevice* device) override;
    void audioDeviceStopped() override;

private:
    static std::vector<int> slotsOf (const juce::BigInteger& activeChannels, int numChannels);
    static int slotOf (const std::vector<int>& slots, int channel);
    void meter (const float* samples, int numSamples);
    void play (float* samples, int numSamples);

    // Device channel to the position among the channels that the callback is handed, or -1;
    // written when the device starts, before any callback, and read in the callbacks.
    std::vector<int> inputSlots, outputSlots;

    PinkNoise noise;
    std::atomic<int> chosenOutput { -1 }, chosenInput { -1 };
    std::atomic<float> testSignalGain { 0.0f };
    std::atomic<bool> testSignalOn { false }, running { false };
    std::atomic<float> inputPeak { 0.0f };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LevelCheck)
};
