#include "analysis/MinimumPhase.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
constexpr double phaseRate = 48000.0;
constexpr double twoPi = 6.283185307179586;

/** The one-pole low-pass y[n] = (1 - a) x[n] + a y[n - 1], its pole inside the unit circle and
    its zero at the origin: a minimum-phase system. */
struct OnePoleLowPass
{
    double a = std::exp (-twoPi * 1000.0 / phaseRate); // corner near 1 kHz

    std::vector<double> impulseResponse (int length, int delay) const
    {
        std::vector<double> h ((size_t) length, 0.0);

        for (int n = delay, k = 0; n < length; ++n, ++k)
            h[(size_t) n] = (1.0 - a) * std::pow (a, k);

        return h;
    }

    double phaseAt (double frequencyHz) const
    {
        const auto w = twoPi * frequencyHz / phaseRate;
        return -std::atan2 (a * std::sin (w), 1.0 - a * std::cos (w));
    }
};

/** The first-order all-pass (z^-1 - a) / (1 - a z^-1): a flat magnitude, so its minimum phase is
    none and all its group delay, (1 - a^2) / (1 - 2 a cos w + a^2) samples, is excess. */
struct FirstOrderAllPass
{
    double a = 0.6;

    std::vector<double> impulseResponse (int length) const
    {
        std::vector<double> h ((size_t) length, 0.0);
        h[0] = -a;

        for (int n = 1; n < length; ++n)
            h[(size_t) n] = (1.0 - a * a) * std::pow (a, n - 1);

        return h;
    }

    double groupDelaySeconds (double frequencyHz) const
    {
        const auto w = twoPi * frequencyHz / phaseRate;
        return (1.0 - a * a) / (1.0 - 2.0 * a * std::cos (w) + a * a) / phaseRate;
    }
};

MinimumPhaseResponse minimumPhaseOrFail (const MinimumPhaseOrError& result)
{
    EXPECT_TRUE (result.response.has_value()) << result.error;
    return result.response.value_or (MinimumPhaseResponse {});
}

TEST (MinimumPhase, OfAMinimumPhaseSystemIsItsPhase)
{
    const OnePoleLowPass lowPass;
    const auto response = minimumPhaseOrFail (minimumPhaseOf (lowPass.impulseResponse (4800, 0), 0, phaseRate, { 20.0, 20000.0 }));

    ASSERT_EQ (response.frequenciesHz.size(), 479u);

    for (size_t i = 0; i < response.frequenciesHz.size(); ++i)
    {
        const auto f = response.frequenciesHz[i];
        ASSERT_NEAR (response.minimumPhaseRadians[i], lowPass.phaseAt (f), 1.0e-6) << f << " Hz";
        ASSERT_NEAR (response.excessGroupDelaySeconds[i], 0.0, 1.0e-8) << f << " Hz";
    }
}

class DelayedLowPass : public ::testing::TestWithParam<int>
{
};

TEST_P (DelayedLowPass, HasTheDelayAsItsExcessGroupDelay)
{
    // Gated as a measurement would be: time zero 10 ms into the response, the gate around the
    // delayed system's peak.
    constexpr int timeZero = 480;
    const auto delay = GetParam();
    const OnePoleLowPass lowPass;
    const auto h = lowPass.impulseResponse (9600, timeZero + delay);

    GatingOptions options;
    options.gate.right.lengthSeconds = 0.05;
    const auto gated = gateResponse ({ h.begin(), h.end() }, timeZero, phaseRate, options);
    ASSERT_TRUE (gated.gated.has_value()) << gated.error;

    const auto response = minimumPhaseOrFail (minimumPhaseOf (*gated.gated));

    ASSERT_EQ (response.frequenciesHz, gated.gated->response.frequenciesHz);

    for (size_t i = 0; i < response.frequenciesHz.size(); ++i)
    {
        const auto f = response.frequenciesHz[i];
        ASSERT_NEAR (response.excessGroupDelaySeconds[i], delay / phaseRate, 1.0e-7) << f << " Hz";
        ASSERT_NEAR (response.minimumPhaseRadians[i], lowPass.phaseAt (f), 1.0e-5) << f << " Hz";
    }
}

INSTANTIATE_TEST_SUITE_P (Delays, DelayedLowPass, ::testing::Values (0, 72, 960));

TEST (MinimumPhase, LeavesAnAllPassAllItsGroupDelayAsExcess)
{
    const FirstOrderAllPass allPass;
    const auto response = minimumPhaseOrFail (minimumPhaseOf (allPass.impulseResponse (2000), 0, phaseRate, { 20.0, 20000.0 }));

    for (size_t i = 0; i < response.frequenciesHz.size(); ++i)
    {
        const auto f = response.frequenciesHz[i];
        ASSERT_NEAR (response.minimumPhaseRadians[i], 0.0, 1.0e-6) << f << " Hz";
        ASSERT_NEAR (response.excessGroupDelaySeconds[i], allPass.groupDelaySeconds (f), 1.0e-7) << f << " Hz";
    }
}

TEST (MinimumPhase, RefusesWhatHasNoMagnitudeToTakeTheLogOf)
{
    const std::vector<double> impulse { 1.0, 0.0, 0.0, 0.0 };

    const struct
    {
        const char* name;
        std::vector<double> samples;
        double sampleRate;
        FrequencyBand band;
    } cases[] = {
        { "empty", {}, phaseRate, { 20.0, 20000.0 } },
        { "silent", std::vector<double> (100, 0.0), phaseRate, { 20.0, 20000.0 } },
        { "NaN", { 1.0, std::numeric_limits<double>::quiet_NaN() }, phaseRate, { 20.0, 20000.0 } },
        { "no sample rate", impulse, 0.0, { 20.0, 20000.0 } },
        { "no band", impulse, phaseRate, { 0.0, 0.0 } },
        { "a band above Nyquist", impulse, phaseRate, { 30000.0, 40000.0 } },
    };

    for (const auto& c : cases)
    {
        const auto result = minimumPhaseOf (c.samples, 0, c.sampleRate, c.band);
        EXPECT_FALSE (result.response.has_value()) << c.name;
        EXPECT_TRUE (result.error.isNotEmpty()) << c.name;
    }
}
} // namespace
