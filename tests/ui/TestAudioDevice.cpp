#include "TestAudioDevice.h"
#include "ThreadedTestDevice.h"

namespace
{
    const juce::String testDeviceName { "Test Output" };

    class TestDevice final : public ThreadedTestDevice
    {
    public:
        explicit TestDevice (std::shared_ptr<TestAudioOutput> outputToUse)
            : ThreadedTestDevice (testDeviceName, "Test", outputToUse->getSampleRate(), outputToUse->getBlockSize(),
                                  outputToUse->getBlockIntervalMs()),
              output (std::move (outputToUse))
        {
        }

        ~TestDevice() override { close(); }

        juce::StringArray getOutputChannelNames() override { return { "Left", "Right" }; }
        juce::StringArray getInputChannelNames() override { return {}; }

    private:
        void runBlock (juce::AudioIODeviceCallback& callback) override
        {
            block.clear();
            callback.audioDeviceIOCallbackWithContext (nullptr, 0, block.getArrayOfWritePointers(),
                                                       block.getNumChannels(), block.getNumSamples(), {});
            output->record (block);
        }

        const std::shared_ptr<TestAudioOutput> output;
        juce::AudioBuffer<float> block { 2, blockSize };
    };

    class TestDeviceType final : public SingleDeviceType
    {
    public:
        explicit TestDeviceType (std::shared_ptr<TestAudioOutput> outputToUse)
            : SingleDeviceType ("Test"),
              output (std::move (outputToUse))
        {
        }

        juce::StringArray getDeviceNames (bool wantInputNames) const override
        {
            if (wantInputNames || output == nullptr)
                return {};

            return { testDeviceName };
        }

        juce::AudioIODevice* createDevice (const juce::String& outputDeviceName, const juce::String&) override
        {
            if (output == nullptr || outputDeviceName != testDeviceName)
                return nullptr;

            return new TestDevice (output);
        }

    private:
        const std::shared_ptr<TestAudioOutput> output;
    };
} // namespace

//==============================================================================
TestAudioOutput::TestAudioOutput (double sampleRateToUse, int blockIntervalMsToUse)
    : sampleRate (sampleRateToUse),
      blockIntervalMs (blockIntervalMsToUse)
{
}

void TestAudioOutput::record (const juce::AudioBuffer<float>& block)
{
    const std::scoped_lock sl (lock);

    for (int channel = 0; channel < 2; ++channel)
    {
        const auto* samples = block.getReadPointer (channel);
        channels[channel].insert (channels[channel].end(), samples, samples + block.getNumSamples());
    }
}

std::vector<float> TestAudioOutput::getChannel (int channel) const
{
    const std::scoped_lock sl (lock);
    return channels[channel];
}

size_t TestAudioOutput::getNumSamplesRecorded() const
{
    const std::scoped_lock sl (lock);
    return channels[0].size();
}

std::unique_ptr<juce::AudioIODeviceType> makeTestDeviceType (std::shared_ptr<TestAudioOutput> output)
{
    return std::make_unique<TestDeviceType> (std::move (output));
}
