// Times the generation of the largest sweep the settings panel allows (60 s sweep, 10 s
// pre-silence, 30 s post-silence at 192000 Hz) against the bare per-sample work it cannot
// avoid: one double sin + exp per active sample, split over the same cores.
#include "synthesis/ParallelSlices.h"
#include "synthesis/SweepGenerator.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

namespace
{
template <typename Fn>
double bestSecondsOf (int runs, Fn&& fn)
{
    double best = 1.0e9;
    for (int run = 0; run < runs; ++run)
    {
        const auto start = std::chrono::steady_clock::now();
        fn();
        best = std::min (best, std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count());
    }
    return best;
}
} // namespace

int main()
{
    SweepParameters p;
    p.sweepTimeSeconds = 60.0;
    p.preSilenceSeconds = 10.0;
    p.postSilenceSeconds = 30.0;
    p.sampleRate = 192000.0;
    p.endFrequencyHz = 20000.0;

    const int active = SweepGenerator::toSamples (p.sampleRate, p.sweepTimeSeconds);
    const double L = p.sweepTimeSeconds / std::log (p.endFrequencyHz / p.startFrequencyHz);
    const double K = (p.startFrequencyHz * 6.283185307179586) * L;
    std::vector<float> bare ((size_t) active);

    const double bareSeconds = bestSecondsOf (3, [&]
    {
        forEachSliceInParallel (active, [&] (int begin, int end)
        {
            for (int i = begin; i < end; ++i)
                bare[(size_t) i] = (float) std::sin ((std::exp (((double) i / p.sampleRate) / L) - 1.0) * K);
        });
    });

    int total = 0;
    const double generateSeconds = bestSecondsOf (3, [&] { total = SweepGenerator::generate (p).sweep.getNumSamples(); });

    std::printf ("samples: %d total, %d active, %u cores\n", total, active, std::thread::hardware_concurrency());
    std::printf ("bare sin+exp loop:  %.3f s\n", bareSeconds);
    std::printf ("generate:           %.3f s\n", generateSeconds);
    std::printf ("ratio:              %.2f (target <= 1.30)\n", generateSeconds / bareSeconds);
    return 0;
}
