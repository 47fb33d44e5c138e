/*
 * Carries the measurement setup, the gate and the window's state to and from a settings file. Each
 * recall function reads the keys that its remember function writes, so the two must change
 * together. A null settings pointer is allowed throughout: recalling then gives the defaults and
 * remembering does nothing. Optional values are stored as a number outside their valid range,
 * which recalling turns back into no value.
 */
#include "SetupMemory.h"

namespace
{
    // Keys in the settings file.
    const juce::String deviceStateKey = "measureDeviceState";
    const juce::String outputChannelKey = "measureOutputChannel";
    const juce::String inputChannelKey = "measureInputChannel";
    const juce::String loopbackChannelKey = "measureLoopbackChannel"; // -1: none
    const juce::String takesKey = "measureTakes";
    const juce::String smoothingKey = "measureSmoothingFraction";
    const juce::String windowStateKey = "measureWindow";
    const juce::String gateKey = "measureGate";            // as gateFromString reads it
    const juce::String gateCyclesKey = "measureGateCycles"; // 0: no frequency-dependent window

    // Written a moment after the last change rather than at every click.
    constexpr int writeDelayMs = 500;
} // namespace

juce::PropertiesFile::Options userSettingsOptions()
{
    juce::PropertiesFile::Options options;
    // Name, folder and suffix together decide where the file lies. After a change to one of them,
    // settings already saved are no longer found.
    options.applicationName = "Arvenstrom";
   #if JUCE_LINUX || JUCE_BSD
    // The framework counts a Linux folder from the home folder itself; settings belong in .config.
    options.folderName = ".config/Arvenstrom";
   #else
    options.folderName = "Arvenstrom";
   #endif
    options.filenameSuffix = ".settings";
    options.osxLibrarySubFolder = "Application Support";
    options.millisecondsBeforeSaving = writeDelayMs;
    return options;
}

RememberedSetup recallMeasureSetup (juce::PropertiesFile* settings)
{
    RememberedSetup remembered;

    if (settings == nullptr)
        return remembered;

    auto& setup = remembered.settings;
    // Stays null when nothing has been stored under the key.
    remembered.deviceState = settings->getXmlValue (deviceStateKey);
    // One channel is restored for each direction, so the lists are never empty; a stored -3
    // becomes channel 0.
    setup.outputChannels = { juce::jmax (0, settings->getIntValue (outputChannelKey, 0)) };
    setup.inputChannels = { juce::jmax (0, settings->getIntValue (inputChannelKey, 0)) };

    // A missing key reads as -1, the same as a stored choice of no loopback. Channel 0 is a valid
    // loopback, hence the test for >= 0.
    if (const auto loopback = settings->getIntValue (loopbackChannelKey, -1); loopback >= 0)
        setup.loopbackChannel = loopback;

    // A file edited by hand cannot bring in what the controls would refuse.
    setup.takes = juce::jlimit (1, MeasurementSettings::maximumTakes, settings->getIntValue (takesKey, setup.takes));
    setup.analysis.smoothingFraction = settings->getIntValue (smoothingKey, setup.analysis.smoothingFraction);
    return remembered;
}

void rememberMeasureSetup (juce::PropertiesFile* settings, const juce::AudioDeviceManager& devices, const MeasurementSettings& setup)
{
    if (settings == nullptr)
        return;

    // There is no state to store while no device has been chosen explicitly; an earlier stored one
    // then stays.
    if (const auto state = devices.createStateXml())
        settings->setValue (deviceStateKey, state.get());

    // Only the first channel of each list is kept, and front() needs both lists to hold at least
    // one.
    settings->setValue (outputChannelKey, setup.outputChannels.front());
    settings->setValue (inputChannelKey, setup.inputChannels.front());
    settings->setValue (loopbackChannelKey, setup.loopbackChannel.value_or (-1));
    settings->setValue (takesKey, setup.takes);
    settings->setValue (smoothingKey, setup.analysis.smoothingFraction);
}

GateSetup recallGateSetup (juce::PropertiesFile* settings)
{
    GateSetup remembered;

    if (settings == nullptr)
        return remembered;

    // A gate edited by hand into one that cannot be applied gives way to the default.
    if (const auto gate = gateFromString (settings->getValue (gateKey)).gate;
        gate.has_value() && gate->left.lengthSeconds >= 0.0 && gate->right.lengthSeconds > 0.0)
        remembered.gate = *gate;

    // A missing key reads as 0 and, like any stored value below 1, leaves the cycles as GateSetup
    // sets them; 1 itself is accepted.
    if (const auto cycles = settings->getDoubleValue (gateCyclesKey); cycles >= 1.0)
        remembered.cyclesPerWindow = cycles;

    return remembered;
}

void rememberGateSetup (juce::PropertiesFile* settings, const GateSetup& setup)
{
    if (settings == nullptr)
        return;

    // The text must be one that gateFromString() reads back, or the next recall falls back to the
    // default gate.
    settings->setValue (gateKey, toString (setup.gate));
    // No window is written as 0, which lies below the 1 that recallGateSetup() asks for; 6 cycles
    // come back as 6.
    settings->setValue (gateCyclesKey, setup.cyclesPerWindow.value_or (0.0));
}

juce::String recallMeasureWindowState (juce::PropertiesFile* settings)
{
    // Null settings and a key never written both give an empty string, so the caller has one case
    // to handle.
    return settings != nullptr ? settings->getValue (windowStateKey) : juce::String();
}

void rememberMeasureWindowState (juce::PropertiesFile* settings, const juce::String& state)
{
    if (settings != nullptr)
        settings->setValue (windowStateKey, state);
}
