#include "analysis/Measurements.h"
#include "analysis/ResponseAverage.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
constexpr int averagedLength = 4096;

/** A pulse of the given gain at index at: a flat magnitude of that gain. */
ResponseToAverage pulse (float gain, int at, int timeZeroIndex)
{
    ResponseToAverage response { std::vector<float> (averagedLength, 0.0f), timeZeroIndex };
    response.samples[(size_t) at] = gain;
    return response;
}

/** A decaying resonance starting at index start: a response with a phase of its own. */
ResponseToAverage ringing (float gain, int start)
{
    ResponseToAverage response { std::vector<float> (averagedLength, 0.0f), start };

    for (int n = start; n < averagedLength; ++n)
        response.samples[(size_t) n] = gain * (float) (std::exp (-(n - start) / 200.0) * std::cos (0.05 * (n - start)));

    return response;
}

ResponseToAverage inverted (ResponseToAverage response)
{
    for (auto& sample : response.samples)
        sample = -sample;

    return response;
}

AveragedResponseOrError averageOf (const std::vector<ResponseToAverage>& responses, ResponseAveraging averaging)
{
    RunningResponseAverage average (averaging);

    for (const auto& response : responses)
        average.add (response);

    EXPECT_EQ (average.numResponses(), (int) responses.size());
    return average.result();
}

AveragedResponse averaged (const std::vector<ResponseToAverage>& responses, ResponseAveraging averaging)
{
    auto result = averageOf (responses, averaging);
    EXPECT_TRUE (result.response.has_value()) << result.error;
    return result.response.value_or (AveragedResponse {});
}

struct FlatPair
{
    ResponseAveraging averaging;
    float a, b;
    int aAt, bAt; // where each pulse lies: alignment and timing must not matter
    double expectedGain;
};

class FlatResponseAverageTest : public ::testing::TestWithParam<FlatPair>
{
};

TEST_P (FlatResponseAverageTest, MatchesTheClosedForm)
{
    const auto& pair = GetParam();
    const auto average = averaged ({ pulse (pair.a, pair.aAt, 10), pulse (pair.b, pair.bAt, 10) }, pair.averaging);
    ASSERT_FALSE (average.samples.empty());

    // Both averages of flat responses are flat: a single pulse of the averaged gain.
    const auto peak = std::max_element (average.samples.begin(), average.samples.end(), [] (double x, double y) { return std::abs (x) < std::abs (y); });
    EXPECT_NEAR (*peak, pair.expectedGain, 1e-6 * pair.expectedGain);

    auto rest = average.samples;
    *(rest.begin() + std::distance (average.samples.begin(), peak)) = 0.0;
    EXPECT_LT (largestMagnitude (rest), 1e-6 * pair.expectedGain);
}

INSTANTIATE_TEST_SUITE_P (
    Gains, FlatResponseAverageTest,
    ::testing::Values (
        // power: sqrt ((a^2 + b^2) / 2), wherever the pulses lie
        FlatPair { ResponseAveraging::power, 1.0f, 0.5f, 100, 100, std::sqrt ((1.0 + 0.25) / 2.0) },
        FlatPair { ResponseAveraging::power, 2.0f, 0.25f, 30, 700, std::sqrt ((4.0 + 0.0625) / 2.0) },
        // vector, in phase once aligned: (a + b) / 2
        FlatPair { ResponseAveraging::vector, 1.0f, 0.5f, 100, 100, 0.75 },
        FlatPair { ResponseAveraging::vector, 2.0f, 0.25f, 30, 700, 1.125 }));

TEST (ResponseAverage, PowerKeepsTheMagnitudeOfOneResponseAndStartsItAtTimeZero)
{
    const auto response = ringing (0.5f, 300);
    const auto average = averaged ({ response, response }, ResponseAveraging::power);

    EXPECT_EQ (average.timeZeroIndex, 0);
    EXPECT_EQ (average.samples.size(), response.samples.size());

    // A decaying resonance is minimum-phase: the minimum-phase response is the response itself,
    // moved to the start.
    for (int n = 0; n + 300 < averagedLength; n += 37)
        EXPECT_NEAR (average.samples[(size_t) n], response.samples[(size_t) (n + 300)], 1e-3) << n;
}

TEST (ResponseAverage, AResponseAndItsInversionCancelInTheVectorAverageOnly)
{
    const auto response = ringing (1.0f, 50);
    const auto vector = averaged ({ response, inverted (response) }, ResponseAveraging::vector);
    const auto power = averaged ({ response, inverted (response) }, ResponseAveraging::power);

    EXPECT_LT (largestMagnitude (vector.samples), 1e-9);
    EXPECT_NEAR (largestMagnitude (power.samples), 1.0, 1e-3);
}

