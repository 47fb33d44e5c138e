#include "DeviceSetup.h"

namespace
{
juce::BigInteger channelBits (const std::vector<int>& channels, std::optional<int> loopbackChannel)
{
    juce::BigInteger bits;

    for (auto channel : channels)
        bits.setBit (channel);

    if (loopbackChannel)
        bits.setBit (*loopbackChannel);

    return bits;
}

juce::String defaultDeviceOf (const juce::AudioIODeviceType& type, bool forInput)
{
    return type.getDeviceNames (forInput)[std::max (0, type.getDefaultDeviceIndex (forInput))];
}

/** The error for the first channel that the device does not have; empty when it has them all. */
juce::String checkChannelsExist (juce::AudioIODevice& device, const juce::BigInteger& outputs, const juce::BigInteger& inputs)
{
    const auto outputCount = device.getOutputChannelNames().size();
    const auto inputCount = device.getInputChannelNames().size();

    if (outputs.getHighestBit() >= outputCount)
        return device.getName() + " has " + juce::String (outputCount) + " output channels; output "
             + juce::String (outputs.getHighestBit() + 1) + " does not exist.";

    if (inputs.getHighestBit() >= inputCount)
        return device.getName() + " has " + juce::String (inputCount) + " input channels; input "
             + juce::String (inputs.getHighestBit() + 1) + " does not exist.";

    return {};
}

bool hasActive (juce::AudioIODevice& device, const juce::BigInteger& outputs, const juce::BigInteger& inputs)
{
    return (device.getActiveOutputChannels() & outputs) == outputs
        && (device.getActiveInputChannels() & inputs) == inputs;
}

/** The error for a device the type does not have, naming those it has; empty when it has it
    (or when none was asked for: the type's default is used then). */
juce::String checkDeviceExists (juce::AudioIODeviceType& type, const juce::String& name, bool forInput)
{
    const auto names = type.getDeviceNames (forInput);

    if (name.isEmpty() || names.contains (name))
        return {};

    return type.getTypeName() + " has no " + (forInput ? "input" : "output") + " device called '" + name
         + "'; it has " + names.joinIntoString (", ") + ".";
}

juce::AudioIODeviceType* findType (juce::AudioDeviceManager& manager, const juce::String& name)
{
    const auto& types = manager.getAvailableDeviceTypes();

    for (auto* type : types)
        if (name.isEmpty() || type->getTypeName().equalsIgnoreCase (name))
            return type;

    return nullptr;
}
} // namespace

juce::String startOpeningForMeasurement (juce::AudioDeviceManager& manager,
                                         const DeviceChoice& choice,
                                         const MeasurementSettings& settings,
                                         double sampleRate)
{
    auto* type = findType (manager, choice.typeName);

    if (type == nullptr)
    {
        juce::StringArray names;

        for (auto* known : manager.getAvailableDeviceTypes())
            names.add (known->getTypeName());

        return "There is no audio device type called " + choice.typeName + "; there are " + names.joinIntoString (", ") + ".";
    }

    type->scanForDevices();

    if (type->getDeviceNames (false).isEmpty() || type->getDeviceNames (true).isEmpty())
        return type->getTypeName() + " offers no output or no input device here.";

    for (const auto forInput : { false, true })
        if (const auto error = checkDeviceExists (*type, forInput ? choice.inputDevice : choice.outputDevice, forInput); error.isNotEmpty())
            return error;

    manager.setCurrentAudioDeviceType (type->getTypeName(), true);

    juce::AudioDeviceManager::AudioDeviceSetup setup;
    setup.outputDeviceName = choice.outputDevice.isNotEmpty() ? choice.outputDevice : defaultDeviceOf (*type, false);
    setup.inputDeviceName = choice.inputDevice.isNotEmpty() ? choice.inputDevice : defaultDeviceOf (*type, true);
    setup.sampleRate = sampleRate;
    setup.bufferSize = choice.bufferSize;
    setup.outputChannels = channelBits (settings.outputChannels, settings.loopbackChannel);
    setup.inputChannels = channelBits (settings.inputChannels, settings.loopbackChannel);
    setup.useDefaultOutputChannels = false;
    setup.useDefaultInputChannels = false;

    if (const auto error = manager.setAudioDeviceSetup (setup, true); error.isNotEmpty())
        return error;

    auto* device = manager.getCurrentAudioDevice();

    if (device == nullptr)
        return "The " + type->getTypeName() + " devices " + setup.outputDeviceName + " and " + setup.inputDeviceName + " could not be opened.";

    if (const auto error = checkChannelsExist (*device, setup.outputChannels, setup.inputChannels); error.isNotEmpty())
        return error;

    return checkSampleRate (*device, sampleRate);
}

