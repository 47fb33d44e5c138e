#pragma once

#include <jack/jack.h>

#include <atomic>
#include <vector>

/** A room that a measurement can be tried on, as a client of the JACK server: its first input
    goes through a mild polynomial distortion, y = x + a2 x^2 + a3 x^3 (a loudspeaker), then
    through a known impulse response (the room), gets gain and white noise added, and leaves
    on its first output. Its second input goes straight to its second output: a loopback wire.
    Everything it does is known, so what a measurement finds can be checked against it. */
class VirtualRoom
{
public:
    struct Acoustics
    {
        std::vector<float> impulseResponse;
        double a2 = 0.0;
        double a3 = 0.0;
        double noiseRms = 0.0;
    };

    VirtualRoom (const char* clientName, Acoustics acousticsToUse, int largestBlock);
    ~VirtualRoom();

    bool isRunning() const { return client != nullptr; }

    /** Linear gain after the room, for driving the input into clipping. */
    void setGain (float newGain) { gain.store (newGain); }

    /** Linear gain of the noise, relative to acoustics.noiseRms. */
    void setNoiseGain (float newGain) { noiseGain.store (newGain); }

    const Acoustics acoustics;

private:
    static int processCallback (jack_nframes_t frames, void* room);
    static void shutdownCallback (void* room);
    void process (int frames);
    void convolve (const float* input, float* output, int frames);
    float nextNoise();

    jack_client_t* client = nullptr;
    jack_port_t* inputs[2] {};
    jack_port_t* outputs[2] {};
    std::vector<float> history; // the distorted input, the impulse response's length back
    int previousFrames = 0;
    std::vector<int> nonZeroTaps;
    std::atomic<float> gain { 1.0f };
    std::atomic<float> noiseGain { 1.0f };
    std::atomic<bool> serverGone { false };
    unsigned int noiseState = 0x12345678u;
};
