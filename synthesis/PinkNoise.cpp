#include "PinkNoise.h"

#include <cmath>

namespace
{
    // Paul Kellet's refined pink filter: each low-pass's pole and the share of white noise it takes
    // in, then the white noise's own share, now and one sample late.
    constexpr std::array<double, 6> poles { 0.99886, 0.99332, 0.96900, 0.86650, 0.55000, -0.7616 };
    constexpr std::array<double, 6> inputShares { 0.0555179, 0.0750759, 0.1538520, 0.3104856, 0.5329522, -0.0168980 };
    constexpr double directShare = 0.5362;
    constexpr double delayedShare = 0.115926;

    constexpr double uniformWhiteVariance = 1.0 / 3.0; // of samples uniform in [-1, 1)

    /** The sum of the squared impulse response of the filter, in closed form: its power gain
        for white noise. The low-passes' responses are geometric series, so each pair sums to
        g_i g_j / (1 - p_i p_j); the direct shares add at samples 0 and 1. */
    double pinkFilterPowerGain()
    {
        double sum = directShare * directShare + delayedShare * delayedShare;

        for (size_t i = 0; i < poles.size(); ++i)
        {
            sum += 2.0 * directShare * inputShares[i] + 2.0 * delayedShare * inputShares[i] * poles[i];

            for (size_t j = 0; j < poles.size(); ++j)
                sum += inputShares[i] * inputShares[j] / (1.0 - poles[i] * poles[j]);
        }

        return sum;
    }

    const double unitRmsScale = 1.0 / std::sqrt (uniformWhiteVariance * pinkFilterPowerGain());
} // namespace

PinkNoise::PinkNoise (juce::int64 seed)
    : random (seed)
{
}

float PinkNoise::next()
{
    const auto white = 2.0 * random.nextDouble() - 1.0;
    double pink = directShare * white + delayedShare * previousWhite;

    for (size_t i = 0; i < poles.size(); ++i)
    {
        lowPasses[i] = poles[i] * lowPasses[i] + inputShares[i] * white;
        pink += lowPasses[i];
    }

    previousWhite = white;
    return (float) (pink * unitRmsScale);
}
