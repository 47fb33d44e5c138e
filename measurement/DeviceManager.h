#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

/** The framework's device manager with its JACK device type made safe against a server that
    goes away. When the server shuts down, libjack calls a client's shutdown handlers, and may
    call them again later from its own thread; the framework's JACK device forgets its client
    on the first call without unregistering those handlers, so deleting the device leaves libjack
    a dangling pointer. Here such a device is kept alive for the rest of the process instead:
    a few hundred bytes, once per server lost. */
class MeasurementDeviceManager : public juce::AudioDeviceManager
{
protected:
    void createAudioDeviceTypes (juce::OwnedArray<juce::AudioIODeviceType>& types) override;
};
