#include "SharedSweepSource.h"

SharedSweepSource::SharedSweepSource (std::shared_ptr<const SweepGenerator::Result> resultToPlay)
    : result (std::move (resultToPlay))
{
    jassert (result != nullptr);
}

//==============================================================================
void SharedSweepSource::prepareToPlay (int, double)
{
    position = 0;
}

void SharedSweepSource::releaseResources() {}

void SharedSweepSource::getNextAudioBlock (const juce::AudioSourceChannelInfo& bufferToFill)
{
    bufferToFill.clearActiveBufferRegion();

    const auto start = position.load();
    const auto samplesToCopy = (int) juce::jlimit ((juce::int64) 0,
                                                   (juce::int64) bufferToFill.numSamples,
                                                   getTotalLength() - start);

    if (samplesToCopy > 0)
        bufferToFill.buffer->copyFrom (0, bufferToFill.startSample, result->sweep, 0, (int) start, samplesToCopy);

    position = start + samplesToCopy;
}

//==============================================================================
void SharedSweepSource::setNextReadPosition (juce::int64 newPosition)
{
    position = newPosition;
}

juce::int64 SharedSweepSource::getNextReadPosition() const
{
    return position;
}

juce::int64 SharedSweepSource::getTotalLength() const
{
    return result->sweep.getNumSamples();
}

bool SharedSweepSource::isLooping() const
{
    return false;
}

void SharedSweepSource::setLooping (bool) {}
