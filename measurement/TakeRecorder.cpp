#include "TakeRecorder.h"

std::optional<int> slotAmongActive (const juce::BigInteger& active, int channel)
{
    if (channel < 0 || ! active[channel])
        return {};

    int slot = 0;

    for (int i = 0; i < channel; ++i)
        slot += active[i] ? 1 : 0;

    return slot;
}

#include <algorithm>

TakeRecorder::TakeRecorder (const std::vector<float>& sweepToPlay,
                            int takes,
                            int samplesToRecord,
                            int leadInSamples,
                            ChannelSlots slotsToUse,
                            std::atomic<float>& meterPeak)
    : sweep (sweepToPlay),
      playedLength ((juce::int64) sweepToPlay.size() * takes),
      slots (std::move (slotsToUse)),
      highestInputSlot (*std::max_element (slots.inputs.begin(), slots.inputs.end())),
      recordings (slots.inputs.size(), std::vector<float> ((size_t) samplesToRecord, 0.0f)),
      leadInLeft (leadInSamples),
      inputPeak (meterPeak)
{
}

void TakeRecorder::audioDeviceAboutToStart (juce::AudioIODevice* newDevice)
{
    // A second start means the device restarted in the middle: samples are missing.
    if (device != nullptr)
        raise (RecorderFault::stopped, samplesDone());

    device = newDevice;
    blockSize = device->getCurrentBufferSizeSamples();
    xrunsAtStart = device->getXRunCount();
}

void TakeRecorder::audioDeviceStopped()
{
    if (! isFinished())
        raise (RecorderFault::stopped, samplesDone());
}

void TakeRecorder::audioDeviceIOCallbackWithContext (const float* const* inputChannelData,
                                                     int numInputChannels,
                                                     float* const* outputChannelData,
                                                     int numOutputChannels,
                                                     int numSamples,
                                                     const juce::AudioIODeviceCallbackContext&)
{
    // Devices and servers settle after starting, and tell of the xruns that connecting caused
    // late: the takes begin once the lead-in has passed, counting xruns from there.
    if (leadInLeft > 0)
    {
        silence (outputChannelData, numOutputChannels, numSamples);
        leadInLeft -= numSamples;
        xrunsAtStart = device->getXRunCount();
        return;
    }

    const auto start = position.load (std::memory_order_relaxed);
    play (outputChannelData, numOutputChannels, start, numSamples);

    if (isFinished())
        return;

    checkBlock (numInputChannels, numSamples, start);

    if (fault() == RecorderFault::none)
        record (inputChannelData, start, numSamples);

    position.store (start + numSamples, std::memory_order_release);
}

void TakeRecorder::checkForLateXruns()
{
    if (device->getXRunCount() != xrunsAtStart)
        raise (RecorderFault::xrun, samplesDone());
}

void TakeRecorder::checkBlock (int numInputChannels, int numSamples, juce::int64 start)
{
    if (device->getXRunCount() != xrunsAtStart)
        raise (RecorderFault::xrun, start);
    else if (numSamples != blockSize)
        raise (RecorderFault::irregularBlock, start);
    else if (highestInputSlot >= numInputChannels)
        raise (RecorderFault::missingChannel, start);
}

void TakeRecorder::silence (float* const* outputs, int numOutputs, int numSamples)
{
    for (int channel = 0; channel < numOutputs; ++channel)
        if (outputs[channel] != nullptr)
            juce::FloatVectorOperations::clear (outputs[channel], numSamples);
}

void TakeRecorder::play (float* const* outputs, int numOutputs, juce::int64 start, int numSamples) const
{
    silence (outputs, numOutputs, numSamples);

    const auto sweepLength = (juce::int64) sweep.size();

    for (int done = 0; done < numSamples;)
    {
        const auto at = start + done;

        if (at >= playedLength)
            break;

        const auto inSweep = (int) (at % sweepLength);
        const auto count = (int) std::min ({ (juce::int64) (numSamples - done), sweepLength - inSweep, playedLength - at });

        for (auto slot : slots.outputs)
            if (slot < numOutputs && outputs[slot] != nullptr)
                juce::FloatVectorOperations::copy (outputs[slot] + done, sweep.data() + inSweep, count);

        done += count;
    }
}

void TakeRecorder::record (const float* const* inputs, juce::int64 start, int numSamples)
{
    const auto count = (int) std::min ((juce::int64) numSamples, samplesToRecord() - start);
    float peak = 0.0f;

    for (size_t i = 0; i < slots.inputs.size(); ++i)
    {
        const auto* in = inputs[slots.inputs[i]];
        juce::FloatVectorOperations::copy (recordings[i].data() + start, in, count);
        peak = std::max (peak, juce::FloatVectorOperations::findMaximum (in, count));
        peak = std::max (peak, -juce::FloatVectorOperations::findMinimum (in, count));
    }

    raisePeak (peak);
}

void TakeRecorder::raise (RecorderFault kind, juce::int64 at)
{
    // The first fault is the one to report; those after it follow from it.
    auto expected = RecorderFault::none;

    if (faultKind.compare_exchange_strong (expected, kind, std::memory_order_acq_rel))
        faultAt.store (at, std::memory_order_release);
}

void TakeRecorder::raisePeak (float peak)
{
    auto current = inputPeak.load (std::memory_order_relaxed);

    while (peak > current && ! inputPeak.compare_exchange_weak (current, peak, std::memory_order_relaxed))
    {
    }
}
