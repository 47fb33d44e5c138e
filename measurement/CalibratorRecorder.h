#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <atomic>
#include <vector>

/** Records a few seconds of one input channel, the device's own number, while an acoustic
    calibrator plays into its microphone; its outputs stay silent. Added to a device manager
    whose device runs; isFinished() and the readers are for another thread, which reads the
    recording once it has finished. */
class CalibratorRecorder final : public juce::AudioIODeviceCallback
{
public:
    CalibratorRecorder (int inputChannelToRecord, double secondsToRecord);

    bool isFinished() const { return finished.load(); }

    /** Why nothing could be recorded: the channel is not open, or the device stopped first;
        empty otherwise. */
    juce::String problem() const;

    /** Once finished: the samples, full scale 1, and their rate. */
    const std::vector<double>& recording() const { return samples; }
    double sampleRate() const { return rate; }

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
    const int inputChannel;
    const double seconds;

    // Written before the device's first callback, when it starts; read in its callbacks.
    std::vector<double> samples;
    double rate = 0.0;
    int slot = -1;
    size_t recorded = 0;

    std::atomic<bool> finished { false }, stopped { false }, channelMissing { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CalibratorRecorder)
};
