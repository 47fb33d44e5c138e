#include "LoopbackTestDevice.h"
#include "ThreadedTestDevice.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <deque>

namespace
{
    const juce::String loopbackDeviceName { "Loopback" };
    constexpr int numChannels = 2;

    class LoopbackDevice final : public ThreadedTestDevice
    {
    public:
        explicit LoopbackDevice (LoopbackBehaviour behaviour)
            : ThreadedTestDevice (loopbackDeviceName, behaviour.typeName, behaviour.sampleRate, behaviour.blockSize,
                                  behaviour.blockIntervalMs),
              delaySamples (behaviour.delaySamples),
              xrunEveryBlocks (behaviour.xrunEveryBlocks),
              gain ((float) juce::Decibels::decibelsToGain (behaviour.gainDb, -1000.0)),
              pluggedIn (behaviour.pluggedIn),
              played (behaviour.played),
              tonePhaseStep (juce::MathConstants<double>::twoPi * behaviour.inputToneHz / behaviour.sampleRate),
              tonePeak (behaviour.inputToneHz > 0.0 ? juce::Decibels::decibelsToGain (behaviour.inputToneDbfs, -1000.0) : 0.0)
        {
        }

        bool isOpen() override { return ThreadedTestDevice::isOpen() && pluggedIn->load(); }
        int getXRunCount() const noexcept override { return xrunEveryBlocks > 0 ? blocksRun.load() / xrunEveryBlocks : 0; }

        ~LoopbackDevice() override { close(); }

        juce::StringArray getOutputChannelNames() override { return { "Out 1", "Out 2" }; }
        juce::StringArray getInputChannelNames() override { return { "In 1", "In 2" }; }

        void start (juce::AudioIODeviceCallback* newCallback) override
        {
            if (isPlaying())
                return;

            // Each start begins in silence, with buffers for the channels opened.
            for (auto& line : delayLines)
                line.assign ((size_t) delaySamples, 0.0f);

            inputs.setSize (activeInputs.countNumberOfSetBits(), blockSize);
            outputs.setSize (activeOutputs.countNumberOfSetBits(), blockSize);
            ThreadedTestDevice::start (newCallback);
        }

    private:
        void runBlock (juce::AudioIODeviceCallback& callback) override
        {
            if (! pluggedIn->load())
                return;

            ++blocksRun;

            for (int channel = 0, slot = 0; channel < numChannels; ++channel)
            {
                auto& line = delayLines[channel];

                if (activeInputs[channel])
                    std::copy (line.begin(), line.begin() + blockSize, inputs.getWritePointer (slot++));

                line.erase (line.begin(), line.begin() + blockSize);
            }

            addInputTone();
            outputs.clear();
            callback.audioDeviceIOCallbackWithContext (inputs.getArrayOfReadPointers(), inputs.getNumChannels(),
                                                       outputs.getArrayOfWritePointers(), outputs.getNumChannels(),
                                                       blockSize, {});

            for (int channel = 0, slot = 0; channel < numChannels; ++channel)
            {
                auto& line = delayLines[channel];

                if (activeOutputs[channel])
                {
                    const auto* samples = outputs.getReadPointer (slot++);
                    std::transform (samples, samples + blockSize, std::back_inserter (line), [this] (float sample) { return gain * sample; });
                    played->add (channel, samples, blockSize);
                }
                else
                {
                    line.insert (line.end(), (size_t) blockSize, 0.0f);
                }
            }
        }

        void addInputTone()
        {
            if (tonePeak == 0.0)
                return;

            for (int i = 0; i < blockSize; ++i)
            {
                const auto sample = (float) (tonePeak * std::sin (tonePhase));
                tonePhase = std::fmod (tonePhase + tonePhaseStep, juce::MathConstants<double>::twoPi);

                for (int slot = 0; slot < inputs.getNumChannels(); ++slot)
                    inputs.getWritePointer (slot)[i] += sample;
            }
        }

        const int delaySamples, xrunEveryBlocks;
        const float gain;
        const std::shared_ptr<std::atomic<bool>> pluggedIn;
        const std::shared_ptr<PlayedPower> played;
        const double tonePhaseStep, tonePeak;
        double tonePhase = 0.0;
        std::atomic<int> blocksRun { 0 };
        std::deque<float> delayLines[numChannels];
        juce::AudioBuffer<float> inputs, outputs;
    };

    class LoopbackDeviceType final : public SingleDeviceType
    {
    public:
        explicit LoopbackDeviceType (LoopbackBehaviour behaviourToUse)
            : SingleDeviceType (behaviourToUse.typeName),
              behaviour (behaviourToUse)
        {
        }

        juce::StringArray getDeviceNames (bool) const override
        {
            return behaviour.pluggedIn->load() ? juce::StringArray { loopbackDeviceName } : juce::StringArray();
        }

        juce::AudioIODevice* createDevice (const juce::String& outputDeviceName, const juce::String& inputDeviceName) override
        {
            if (! behaviour.pluggedIn->load() || (outputDeviceName != loopbackDeviceName && inputDeviceName != loopbackDeviceName))
                return nullptr;

            return new LoopbackDevice (behaviour);
        }

    private:
        const LoopbackBehaviour behaviour;
    };
} // namespace

void PlayedPower::add (int channel, const float* samples, int numSamples)
{
    double sum = 0.0;

    for (int i = 0; i < numSamples; ++i)
        sum += (double) samples[i] * samples[i];

    const std::scoped_lock sl (lock);
    sumOfSquares[channel] += sum;
    counts[channel] += numSamples;
}

void PlayedPower::reset()
{
    const std::scoped_lock sl (lock);

    for (int channel = 0; channel < 2; ++channel)
    {
        sumOfSquares[channel] = 0.0;
        counts[channel] = 0;
    }
}

juce::int64 PlayedPower::numSamples (int channel) const
{
    const std::scoped_lock sl (lock);
    return counts[channel];
}

double PlayedPower::rmsDbfs (int channel) const
{
    const std::scoped_lock sl (lock);
    return 10.0 * std::log10 (sumOfSquares[channel] / (double) juce::jmax ((juce::int64) 1, counts[channel]));
}

std::unique_ptr<juce::AudioIODeviceType> makeLoopbackDeviceType (LoopbackBehaviour behaviour)
{
    return std::make_unique<LoopbackDeviceType> (behaviour);
}
