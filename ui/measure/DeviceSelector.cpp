// The sources of the framework's device selector, with the Bluetooth MIDI pairing dialogue that
// it offers where the platform has one.
#include "DeviceSelector.h"

#include <juce_audio_utils/gui/juce_BluetoothMidiDevicePairingDialogue.h>

#include <juce_audio_utils/gui/juce_AudioDeviceSelectorComponent.cpp>

#if JUCE_LINUX || JUCE_BSD
 #include <juce_audio_utils/native/juce_BluetoothMidiDevicePairingDialogue_linux.cpp>
#elif JUCE_WINDOWS
 #include <juce_audio_utils/native/juce_BluetoothMidiDevicePairingDialogue_windows.cpp>
#endif
