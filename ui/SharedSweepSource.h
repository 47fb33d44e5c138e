#pragma once

#include "synthesis/SweepGenerator.h"

#include <atomic>
#include <memory>

/** Plays the sweep of a finished generation result once, from its first sample.

    The samples are read in place from the shared result, which is never modified after the
    generator made it: starting playback costs no copy, however long the sweep, and the result
    stays alive for as long as this source holds it, even when the component has moved on to a
    newer one. The mono sweep goes to the first output channel; every other channel is silent. */
class SharedSweepSource final : public juce::PositionableAudioSource
{
public:
    explicit SharedSweepSource (std::shared_ptr<const SweepGenerator::Result> resultToPlay);

    //==============================================================================
    void prepareToPlay (int samplesPerBlockExpected, double sampleRate) override;
    void releaseResources() override;
    void getNextAudioBlock (const juce::AudioSourceChannelInfo& bufferToFill) override;

    //==============================================================================
    void setNextReadPosition (juce::int64 newPosition) override;
    juce::int64 getNextReadPosition() const override;
    juce::int64 getTotalLength() const override;
    bool isLooping() const override;
    void setLooping (bool shouldLoop) override;

private:
    //==============================================================================
    const std::shared_ptr<const SweepGenerator::Result> result;

    // Written by the audio thread while the message thread may read or reposition it.
    std::atomic<juce::int64> position { 0 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SharedSweepSource)
};