TEST (ResponseAverage, VectorAlignsThePeaksAndKeepsTheMeanTimeZero)
{
    // One response 200 samples later than the other, with time zero 10 samples before its peak
    // in the one and 30 in the other.
    const auto average = averaged ({ pulse (1.0f, 100, 90), pulse (1.0f, 300, 270) }, ResponseAveraging::vector);

    EXPECT_EQ (average.samples.size(), (size_t) averagedLength + 200);
    EXPECT_DOUBLE_EQ (average.samples[300], 1.0);
    EXPECT_EQ (average.timeZeroIndex, 300 - 20);
}

/** A decaying resonance of the given length, starting at index start. */
ResponseToAverage ringingOfLength (float gain, int start, int length)
{
    auto response = ringing (gain, start);
    response.samples.resize ((size_t) length, 0.0f);

    for (int n = averagedLength; n < length; ++n)
        response.samples[(size_t) n] = gain * (float) (std::exp (-(n - start) / 200.0) * std::cos (0.05 * (n - start)));

    return response;
}

class RunningAverageTest : public ::testing::TestWithParam<ResponseAveraging>
{
};

TEST_P (RunningAverageTest, EqualsTheAverageOfAllAtOnceWhateverTheOrder)
{
    // Longest and latest first, the running sums are laid out once, as for all the responses
    // at once; shortest first, a power sum moves to ever longer transforms and a vector sum
    // along to ever later peaks, and must come to the same.
    const std::vector<ResponseToAverage> longestFirst { ringingOfLength (-0.7f, 800, 6000), ringingOfLength (1.0f, 50, 4096),
                                                        ringingOfLength (0.5f, 300, 1000) };
    const std::vector<ResponseToAverage> shortestFirst (longestFirst.rbegin(), longestFirst.rend());

    const auto allAtOnce = averaged (longestFirst, GetParam());
    const auto oneByOne = averaged (shortestFirst, GetParam());

    ASSERT_EQ (oneByOne.samples.size(), allAtOnce.samples.size());
    EXPECT_EQ (oneByOne.timeZeroIndex, allAtOnce.timeZeroIndex);
    const auto peak = largestMagnitude (allAtOnce.samples);
    EXPECT_GT (peak, 0.1);

    for (size_t n = 0; n < allAtOnce.samples.size(); ++n)
        ASSERT_NEAR (oneByOne.samples[n], allAtOnce.samples[n], 1e-9 * peak) << n;
}

INSTANTIATE_TEST_SUITE_P (Averagings, RunningAverageTest, ::testing::Values (ResponseAveraging::power, ResponseAveraging::vector),
                          [] (const ::testing::TestParamInfo<ResponseAveraging>& averaging) { return toString (averaging.param).toStdString(); });

TEST (ResponseAverage, FailsWithoutResponsesOrForASilentOne)
{
    EXPECT_EQ (averageOf ({}, ResponseAveraging::power).error, "There are no responses to average.");

    // A silent response fails the average, whatever comes after it.
    RunningResponseAverage average (ResponseAveraging::vector);
    for (const auto& response : { ringing (1.0f, 0), pulse (0.0f, 0, 0), ringing (1.0f, 0) })
        average.add (response);

    EXPECT_EQ (average.result().error, "The impulse response is silent: every sample is zero.");
}

TEST (ResponseAverage, ReadsItsNames)
{
    EXPECT_EQ (responseAveragingFromString ("Power"), ResponseAveraging::power);
    EXPECT_EQ (responseAveragingFromString ("vector"), ResponseAveraging::vector);
    EXPECT_FALSE (responseAveragingFromString ("rms").has_value());
}

TEST (ResponseAverage, AsAnAnalysisHasTheFlatResponseOfAPulseOverTheBandThatBothSupport)
{
    const auto band = commonBand ({ 20.0, 20000.0 }, { 50.0, 10000.0 });
    EXPECT_EQ (band.lowHz, 50.0);
    EXPECT_EQ (band.highHz, 10000.0);

    const auto average = averaged ({ pulse (0.5f, 100, 100), pulse (0.5f, 300, 300) }, ResponseAveraging::vector);
    const auto analysis = analysisOfAverage (average, 48000.0, band, 6);

    EXPECT_EQ (analysis.sampleRate, 48000.0);
    EXPECT_EQ (analysis.timeZeroIndex, average.timeZeroIndex);
    EXPECT_EQ (analysis.impulseResponse.size(), average.samples.size());
    EXPECT_EQ (analysis.response.smoothingFraction, 6);
    ASSERT_FALSE (analysis.response.frequenciesHz.empty());
    EXPECT_NEAR (analysis.response.frequenciesHz.front(), 50.0, 1.0e-9);
    EXPECT_LE (analysis.response.frequenciesHz.back(), 10000.0);

    // A pulse of gain 0.5 at time zero: -6.02 dB and no phase at every frequency.
    for (size_t i = 0; i < analysis.response.frequenciesHz.size(); ++i)
    {
        EXPECT_NEAR (analysis.response.magnitudeDb[i], 20.0 * std::log10 (0.5), 0.01) << analysis.response.frequenciesHz[i];
        EXPECT_NEAR (analysis.response.phaseRadians[i], 0.0, 1.0e-6) << analysis.response.frequenciesHz[i];
    }
}
} // namespace
