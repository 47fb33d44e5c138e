#include "CalibratorRecorder.h"

#include "TakeRecorder.h"

CalibratorRecorder::CalibratorRecorder (int inputChannelToRecord, double secondsToRecord)
    : inputChannel (inputChannelToRecord), seconds (secondsToRecord)
{
}

juce::String CalibratorRecorder::problem() const
{
    if (channelMissing.load())
        return "input channel " + juce::String (inputChannel + 1) + " is not open on the device.";

    if (stopped.load() && ! finished.load())
        return "the device stopped before the recording was complete.";

    return {};
}

void CalibratorRecorder::audioDeviceAboutToStart (juce::AudioIODevice* device)
{
    rate = device->getCurrentSampleRate();
    samples.assign ((size_t) juce::roundToInt (seconds * rate), 0.0);
    recorded = 0;
    slot = slotAmongActive (device->getActiveInputChannels(), inputChannel).value_or (-1);
    channelMissing.store (slot < 0);
}

void CalibratorRecorder::audioDeviceStopped()
{
    stopped.store (true);
}

void CalibratorRecorder::audioDeviceIOCallbackWithContext (const float* const* inputChannelData,
                                                           int numInputChannels,
                                                           float* const* outputChannelData,
                                                           int numOutputChannels,
                                                           int numSamples,
                                                           const juce::AudioIODeviceCallbackContext&)
{
    for (int i = 0; i < numOutputChannels; ++i)
        if (outputChannelData[i] != nullptr)
            juce::FloatVectorOperations::clear (outputChannelData[i], numSamples);

    if (finished.load() || slot < 0 || slot >= numInputChannels || inputChannelData[slot] == nullptr)
        return;

    const auto count = juce::jmin ((size_t) numSamples, samples.size() - recorded);
    std::copy (inputChannelData[slot], inputChannelData[slot] + count, samples.begin() + (std::ptrdiff_t) recorded);
    recorded += count;

    if (recorded == samples.size())
        finished.store (true);
}
