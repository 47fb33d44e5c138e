#include "analysis/Spectrogram.h"
#include "analysis/Waterfall.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
constexpr double decayRate = 48000.0;
constexpr double decayPi = 3.14159265358979323846;
const double dbPerNeper = 20.0 / std::log (10.0);

/** A single resonance struck at time zero: e^(-pi f0 t / Q) sin (2 pi f0 t), whose level falls
    by 20 log10 (e) pi f0 / Q dB every second. */
std::vector<float> resonance (double frequencyHz, double q, int length)
{
    std::vector<float> h ((size_t) length);

    for (int n = 0; n < length; ++n)
    {
        const auto t = n / decayRate;
        h[(size_t) n] = (float) (std::exp (-decayPi * frequencyHz * t / q) * std::sin (2.0 * decayPi * frequencyHz * t));
    }

    return h;
}

std::vector<float> impulseAt (int length, int at)
{
    std::vector<float> h ((size_t) length, 0.0f);
    h[(size_t) at] = 1.0f;
    return h;
}

GatedResponse gatedFor (const std::vector<float>& h, Gate gate)
{
    GatingOptions options;
    options.gate = gate;
    auto result = gateResponse (h, 0, decayRate, options);
    EXPECT_TRUE (result.gated.has_value()) << result.error;
    return std::move (*result.gated);
}

size_t nearestIndex (const std::vector<double>& frequencies, double f)
{
    size_t best = 0;

    for (size_t i = 0; i < frequencies.size(); ++i)
        if (std::abs (std::log (frequencies[i] / f)) < std::abs (std::log (frequencies[best] / f)))
            best = i;

    return best;
}

struct Resonance
{
    double frequencyHz;
    double q;
};

void PrintTo (const Resonance& r, std::ostream* os) { *os << r.frequencyHz << " Hz, Q " << r.q; }

class ResonanceWaterfall : public ::testing::TestWithParam<Resonance>
{
};

TEST_P (ResonanceWaterfall, DecaysAtTheRateOfItsQ)
{
    const auto [f0, q] = GetParam();
    const auto gated = gatedFor (resonance (f0, q, 24000), { { 0.0, GateShape::rectangular }, { 0.2, GateShape::rectangular } });

    WaterfallOptions options;
    options.numSlices = 20;
    options.stepSeconds = 0.002;
    options.windowSeconds = 0.02;
    const auto result = waterfallOf (gated, options);
    ASSERT_TRUE (result.waterfall.has_value()) << result.error;

    const auto& waterfall = *result.waterfall;
    ASSERT_EQ (waterfall.levelsDb.size(), 20u);
    EXPECT_NEAR (waterfall.windowSeconds, 0.02, 1.0e-12);
    EXPECT_NEAR (waterfall.lowestValidFrequencyHz, 50.0, 1.0e-9);

    // Every slice holds the same stretch of the resonance, only later and so weaker: from one
    // slice to the next its level falls at the decay rate.
    const auto at = nearestIndex (waterfall.frequenciesHz, f0);
    const auto expectedDbPerSecond = -dbPerNeper * decayPi * f0 / q;

    for (size_t slice = 1; slice < waterfall.levelsDb.size(); ++slice)
    {
        const auto fallDb = waterfall.levelsDb[slice][at] - waterfall.levelsDb[slice - 1][at];
        const auto seconds = waterfall.sliceTimesSeconds[slice] - waterfall.sliceTimesSeconds[slice - 1];
        ASSERT_NEAR (fallDb / seconds, expectedDbPerSecond, 0.001 * std::abs (expectedDbPerSecond)) << "slice " << slice;
    }
}

INSTANTIATE_TEST_SUITE_P (Resonances, ResonanceWaterfall, ::testing::Values (Resonance { 250.0, 5.0 }, Resonance { 1000.0, 20.0 }, Resonance { 4000.0, 40.0 }));

TEST (Waterfall, OfAnImpulseIsFlatAtFirstAndSilentOnceThePeakHasPassed)
{
    // The gate opens 1 ms before the impulse; the window rises over its first 0.5 ms.
    const auto gated = gatedFor (impulseAt (4800, 1000), { { 0.001, GateShape::rectangular }, { 0.004, GateShape::rectangular } });
    WaterfallOptions options;
    options.numSlices = 10;
    options.stepSeconds = 0.0004;
    const auto result = waterfallOf (gated, options);
    ASSERT_TRUE (result.waterfall.has_value()) << result.error;

    const auto& waterfall = *result.waterfall;
    EXPECT_NEAR (waterfall.windowSeconds, 0.005, 1.0e-12);

    for (size_t slice = 0; slice < waterfall.levelsDb.size(); ++slice)
    {
        for (const auto level : waterfall.levelsDb[slice])
        {
            if (waterfall.sliceTimesSeconds[slice] <= 0.0005)
            {
                ASSERT_NEAR (level, 0.0, 1.0e-4) << "slice " << slice;
            }
            else if (waterfall.sliceTimesSeconds[slice] > 0.001)
            {
                ASSERT_LT (level, -300.0) << "slice " << slice;
            }
        }
    }
}

