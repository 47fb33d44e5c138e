// Times the room acoustics of a 10 s impulse response at 48 kHz (decaying noise with a 2 s
// reverberation time over a noise floor 70 dB down), in octaves and in one-third octaves, and
// reports the peak memory each adds to the response itself.
#include "analysis/RoomAcoustics.h"
#include "tests/benchmarks/PeakMemory.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <random>
#include <thread>

namespace
{
constexpr int runs = 3;
constexpr double sampleRate = 48000.0;
constexpr double lengthSeconds = 10.0;
constexpr double reverberationSeconds = 2.0;
constexpr double noiseDb = -70.0;

std::vector<float> decayingNoise()
{
    std::mt19937 random (7);
    std::normal_distribution<double> gauss;
    std::vector<float> response ((size_t) (lengthSeconds * sampleRate));

    for (size_t i = 0; i < response.size(); ++i)
    {
        const auto decay = std::exp (-6.907755 * (double) i / sampleRate / reverberationSeconds);
        response[i] = (float) (0.25 * (gauss (random) * decay + std::pow (10.0, noiseDb / 20.0) * gauss (random)));
    }

    return response;
}

struct Timing
{
    double bestSeconds = 1.0e9;
    double peakAddedBytes = 0.0;
    bool analysed = true;
};

Timing time (const std::vector<float>& response, BandSet bands)
{
    Timing timing;

    for (int run = 0; run < runs; ++run)
    {
        resetPeakResidentBytes();
        const auto peakBeforeBytes = peakResidentBytes();
        const auto start = std::chrono::steady_clock::now();
        const auto result = analyseRoom (response, sampleRate, bands);
        timing.bestSeconds = std::min (timing.bestSeconds, std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count());
        timing.peakAddedBytes = std::max (timing.peakAddedBytes, peakResidentBytes() - peakBeforeBytes);
        timing.analysed = timing.analysed && result.acoustics.has_value();
    }

    return timing;
}
} // namespace

int main()
{
    const auto response = decayingNoise();
    std::printf ("response: %.0f s at %.0f Hz, best of %d runs, on %u threads\n", lengthSeconds, sampleRate, runs,
                 std::thread::hardware_concurrency());
    bool analysed = true;

    for (const auto bands : { BandSet::octave, BandSet::thirdOctave })
    {
        const auto timing = time (response, bands);
        analysed = analysed && timing.analysed;
        std::printf ("  %-7s %2d bands: %.3f s (target < 1 s), peak memory added %.1f MB\n", toString (bands).toRawUTF8(),
                     (int) bandsOf (bands).size(), timing.bestSeconds, timing.peakAddedBytes / (1024.0 * 1024.0));
    }

    return analysed ? 0 : 1;
}
