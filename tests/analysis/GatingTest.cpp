#include "analysis/Gating.h"
#include "analysis/Measurements.h"
#include "tests/analysis/TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>

namespace
{
constexpr double gatingRate = 48000.0;
constexpr int gatingTimeZero = 480;        // 10 ms of response before time zero
constexpr int directDelay = 96;            // the direct sound arrives 2 ms after time zero
constexpr int reflectionDelay = 240;       // and its reflection 5 ms after that
constexpr double reflectionGain = 0.5;

/** The direct sound: a peaking equaliser, a stand-in for a loudspeaker's response. */
const testSignals::PeakingBiquad directPath (1000.0, 6.0, 1.0, gatingRate);

std::vector<double> unitImpulse (size_t length, size_t at)
{
    std::vector<double> x (length, 0.0);
    x[at] = 1.0;
    return x;
}

std::vector<float> toFloats (const std::vector<double>& x)
{
    return { x.begin(), x.end() };
}

/** The direct sound and, 5 ms later, its reflection at half the level: the impulse response of
    a loudspeaker measured in a room. */
std::vector<float> roomWithReflection()
{
    const auto direct = directPath.process (unitImpulse (24000, (size_t) (gatingTimeZero + directDelay)));
    return toFloats (testSignals::sum (direct, testSignals::delayed (direct, reflectionDelay, reflectionGain)));
}

std::complex<double> directPathAt (double frequencyHz)
{
    const auto z = std::polar (1.0, -2.0 * testSignals::pi * frequencyHz / gatingRate);
    const auto& b = directPath.b;
    const auto& a = directPath.a;
    return (b[0] + b[1] * z + b[2] * z * z) / (1.0 + a[1] * z + a[2] * z * z);
}

double wrapped (double radians)
{
    return std::remainder (radians, 2.0 * testSignals::pi);
}

GatedResponse gated (const std::vector<float>& h, const GatingOptions& options)
{
    const auto result = gateResponse (h, gatingTimeZero, gatingRate, options);
    EXPECT_TRUE (result.error.isEmpty()) << result.error;
    return *result.gated;
}

class ReflectionGatedAt4Ms : public ::testing::TestWithParam<GateShape>
{
};

TEST_P (ReflectionGatedAt4Ms, LeavesTheDirectSoundsMagnitudeAndPhaseAbove250Hz)
{
    GatingOptions options;
    options.gate.right = { 0.004, GetParam() };
    const auto result = gated (roomWithReflection(), options);

    EXPECT_NEAR (result.lowestValidFrequencyHz, 1.0 / 0.0045, 1.0e-9);
    EXPECT_EQ (result.peakIndex, gatingTimeZero + directDelay);
    EXPECT_NEAR (result.startSeconds, 0.0015, 1.0e-12);
    EXPECT_NEAR (result.peakSeconds, 0.002, 1.0e-12);
    EXPECT_NEAR (result.endSeconds, 0.006, 1.0e-12);
    EXPECT_TRUE (result.notes.isEmpty());

    const auto& response = result.response;
    ASSERT_FALSE (response.frequenciesHz.empty());
    auto largestError = 0.0;

    for (size_t i = 0; i < response.frequenciesHz.size(); ++i)
    {
        const auto f = response.frequenciesHz[i];

        if (f < 250.0)
            continue;

        const auto expected = directPathAt (f) * std::polar (1.0, -2.0 * testSignals::pi * f * directDelay / gatingRate);
        largestError = std::max (largestError, std::abs (response.magnitudeDb[i] - 20.0 * std::log10 (std::abs (expected))));
        ASSERT_NEAR (wrapped (response.phaseRadians[i] - std::arg (expected)), 0.0, 0.06) << f << " Hz";
    }

    EXPECT_LT (largestError, 0.5);
}

INSTANTIATE_TEST_SUITE_P (RightSides, ReflectionGatedAt4Ms, ::testing::Values (GateShape::rectangular, GateShape::hann, GateShape::tukey));

TEST (GateResponse, WithoutTheGateTheReflectionCombsTheResponse)
{
    GatingOptions options;
    options.gate.right.lengthSeconds = 0.2;
    const auto response = gated (roomWithReflection(), options).response;
    auto largestError = 0.0;

    for (size_t i = 0; i < response.frequenciesHz.size(); ++i)
        if (response.frequenciesHz[i] >= 250.0)
            largestError = std::max (largestError, std::abs (response.magnitudeDb[i] - directPath.magnitudeDb (response.frequenciesHz[i])));

    // 1 - 0.5 at the notches of the comb: 6 dB down.
    EXPECT_GT (largestError, 5.0);
}

TEST (GateResponse, FrequencyDependentWindowsHoldTheReflectionOnlyAtLowFrequencies)
{
    // Ten cycles last under 4 ms above 2.5 kHz, where the reflection stays out, and over 50 ms
    // below 200 Hz, where the window lets it in whole but for its own taper.
    constexpr double cycles = 10.0;
    GatingOptions options;
    options.gate.right = { 0.1, GateShape::rectangular };
    options.cyclesPerWindow = cycles;
    const auto result = gated (roomWithReflection(), options);
    const auto& response = result.response;

    EXPECT_NEAR (result.lowestValidFrequencyHz, 1.0 / 0.1005, 1.0e-9);

    for (size_t i = 0; i < response.frequenciesHz.size(); ++i)
    {
        const auto f = response.frequenciesHz[i];
        const auto direct = directPathAt (f);
        const auto withReflection = direct * (1.0 + reflectionGain * std::polar (1.0, -2.0 * testSignals::pi * f * reflectionDelay / gatingRate));

        if (f >= cycles / 0.004)
        {
            const auto arriving = direct * std::polar (1.0, -2.0 * testSignals::pi * f * directDelay / gatingRate);
            ASSERT_NEAR (response.magnitudeDb[i], 20.0 * std::log10 (std::abs (direct)), 0.5) << f << " Hz";
            ASSERT_NEAR (wrapped (response.phaseRadians[i] - std::arg (arriving)), 0.0, 0.06) << f << " Hz";
        }
        else if (f <= cycles / 0.05)
        {
            ASSERT_NEAR (response.magnitudeDb[i], 20.0 * std::log10 (std::abs (withReflection)), 0.5) << f << " Hz";
        }
    }
}

TEST (GateResponse, ASideThatReachesPastAnEndIsShortenedAndSaysSo)
{
    std::vector<float> h (1000, 0.0f);
    h[20] = 1.0f;
    GatingOptions options;
    options.gate = { { 0.001, GateShape::hann }, { 0.1, GateShape::tukey } };

    const auto result = gateResponse (h, 0, gatingRate, options);

    ASSERT_TRUE (result.gated.has_value()) << result.error;
    EXPECT_EQ (result.gated->firstIndex, 0);
    EXPECT_EQ (result.gated->samples.size(), 1000u);
    EXPECT_NEAR (result.gated->gate.left.lengthSeconds, 20 / gatingRate, 1.0e-15);
    EXPECT_NEAR (result.gated->gate.right.lengthSeconds, 980 / gatingRate, 1.0e-15);
    EXPECT_NEAR (result.gated->lowestValidFrequencyHz, 48.0, 1.0e-9);
    EXPECT_EQ (result.gated->notes.size(), 2);
    EXPECT_EQ (result.gated->samples[20], 1.0) << "the peak keeps its weight";
}

TEST (GateResponse, RefusesWhatItCannotGate)
{
    const auto impulse = toFloats (unitImpulse (1000, 100));
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    auto withNan = impulse;
    withNan[500] = nan;

    const auto options = [] (auto change)
    {
        GatingOptions o;
        change (o);
        return o;
    };

    const struct
    {
        const char* name;
        std::vector<float> response;
        double sampleRate;
        GatingOptions options;
    } cases[] = {
        { "empty", {}, gatingRate, {} },
        { "silent", std::vector<float> (1000, 0.0f), gatingRate, {} },
        { "NaN", withNan, gatingRate, {} },
        { "no sample rate", impulse, 0.0, {} },
        { "right side under a sample", impulse, gatingRate, options ([] (GatingOptions& o) { o.gate.right.lengthSeconds = 0.00001; }) },
        { "negative left side", impulse, gatingRate, options ([] (GatingOptions& o) { o.gate.left.lengthSeconds = -0.001; }) },
        { "infinite right side", impulse, gatingRate, options ([] (GatingOptions& o) { o.gate.right.lengthSeconds = std::numeric_limits<double>::infinity(); }) },
        { "half a cycle", impulse, gatingRate, options ([] (GatingOptions& o) { o.cyclesPerWindow = 0.5; }) },
        { "band above Nyquist", impulse, gatingRate, options ([] (GatingOptions& o) { o.band = { 30000.0, 40000.0 }; }) },
    };

    for (const auto& c : cases)
    {
        const auto result = gateResponse (c.response, 0, c.sampleRate, c.options);
        EXPECT_FALSE (result.gated.has_value()) << c.name;
        EXPECT_TRUE (result.error.isNotEmpty()) << c.name;
    }
}

TEST (GateFromString, ReadsLengthsWithTheirUnitsAndOptionalShapes)
{
    const struct
    {
        const char* text;
        Gate expected;
    } cases[] = {
        { "0.5ms,5ms", { { 0.0005, GateShape::hann }, { 0.005, GateShape::tukey } } },
        { " 1 ms : rectangular , 0.01s:HANN ", { { 0.001, GateShape::rectangular }, { 0.01, GateShape::hann } } },
        { "0ms,2ms:tukey", { { 0.0, GateShape::hann }, { 0.002, GateShape::tukey } } },
    };

    for (const auto& c : cases)
    {
        const auto result = gateFromString (c.text);
        ASSERT_TRUE (result.gate.has_value()) << c.text << ": " << result.error;
        EXPECT_DOUBLE_EQ (result.gate->left.lengthSeconds, c.expected.left.lengthSeconds) << c.text;
        EXPECT_DOUBLE_EQ (result.gate->right.lengthSeconds, c.expected.right.lengthSeconds) << c.text;
        EXPECT_EQ (result.gate->left.shape, c.expected.left.shape) << c.text;
        EXPECT_EQ (result.gate->right.shape, c.expected.right.shape) << c.text;

        const auto again = gateFromString (toString (*result.gate));
        ASSERT_TRUE (again.gate.has_value()) << toString (*result.gate);
        EXPECT_DOUBLE_EQ (again.gate->right.lengthSeconds, c.expected.right.lengthSeconds) << toString (*result.gate);
        EXPECT_EQ (again.gate->left.shape, c.expected.left.shape);
    }
}

TEST (GateFromString, NamesWhatIsWrong)
{
    const struct
    {
        const char* text;
        const char* named;
    } cases[] = {
        { "5ms", "LEFT,RIGHT" },
        { "1ms,2ms,3ms", "LEFT,RIGHT" },
        { "0.5,5ms", "unit" },
        { "0.5ms,abcms", "\"abcms\"" },
        { "nanms,5ms", "\"nanms\"" },
        { "1e999ms,5ms", "\"1e999ms\"" },
        { "0.5ms,5ms:triangle", "\"triangle\"" },
        { "-1ms,5ms", "zero or more" },
        { "1ms,0ms", "longer than zero" },
    };

    for (const auto& c : cases)
    {
        const auto result = gateFromString (c.text);
        EXPECT_FALSE (result.gate.has_value()) << c.text;
        EXPECT_TRUE (result.error.contains (c.named)) << c.text << ": " << result.error;
    }
}

TEST (ReadableFigures, RoundToTheirDecimalsWithoutTrailingZeros)
{
    const std::pair<juce::String, juce::String> cases[] = {
        { millisecondsText (0.0005), "0.5 ms" },
        { millisecondsText (0.005), "5 ms" },
        { millisecondsText (1.0 / 48000.0), "0.021 ms" },
        { millisecondsText (1.0 / 48000.0, 6), "0.020833 ms" },
        { millisecondsText (-0.0000001), "0 ms" },
        { hertzText (1.0 / 0.0045), "222.2 Hz" },
        { hertzText (50.0), "50 Hz" },
        { hertzText (1250.0), "1.25 kHz" },
        { hertzText (20000.0), "20 kHz" },
    };

    for (const auto& [text, expected] : cases)
        EXPECT_EQ (text, expected);
}
} // namespace