TEST (Waterfall, RefusesSlicesItCannotTake)
{
    const auto gated = gatedFor (impulseAt (4800, 1000), {});
    const auto options = [] (int slices, std::optional<double> step, std::optional<double> window)
    {
        WaterfallOptions o;
        o.numSlices = slices;
        o.stepSeconds = step;
        o.windowSeconds = window;
        return o;
    };

    const struct
    {
        const char* name;
        WaterfallOptions options;
        const char* named;
    } cases[] = {
        { "no slices", options (0, {}, {}), "1 to 2000" },
        { "too many slices", options (5000, {}, {}), "1 to 2000" },
        { "a step under a sample", options (10, 0.00001, {}), "one sample" },
        { "a step of NaN", options (10, std::numeric_limits<double>::quiet_NaN(), {}), "one sample" },
        { "slices past the gate", options (40, 0.001, {}), "past the end" },
        { "a window longer than the gate", options (10, {}, 0.1), "gate's length" },
        { "a window of one sample", options (10, {}, 0.00002), "two samples" },
    };

    for (const auto& c : cases)
    {
        const auto result = waterfallOf (gated, c.options);
        EXPECT_FALSE (result.waterfall.has_value()) << c.name;
        EXPECT_TRUE (result.error.contains (c.named)) << c.name << ": " << result.error;
    }
}

TEST (Spectrogram, ReadsAUnitImpulseAtAFramesCentreAs0Db)
{
    const auto result = spectrogramOf (impulseAt (48000, 0), 0, decayRate, {});
    ASSERT_TRUE (result.spectrogram.has_value()) << result.error;

    const auto& spectrogram = *result.spectrogram;
    EXPECT_EQ (spectrogram.frameTimesSeconds.front(), 0.0);
    EXPECT_NEAR (spectrogram.stepSeconds, 0.0025, 1.0e-12);
    EXPECT_NEAR (spectrogram.binWidthHz, decayRate / 2048.0, 1.0e-12);

    for (int k = 0; k < spectrogram.numBins; ++k)
        ASSERT_NEAR (spectrogram.levelDb (0, k), 0.0, 1.0e-3) << "bin " << k;
}

TEST (Spectrogram, FollowsASineThatChangesItsFrequency)
{
    // A sine at bin 64 of the 2048-point transform for half a second, then one at bin 256, each
    // at the level a Hann window of w samples gives it: 20 log10 (amplitude w / 4).
    constexpr int length = 48000, window = 960;
    const auto binHz = decayRate / 2048.0;
    std::vector<float> h ((size_t) length);

    for (int n = 0; n < length; ++n)
        h[(size_t) n] = (float) (0.5 * std::sin (2.0 * decayPi * (n < length / 2 ? 64 : 256) * binHz * n / decayRate));

    const auto result = spectrogramOf (h, 0, decayRate, { window / decayRate, {} });
    ASSERT_TRUE (result.spectrogram.has_value()) << result.error;
    const auto& spectrogram = *result.spectrogram;

    for (int frame = 0; frame < spectrogram.numFrames(); ++frame)
    {
        const auto t = spectrogram.frameTimesSeconds[(size_t) frame];

        if (std::abs (t - 0.5) < 0.02 || t < 0.01 || t > 0.99)
            continue;

        int loudest = 0;

        for (int k = 1; k < spectrogram.numBins; ++k)
            if (spectrogram.levelDb (frame, k) > spectrogram.levelDb (frame, loudest))
                loudest = k;

        ASSERT_EQ (loudest, t < 0.5 ? 64 : 256) << t << " s";
        ASSERT_NEAR (spectrogram.levelDb (frame, loudest), 20.0 * std::log10 (0.5 * window / 4.0), 0.01) << t << " s";
    }
}

TEST (Spectrogram, RefusesWhatItCannotShow)
{
    const auto impulse = impulseAt (4800, 0);
    auto withInfinity = impulse;
    withInfinity[10] = std::numeric_limits<float>::infinity();

    const struct
    {
        const char* name;
        std::vector<float> response;
        SpectrogramOptions options;
        const char* named;
    } cases[] = {
        { "empty", {}, {}, "no samples" },
        { "infinite", withInfinity, {}, "infinite" },
        { "a window of two samples", impulse, { 2.0 / decayRate, {} }, "from 4 samples" },
        { "a window longer than the response", impulse, { 0.2, {} }, "length" },
        { "a step under a sample", impulse, { 0.02, 0.00001 }, "one sample" },
        { "too many frames", impulseAt (480000, 0), { 0.02, 0.0001 }, "at least 1.001 ms" },
    };

    for (const auto& c : cases)
    {
        const auto result = spectrogramOf (c.response, 0, decayRate, c.options);
        EXPECT_FALSE (result.spectrogram.has_value()) << c.name;
        EXPECT_TRUE (result.error.contains (c.named)) << c.name << ": " << result.error;
    }
}
} // namespace