bool measurementChannelsConnected (juce::AudioDeviceManager& manager, const MeasurementSettings& settings)
{
    auto* device = manager.getCurrentAudioDevice();

    return device != nullptr
        && hasActive (*device,
                      channelBits (settings.outputChannels, settings.loopbackChannel),
                      channelBits (settings.inputChannels, settings.loopbackChannel));
}

juce::String channelsNotConnectedError (juce::AudioDeviceManager& manager)
{
    auto* device = manager.getCurrentAudioDevice();
    return (device != nullptr ? device->getName() : juce::String ("The device")) + " did not connect all of the chosen channels.";
}

namespace
{
/** Sets channel in channels when a device with numChannels has it; whether that was news. */
bool includeChannel (juce::BigInteger& channels, int channel, int numChannels)
{
    if (! juce::isPositiveAndBelow (channel, numChannels) || channels[channel])
        return false;

    channels.setBit (channel);
    return true;
}
} // namespace

/** Goes by the channels asked for rather than those the device reports active: JACK reports
    only the connected ones, which no reopening changes. */
juce::String includeChannels (juce::AudioDeviceManager& manager, int outputChannel, int inputChannel)
{
    auto* device = manager.getCurrentAudioDevice();

    if (device == nullptr || ! device->isOpen())
        return {};

    auto setup = manager.getAudioDeviceSetup();
    const auto newOutput = includeChannel (setup.outputChannels, outputChannel, device->getOutputChannelNames().size());
    const auto newInput = includeChannel (setup.inputChannels, inputChannel, device->getInputChannelNames().size());

    if (! newOutput && ! newInput)
        return {};

    setup.useDefaultOutputChannels = false;
    setup.useDefaultInputChannels = false;
    return manager.setAudioDeviceSetup (setup, true);
}

juce::String openForMeasurement (juce::AudioDeviceManager& manager,
                                 const DeviceChoice& choice,
                                 const MeasurementSettings& settings,
                                 double sampleRate)
{
    if (const auto error = startOpeningForMeasurement (manager, choice, settings, sampleRate); error.isNotEmpty())
        return error;

    // JUCE's JACK device hears of new connections through the message thread: when that is the
    // thread waiting here, it keeps delivering messages meanwhile.
    auto* messages = juce::MessageManager::getInstanceWithoutCreating();
    const auto onMessageThread = messages != nullptr && messages->isThisTheMessageThread();

    for (int waited = 0; ! measurementChannelsConnected (manager, settings); waited += connectionPollMilliseconds)
    {
        if (waited >= longestConnectionMilliseconds)
            return channelsNotConnectedError (manager);

        if (onMessageThread)
            messages->runDispatchLoopUntil (connectionPollMilliseconds);
        else
            juce::Thread::sleep (connectionPollMilliseconds);
    }

    return {};
}

//==============================================================================
namespace
{
DeviceDescription describe (juce::AudioIODeviceType& type, const juce::String& name, bool isInput)
{
    DeviceDescription description { name, {}, {}, {} };
    const std::unique_ptr<juce::AudioIODevice> device (isInput ? type.createDevice ({}, name) : type.createDevice (name, {}));

    if (device != nullptr)
    {
        description.channels = isInput ? device->getInputChannelNames() : device->getOutputChannelNames();
        description.sampleRates = device->getAvailableSampleRates();
        description.bufferSizes = device->getAvailableBufferSizes();
    }

    return description;
}

std::vector<DeviceDescription> describeAll (juce::AudioIODeviceType& type, bool isInput)
{
    std::vector<DeviceDescription> descriptions;

    for (const auto& name : type.getDeviceNames (isInput))
        descriptions.push_back (describe (type, name, isInput));

    return descriptions;
}
} // namespace

std::vector<DeviceTypeDescription> describeDevices (juce::AudioDeviceManager& manager)
{
    std::vector<DeviceTypeDescription> types;

    for (auto* type : manager.getAvailableDeviceTypes())
    {
        type->scanForDevices();
        types.push_back ({ type->getTypeName(), describeAll (*type, false), describeAll (*type, true) });
    }

    return types;
}
