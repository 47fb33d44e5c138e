#include "DeviceManager.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include <memory>

namespace
{
/** Keeps a device that libjack may still call for the life of the process. */
void keepForLibjack (juce::AudioIODevice* device)
{
   #if defined(__SANITIZE_ADDRESS__)
    __lsan_ignore_object (device);
   #endif
    juce::ignoreUnused (device);
}

/** The framework's JACK device, forwarded call for call, except that it is not deleted once its
    server has shut it down. */
class ServerSafeJackDevice final : public juce::AudioIODevice
{
public:
    explicit ServerSafeJackDevice (std::unique_ptr<juce::AudioIODevice> jackDevice)
        : juce::AudioIODevice (jackDevice->getName(), jackDevice->getTypeName()),
          device (std::move (jackDevice))
    {
    }

    ~ServerSafeJackDevice() override
    {
        // Open, yet not closed by us: the server closed it, and may call into it again.
        if (openedByUs && ! device->isOpen())
            keepForLibjack (device.release());
    }

    juce::AudioIODevice& wrapped() const { return *device; }

    juce::StringArray getOutputChannelNames() override { return device->getOutputChannelNames(); }
    juce::StringArray getInputChannelNames() override { return device->getInputChannelNames(); }
    std::optional<juce::BigInteger> getDefaultOutputChannels() const override { return device->getDefaultOutputChannels(); }
    std::optional<juce::BigInteger> getDefaultInputChannels() const override { return device->getDefaultInputChannels(); }
    juce::Array<double> getAvailableSampleRates() override { return device->getAvailableSampleRates(); }
    juce::Array<int> getAvailableBufferSizes() override { return device->getAvailableBufferSizes(); }
    int getDefaultBufferSize() override { return device->getDefaultBufferSize(); }

    juce::String open (const juce::BigInteger& inputChannels, const juce::BigInteger& outputChannels, double sampleRate, int bufferSize) override
    {
        auto error = device->open (inputChannels, outputChannels, sampleRate, bufferSize);
        openedByUs = error.isEmpty();
        return error;
    }

    void close() override
    {
        openedByUs = false;
        device->close();
    }

    bool isOpen() override { return device->isOpen(); }
    void start (juce::AudioIODeviceCallback* callback) override { device->start (callback); }
    void stop() override { device->stop(); }
    bool isPlaying() override { return device->isPlaying(); }
    juce::String getLastError() override { return device->getLastError(); }
    int getCurrentBufferSizeSamples() override { return device->getCurrentBufferSizeSamples(); }
    double getCurrentSampleRate() override { return device->getCurrentSampleRate(); }
    int getCurrentBitDepth() override { return device->getCurrentBitDepth(); }
    juce::BigInteger getActiveOutputChannels() const override { return device->getActiveOutputChannels(); }
    juce::BigInteger getActiveInputChannels() const override { return device->getActiveInputChannels(); }
    int getOutputLatencyInSamples() override { return device->getOutputLatencyInSamples(); }
    int getInputLatencyInSamples() override { return device->getInputLatencyInSamples(); }
    int getXRunCount() const noexcept override { return device->getXRunCount(); }

private:
    std::unique_ptr<juce::AudioIODevice> device;
    bool openedByUs = false;
};

/** The framework's JACK device type, handing out its devices wrapped. */
class ServerSafeJackType final : public juce::AudioIODeviceType,
                                 private juce::AudioIODeviceType::Listener
{
public:
    explicit ServerSafeJackType (std::unique_ptr<juce::AudioIODeviceType> jackType)
        : juce::AudioIODeviceType (jackType->getTypeName()),
          type (std::move (jackType))
    {
        type->addListener (this);
    }

    ~ServerSafeJackType() override { type->removeListener (this); }

    void scanForDevices() override { type->scanForDevices(); }
    juce::StringArray getDeviceNames (bool wantInputNames) const override { return type->getDeviceNames (wantInputNames); }
    int getDefaultDeviceIndex (bool forInput) const override { return type->getDefaultDeviceIndex (forInput); }
    bool hasSeparateInputsAndOutputs() const override { return type->hasSeparateInputsAndOutputs(); }

    int getIndexOfDevice (juce::AudioIODevice* device, bool asInput) const override
    {
        if (auto* safe = dynamic_cast<ServerSafeJackDevice*> (device))
            return type->getIndexOfDevice (&safe->wrapped(), asInput);

        return -1;
    }

    juce::AudioIODevice* createDevice (const juce::String& outputDeviceName, const juce::String& inputDeviceName) override
    {
        std::unique_ptr<juce::AudioIODevice> device (type->createDevice (outputDeviceName, inputDeviceName));
        return device != nullptr ? new ServerSafeJackDevice (std::move (device)) : nullptr;
    }

private:
    void audioDeviceListChanged() override { callDeviceChangeListeners(); }

    std::unique_ptr<juce::AudioIODeviceType> type;
};
} // namespace

void MeasurementDeviceManager::createAudioDeviceTypes (juce::OwnedArray<juce::AudioIODeviceType>& types)
{
    juce::AudioDeviceManager::createAudioDeviceTypes (types);

    for (int i = 0; i < types.size(); ++i)
    {
        if (types[i]->getTypeName() == "JACK")
        {
            std::unique_ptr<juce::AudioIODeviceType> jack (types.removeAndReturn (i));
            types.insert (i, new ServerSafeJackType (std::move (jack)));
        }
    }
}
