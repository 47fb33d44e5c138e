#include "VirtualRoom.h"

#include <algorithm>
#include <cmath>
#include <cstring>

VirtualRoom::VirtualRoom (const char* clientName, Acoustics acousticsToUse, int largestBlock)
    : acoustics (std::move (acousticsToUse)),
      history (acoustics.impulseResponse.size() + (size_t) largestBlock, 0.0f)
{
    // The room's delay is a run of zero taps: only the others cost time.
    for (size_t k = 0; k < acoustics.impulseResponse.size(); ++k)
        if (acoustics.impulseResponse[k] != 0.0f)
            nonZeroTaps.push_back ((int) k);

    client = jack_client_open (clientName, JackNoStartServer, nullptr);

    if (client == nullptr)
        return;

    const char* inputNames[] { "in_1", "in_2" };
    const char* outputNames[] { "out_1", "out_2" };

    for (int i = 0; i < 2; ++i)
    {
        inputs[i] = jack_port_register (client, inputNames[i], JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
        outputs[i] = jack_port_register (client, outputNames[i], JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
    }

    jack_set_process_callback (client, processCallback, this);
    jack_on_shutdown (client, shutdownCallback, this);

    if (jack_activate (client) != 0)
    {
        jack_client_close (client);
        client = nullptr;
    }
}

namespace
{
/** Clients whose server went away: closing one reads what libjack may already have torn down,
    so they stay open, and reachable, for the rest of the process. */
std::vector<jack_client_t*> abandonedClients;
} // namespace

VirtualRoom::~VirtualRoom()
{
    if (client == nullptr)
        return;

    if (serverGone)
        abandonedClients.push_back (client);
    else
        jack_client_close (client);
}

void VirtualRoom::shutdownCallback (void* room)
{
    static_cast<VirtualRoom*> (room)->serverGone = true;
}

int VirtualRoom::processCallback (jack_nframes_t frames, void* room)
{
    static_cast<VirtualRoom*> (room)->process ((int) frames);
    return 0;
}

void VirtualRoom::process (int frames)
{
    const auto* speakerFeed = static_cast<const float*> (jack_port_get_buffer (inputs[0], (jack_nframes_t) frames));
    const auto* wireIn = static_cast<const float*> (jack_port_get_buffer (inputs[1], (jack_nframes_t) frames));
    auto* microphone = static_cast<float*> (jack_port_get_buffer (outputs[0], (jack_nframes_t) frames));
    auto* wireOut = static_cast<float*> (jack_port_get_buffer (outputs[1], (jack_nframes_t) frames));

    std::memcpy (wireOut, wireIn, sizeof (float) * (size_t) frames);
    convolve (speakerFeed, microphone, frames);

    const auto g = gain.load();
    const auto noise = noiseGain.load();

    for (int i = 0; i < frames; ++i)
        microphone[i] = g * microphone[i] + noise * nextNoise();
}

void VirtualRoom::convolve (const float* input, float* output, int frames)
{
    const auto taps = (int) acoustics.impulseResponse.size();

    // history holds taps - 1 samples of the past, then this block.
    std::memmove (history.data(), history.data() + previousFrames, sizeof (float) * (size_t) (taps - 1));
    previousFrames = frames;
    auto* block = history.data() + taps - 1;

    for (int i = 0; i < frames; ++i)
    {
        const auto x = (double) input[i];
        block[i] = (float) (x + acoustics.a2 * x * x + acoustics.a3 * x * x * x);
    }

    std::fill (output, output + frames, 0.0f);

    for (auto k : nonZeroTaps)
    {
        const auto h = acoustics.impulseResponse[(size_t) k];

        for (int i = 0; i < frames; ++i)
            output[i] += h * block[i - k];
    }
}

float VirtualRoom::nextNoise()
{
    // xorshift32: uniform in [-1, 1), scaled to the RMS (that of a uniform variable is 1 / sqrt 3).
    noiseState ^= noiseState << 13;
    noiseState ^= noiseState >> 17;
    noiseState ^= noiseState << 5;
    const auto uniform = (double) noiseState / 2147483648.0 - 1.0;
    return (float) (uniform * std::sqrt (3.0) * acoustics.noiseRms);
}

// ThreadSanitizer takes these suppressions from the program besides those of its file. JACK
// runs the clients of a cycle one after the other, ordered through futexes in shared memory
// that ThreadSanitizer does not see, so with the room inside the test's own process the port
// buffers passing between it and the device look raced. Only the room's frames are named.
extern "C" const char* __tsan_default_suppressions()
{
    return "race:VirtualRoom::process\n"
           "race:VirtualRoom::convolve\n";
}
