#include "cli/AudioLibraries.h"

#include <alsa/asoundlib.h>
#include <jack/jack.h>

#include <dlfcn.h>

namespace
{
void ignoreAlsaMessage (const char*, int, const char*, int, const char*, ...) {}
void ignoreJackMessage (const char*) {}

/** JUCE loads JACK's library at run time, when it is installed; the same library is opened
    here, so that settings made through it hold for JUCE's calls too. */
void* jackLibrary()
{
    static void* const library = []
    {
        auto* handle = dlopen ("libjack.so.0", RTLD_LAZY);
        return handle != nullptr ? handle : dlopen ("libjack.so", RTLD_LAZY);
    }();

    return library;
}

template <typename Function>
Function* jackFunction (const char* name)
{
    auto* library = jackLibrary();
    return library != nullptr ? reinterpret_cast<Function*> (dlsym (library, name)) : nullptr;
}
} // namespace

void silenceAudioLibraries()
{
    snd_lib_error_set_handler (ignoreAlsaMessage);

    if (auto* setErrorFunction = jackFunction<decltype (jack_set_error_function)> ("jack_set_error_function"))
        setErrorFunction (ignoreJackMessage);

    if (auto* setInfoFunction = jackFunction<decltype (jack_set_info_function)> ("jack_set_info_function"))
        setInfoFunction (ignoreJackMessage);
}

bool isJackServerRunning()
{
    auto* openClient = jackFunction<decltype (jack_client_open)> ("jack_client_open");
    auto* closeClient = jackFunction<decltype (jack_client_close)> ("jack_client_close");

    if (openClient == nullptr || closeClient == nullptr)
        return false;

    jack_status_t status {};
    auto* client = openClient ("arvenstrom-cli", JackNoStartServer, &status);

    if (client == nullptr)
        return false;

    closeClient (client);
    return true;
}
