#include "LevelCheck.h"
#include "TakeRecorder.h"

void LevelCheck::setChannels (int outputChannel, int inputChannel)
{
    chosenOutput.store (outputChannel);
    chosenInput.store (inputChannel);
}

void LevelCheck::setTestSignalLevel (double rmsDbfs)
{
    testSignalGain.store (juce::Decibels::decibelsToGain ((float) rmsDbfs));
}

void LevelCheck::audioDeviceAboutToStart (juce::AudioIODevice* device)
{
    inputSlots = slotsOf (device->getActiveInputChannels(), device->getInputChannelNames().size());
    outputSlots = slotsOf (device->getActiveOutputChannels(), device->getOutputChannelNames().size());
    running.store (true);
}

void LevelCheck::audioDeviceStopped()
{
    running.store (false);
}

std::vector<int> LevelCheck::slotsOf (const juce::BigInteger& activeChannels, int numChannels)
{
    std::vector<int> slots;

    for (int channel = 0; channel < numChannels; ++channel)
        slots.push_back (slotAmongActive (activeChannels, channel).value_or (-1));

    return slots;
}

int LevelCheck::slotOf (const std::vector<int>& slots, int channel)
{
    return juce::isPositiveAndBelow (channel, (int) slots.size()) ? slots[(size_t) channel] : -1;
}

void LevelCheck::audioDeviceIOCallbackWithContext (const float* const* inputChannelData,
                                                   int numInputChannels,
                                                   float* const* outputChannelData,
                                                   int numOutputChannels,
                                                   int numSamples,
                                                   const juce::AudioIODeviceCallbackContext&)
{
    for (int slot = 0; slot < numOutputChannels; ++slot)
        if (outputChannelData[slot] != nullptr)
            juce::FloatVectorOperations::clear (outputChannelData[slot], numSamples);

    if (const auto slot = slotOf (inputSlots, chosenInput.load()); slot >= 0 && slot < numInputChannels && inputChannelData[slot] != nullptr)
        meter (inputChannelData[slot], numSamples);

    if (const auto slot = slotOf (outputSlots, chosenOutput.load()); testSignalOn.load() && slot >= 0 && slot < numOutputChannels && outputChannelData[slot] != nullptr)
        play (outputChannelData[slot], numSamples);
}

void LevelCheck::meter (const float* samples, int numSamples)
{
    const auto range = juce::FloatVectorOperations::findMinAndMax (samples, numSamples);
    const auto peak = juce::jmax (-range.getStart(), range.getEnd());
    auto current = inputPeak.load (std::memory_order_relaxed);

    while (peak > current && ! inputPeak.compare_exchange_weak (current, peak, std::memory_order_relaxed))
    {
    }
}

/** Held within full scale: the loudest levels offered leave pink noise's rare peaks above it. */
void LevelCheck::play (float* samples, int numSamples)
{
    const auto gain = testSignalGain.load();

    for (int i = 0; i < numSamples; ++i)
        samples[i] = juce::jlimit (-1.0f, 1.0f, gain * noise.next());
}
