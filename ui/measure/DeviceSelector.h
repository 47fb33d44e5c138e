#pragma once

// The framework's audio device selector, from its audio_utils module, without the rest of that
// module: audio_utils builds on the plug-in hosting of audio_processors, the largest module of
// the framework, of which the selector uses nothing. DeviceSelector.cpp compiles the selector's
// own sources.
#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <juce_audio_utils/gui/juce_AudioDeviceSelectorComponent.h>
