#include "TestAudioDevice.h"

#include <atomic>
#include <thread>

namespace
{
    const juce::String testDeviceName { "Test Output" };

    class TestDevice final : public juce::AudioIODevice
    {
    public:
        explicit TestDevice (std::shared_ptr<TestAudioOutput> outputToUse)
            : juce::AudioIODevice (testDeviceName, "Test"),
              output (std::move (outputToUse))
        {
        }

        ~TestDevice() override { close(); }

        juce::StringArray getOutputChannelNames() override { return { "Left", "Right" }; }
        juce::StringArray getInputChannelNames() override { return {}; }
        juce::Array<double> getAvailableSampleRates() override { return { output->getSampleRate() }; }
        juce::Array<int> getAvailableBufferSizes() override { return { output->getBlockSize() }; }
        int getDefaultBufferSize() override { return output->getBlockSize(); }

        juce::String open (const juce::BigInteger&, const juce::BigInteger& outputs, double, int) override
        {
            activeOutputs = outputs;
            opened = true;
            return {};
        }

        void close() override
        {
            stop();
            opened = false;
        }

        bool isOpen() override { return opened; }

        void start (juce::AudioIODeviceCallback* newCallback) override
        {
            if (thread.joinable() || newCallback == nullptr)
                return;

            callback = newCallback;
            callback->audioDeviceAboutToStart (this);
            running = true;
            thread = std::thread ([this] { run(); });
        }

        void stop() override
        {
            if (! thread.joinable())
                return;

            running = false;
            thread.join();
            callback->audioDeviceStopped();
            callback = nullptr;
        }

        bool isPlaying() override { return running; }
        juce::String getLastError() override { return {}; }
        int getCurrentBufferSizeSamples() override { return output->getBlockSize(); }
        double getCurrentSampleRate() override { return output->getSampleRate(); }
        int getCurrentBitDepth() override { return 32; }
        juce::BigInteger getActiveOutputChannels() const override { return activeOutputs; }
        juce::BigInteger getActiveInputChannels() const override { return {}; }
        int getOutputLatencyInSamples() override { return 0; }
        int getInputLatencyInSamples() override { return 0; }

    private:
        void run()
        {
            juce::AudioBuffer<float> block (2, output->getBlockSize());

            while (running)
            {
                block.clear();
                callback->audioDeviceIOCallbackWithContext (nullptr, 0, block.getArrayOfWritePointers(),
                                                            block.getNumChannels(), block.getNumSamples(), {});
                output->record (block);
                std::this_thread::sleep_for (std::chrono::milliseconds (output->getBlockIntervalMs()));
            }
        }

        const std::shared_ptr<TestAudioOutput> output;
        juce::AudioIODeviceCallback* callback = nullptr;
        juce::BigInteger activeOutputs;
        bool opened = false;
        std::atomic<bool> running { false };
        std::thread thread;
    };

    class TestDeviceType final : public juce::AudioIODeviceType
    {
    public:
        explicit TestDeviceType (std::shared_ptr<TestAudioOutput> outputToUse)
            : juce::AudioIODeviceType ("Test"),
              output (std::move (outputToUse))
        {
        }

        void scanForDevices() override {}

        juce::StringArray getDeviceNames (bool wantInputNames) const override
        {
            if (wantInputNames || output == nullptr)
                return {};

            return { testDeviceName };
        }

        int getDefaultDeviceIndex (bool) const override { return 0; }

        int getIndexOfDevice (juce::AudioIODevice* device, bool asInput) const override
        {
            return device != nullptr ? getDeviceNames (asInput).indexOf (device->getName()) : -1;
        }

        bool hasSeparateInputsAndOutputs() const override { return true; }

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
