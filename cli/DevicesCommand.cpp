#include "cli/Command.h"

#include "cli/AudioLibraries.h"
#include "measurement/DeviceManager.h"
#include "measurement/DeviceSetup.h"

namespace
{
template <typename Number>
juce::var arrayOf (const juce::Array<Number>& values)
{
    juce::Array<juce::var> array;

    for (auto value : values)
        array.add (value);

    return array;
}

juce::var deviceJson (const DeviceDescription& device)
{
    auto object = std::make_unique<juce::DynamicObject>();
    object->setProperty ("name", device.name);
    object->setProperty ("channels", juce::var (device.channels));
    object->setProperty ("sampleRates", arrayOf (device.sampleRates));
    object->setProperty ("bufferSizes", arrayOf (device.bufferSizes));
    return object.release();
}

juce::var devicesJson (const std::vector<DeviceDescription>& devices)
{
    juce::Array<juce::var> array;

    for (const auto& device : devices)
        array.add (deviceJson (device));

    return array;
}

/** Only JACK has a server that may not be running. */
bool lacksServer (const DeviceTypeDescription& type, bool jackServerRunning)
{
    return type.name == "JACK" && ! jackServerRunning;
}

juce::var typesJson (const std::vector<DeviceTypeDescription>& types, bool jackServerRunning)
{
    juce::Array<juce::var> array;

    for (const auto& type : types)
    {
        auto object = std::make_unique<juce::DynamicObject>();
        object->setProperty ("name", type.name);

        if (type.name == "JACK")
            object->setProperty ("serverRunning", jackServerRunning);

        object->setProperty ("outputs", devicesJson (type.outputs));
        object->setProperty ("inputs", devicesJson (type.inputs));
        array.add (object.release());
    }

    auto result = std::make_unique<juce::DynamicObject>();
    result->setProperty ("deviceTypes", array);
    return result.release();
}

juce::String ratesText (const juce::Array<double>& rates)
{
    juce::StringArray texts;

    for (auto rate : rates)
        texts.add (numberText (rate));

    return texts.isEmpty() ? juce::String ("no sample rate") : texts.joinIntoString (", ") + " Hz";
}

void printDevices (const Console& console, const juce::String& direction, const std::vector<DeviceDescription>& devices)
{
    for (const auto& device : devices)
    {
        console.print ("  " + direction + " '" + device.name + "': " + ratesText (device.sampleRates));

        for (int i = 0; i < device.channels.size(); ++i)
            console.print ("    " + juce::String (i + 1) + ": " + device.channels[i]);
    }
}

void runDevices (const ParsedArguments& arguments, const Console& console)
{
    if (! arguments.operands().isEmpty())
        throw UsageError ("unexpected operand '" + arguments.operands()[0] + "'");

    silenceAudioLibraries();
    const auto jackServerRunning = isJackServerRunning();

    // Device types report changes through the message thread.
    const juce::ScopedJuceInitialiser_GUI juceInitialiser;
    MeasurementDeviceManager manager;
    const auto types = describeDevices (manager);

    if (console.wantsJson())
    {
        console.printJson (typesJson (types, jackServerRunning));
        return;
    }

    for (const auto& type : types)
    {
        if (lacksServer (type, jackServerRunning))
        {
            console.print (type.name + ": no server running");
            continue;
        }

        console.print (type.name + (type.outputs.empty() && type.inputs.empty() ? ": no devices" : ":"));
        printDevices (console, "output", type.outputs);
        printDevices (console, "input", type.inputs);
    }
}
} // namespace

Command devicesCommand()
{
    return { "devices",
             "the list of devices",
             "List the audio devices to measure with",
             {},
             { "Lists every audio device type (ALSA, JACK), its output and input devices, their channels counted "
               "from 1 as measure's --output-channel and --input-channel count them, and the sample rates they "
               "offer. A device is only asked, not opened. A device type whose server is not running (JACK) "
               "says so in one line." },
             {},
             { "arvenstrom-cli devices",
               "List the devices with their channels and sample rates.",
               "arvenstrom-cli devices --json",
               "The same as one JSON object, for scripts." },
             runDevices };
}
