// Times the waterfall of a 1 s impulse response at 48 kHz (a direct sound and decaying noise
// with a 0.5 s reverberation time), gated around its peak to its end, for a few choices of
// slices and window; and the gating, frequency-dependent windows, minimum phase and spectrogram
// of the same response, and the measurement window's figures of its default gate. The first run of each makes the transforms' plans, which later runs
// reuse.
#include "analysis/GateAnalysis.h"
#include "analysis/MinimumPhase.h"
#include "analysis/Spectrogram.h"
#include "analysis/Waterfall.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <random>

namespace
{
constexpr int runs = 5;
constexpr double sampleRate = 48000.0;
constexpr int length = 48000;
constexpr int peak = 480;
constexpr double reverberationSeconds = 0.5;

std::vector<float> roomResponse()
{
    std::mt19937 random (11);
    std::normal_distribution<double> gauss;
    std::vector<float> response ((size_t) length, 0.0f);

    for (int i = peak + 1; i < length; ++i)
        response[(size_t) i] = (float) (0.05 * gauss (random) * std::exp (-6.907755 * (i - peak) / sampleRate / reverberationSeconds));

    response[(size_t) peak] = 1.0f;
    return response;
}

struct Timing
{
    double firstSeconds = 0.0;
    double bestSeconds = 1.0e9;
    bool succeeded = true;
};

Timing time (const std::function<bool()>& run)
{
    Timing timing;

    for (int i = 0; i < runs; ++i)
    {
        const auto start = std::chrono::steady_clock::now();
        timing.succeeded = run() && timing.succeeded;
        const auto seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
        timing.firstSeconds = i == 0 ? seconds : timing.firstSeconds;
        timing.bestSeconds = std::min (timing.bestSeconds, seconds);
    }

    return timing;
}

void print (const char* what, const Timing& timing, const char* target)
{
    std::printf ("  %-58s best %.3f s, first %.3f s%s\n", what, timing.bestSeconds, timing.firstSeconds, target);
}
} // namespace

int main()
{
    const auto response = roomResponse();
    GatingOptions gating;
    gating.gate = { { 0.001, GateShape::hann }, { 1.0, GateShape::tukey } };
    const auto gated = gateResponse (response, 0, sampleRate, gating);

    if (! gated.gated)
    {
        std::printf ("gating failed: %s\n", gated.error.toRawUTF8());
        return 1;
    }

    std::printf ("response: %d samples at %.0f Hz, gated %.0f ms; best and first of %d runs\n", length, sampleRate,
                 gated.gated->gate.lengthSeconds() * 1000.0, runs);

    const struct
    {
        const char* name;
        int slices;
        std::optional<double> stepSeconds, windowSeconds;
    } waterfalls[] = {
        { "waterfall, 40 slices, window the whole gate", 40, {}, {} },
        { "waterfall, 200 slices every 2.5 ms, window 300 ms", 200, 0.0025, 0.3 },
        { "waterfall, 2000 slices every 0.25 ms, window 20 ms", 2000, 0.00025, 0.02 },
    };

    bool succeeded = true;

    for (const auto& w : waterfalls)
    {
        const WaterfallOptions options { w.slices, w.stepSeconds, w.windowSeconds };
        const auto timing = time ([&] { return waterfallOf (*gated.gated, options).waterfall.has_value(); });
        print (w.name, timing, " (target < 0.2 s)");
        succeeded = succeeded && timing.succeeded;
    }

    ImpulseResponseAnalysis analysis;
    analysis.sampleRate = sampleRate;
    analysis.impulseResponse = response;
    analysis.validBand = { 20.0, 20000.0 };
    const auto defaultGate = gatingOptionsFor (analysis, Gate {}, 6);

    auto frequencyDependent = gating;
    frequencyDependent.cyclesPerWindow = 10.0;

    const struct
    {
        const char* name;
        std::function<bool()> run;
    } others[] = {
        { "gating the response and its frequency response", [&] { return gateResponse (response, 0, sampleRate, gating).gated.has_value(); } },
        { "the same with windows of 10 cycles", [&] { return gateResponse (response, 0, sampleRate, frequencyDependent).gated.has_value(); } },
        { "minimum phase and excess group delay of the gated response", [&] { return minimumPhaseOf (*gated.gated).response.has_value(); } },
        { "spectrogram, 20 ms window every 2.5 ms", [&] { return spectrogramOf (response, 0, sampleRate).spectrogram.has_value(); } },
        { "the Gate tab's figures of the default gate", [&] { return analyseGate (analysis, defaultGate).analysis.has_value(); } },
    };

    for (const auto& other : others)
    {
        const auto timing = time (other.run);
        print (other.name, timing, "");
        succeeded = succeeded && timing.succeeded;
    }

    return succeeded ? 0 : 1;
}
