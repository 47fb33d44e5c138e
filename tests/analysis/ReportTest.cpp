#include "analysis/Report.h"

#include "TestSignals.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
using namespace testSignals;

juce::var throughText (const juce::var& json)
{
    return juce::JSON::parse (juce::JSON::toString (json));
}

TEST (Report, HoldsTheFiguresAndTablesOfTheAnalysis)
{
    const Measurement m (shortSweep());
    const auto result = m.analyse (polynomial (delayed (m.played(), 480), 0.1, 0.05));
    ASSERT_TRUE (result.analysis) << result.error;
    const auto& a = *result.analysis;

    const auto json = throughText (toJson (a));

    EXPECT_EQ ((double) json["sampleRate"], 48000.0);
    EXPECT_EQ ((int) json["timeZeroIndex"], a.timeZeroIndex);
    EXPECT_EQ ((int) json["impulseResponseSamples"], (int) a.impulseResponse.size());

    const auto figures = json["figures"];
    EXPECT_NEAR ((double) figures["latencySamples"], a.figures.latencySamples, 1.0e-12);
    EXPECT_NEAR ((double) figures["noiseFloorDb"], a.figures.noiseFloorDb, 1.0e-12);
    EXPECT_EQ ((int) figures["clippedSamples"], 0);
    EXPECT_TRUE (figures["firstClipSeconds"].isVoid());
    EXPECT_FALSE ((bool) figures["responseCut"]);

    const auto response = json["frequencyResponse"];
    EXPECT_EQ ((int) response["smoothingFraction"], 6);
    ASSERT_EQ (response["frequenciesHz"].size(), (int) a.response.frequenciesHz.size());
    EXPECT_NEAR ((double) response["magnitudeDb"][10], a.response.magnitudeDb[10], 1.0e-12);
    EXPECT_NEAR ((double) response["phaseRadians"][10], a.response.phaseRadians[10], 1.0e-12);
    EXPECT_EQ (response["smoothedMagnitudeDb"].size(), (int) a.response.smoothedMagnitudeDb.size());

    const auto distortion = json["harmonicDistortion"];
    ASSERT_EQ (distortion["harmonics"].size(), 4);
    EXPECT_EQ ((int) distortion["harmonics"][1]["order"], 3);
    EXPECT_EQ (distortion["harmonics"][1]["levelDb"].size(), (int) a.distortion.harmonics[1].levelDb.size());
    EXPECT_EQ (distortion["thdPercent"].size(), (int) a.distortion.thdPercent.size());

    EXPECT_TRUE (json["warnings"].isArray());
    EXPECT_TRUE (json["notes"].isArray());
}

TEST (Report, GivesTheFirstClipAndTheWarnings)
{
    const Measurement m (shortSweep (SweepType::Linear));
    auto recording = delayed (m.played(), 0, 4.0);

    for (auto& v : recording)
        v = std::clamp (v, -1.0, 1.0);

    const auto result = m.analyse (recording);
    ASSERT_TRUE (result.analysis) << result.error;

    const auto json = throughText (toJson (*result.analysis));

    EXPECT_NEAR ((double) json["figures"]["firstClipSeconds"], *result.analysis->figures.firstClipSeconds, 1.0e-12);
    EXPECT_EQ (json["warnings"].size(), result.analysis->warnings.size());
    EXPECT_EQ (json["warnings"][0].toString(), result.analysis->warnings[0]);
    EXPECT_EQ (json["notes"][0].toString(), result.analysis->notes[0]);
    EXPECT_EQ (json["harmonicDistortion"]["harmonics"].size(), 0);
}

TEST (Report, ReadsBackWhatItWrote)
{
    const Measurement m (shortSweep());
    const auto result = m.analyse (polynomial (delayed (m.played(), 480), 0.1, 0.05));
    ASSERT_TRUE (result.analysis) << result.error;
    const auto& a = *result.analysis;

    const auto read = analysisFromJson (throughText (toJson (a)));
    ASSERT_TRUE (read.analysis) << read.error;
    const auto& b = *read.analysis;

    EXPECT_EQ (b.sampleRate, a.sampleRate);
    EXPECT_EQ (b.timeZeroIndex, a.timeZeroIndex);
    EXPECT_NEAR (b.figures.latencySamples, a.figures.latencySamples, 1.0e-12);
    EXPECT_NEAR (b.figures.peakToNoiseDb, a.figures.peakToNoiseDb, 1.0e-12);
    EXPECT_EQ (b.figures.clockDriftPpm.has_value(), a.figures.clockDriftPpm.has_value());
    EXPECT_EQ (b.validBand.highHz, a.validBand.highHz);
    EXPECT_EQ (b.response.smoothingFraction, a.response.smoothingFraction);
    ASSERT_EQ (b.response.magnitudeDb.size(), a.response.magnitudeDb.size());
    EXPECT_NEAR (b.response.magnitudeDb[10], a.response.magnitudeDb[10], 1.0e-12);
    ASSERT_EQ (b.distortion.harmonics.size(), a.distortion.harmonics.size());
    EXPECT_EQ (b.distortion.harmonics[1].order, 3);
    EXPECT_EQ (b.distortion.harmonics[1].levelDb.size(), a.distortion.harmonics[1].levelDb.size());
    EXPECT_EQ (b.warnings, a.warnings);
    EXPECT_EQ (b.notes, a.notes);
    EXPECT_TRUE (b.impulseResponse.empty()); // the report holds no samples
}

TEST (Report, RefusesADamagedReportNamingTheFieldAtFault)
{
    const Measurement m (shortSweep());
    const auto result = m.analyse (delayed (m.played(), 480));
    ASSERT_TRUE (result.analysis) << result.error;

    const struct
    {
        std::function<void (juce::var&)> damage;
        juce::String error;
    } cases[] {
        { [] (juce::var& json) { json.getDynamicObject()->removeProperty ("figures"); }, "\"figures\" is missing or is not an object." },
        { [] (juce::var& json) { json["figures"].getDynamicObject()->setProperty ("latencyMs", "soon"); }, "\"latencyMs\" is missing or is not a number." },
        { [] (juce::var& json) { json.getDynamicObject()->setProperty ("timeZeroIndex", 1.5); }, "\"timeZeroIndex\" is missing or is not a whole number." },
        { [] (juce::var& json) { json["frequencyResponse"].getDynamicObject()->setProperty ("magnitudeDb", juce::Array<juce::var> { 1.0, "x" }); },
          "\"magnitudeDb\" is missing or is not a list of numbers." },
        { [] (juce::var& json) { json["frequencyResponse"].getDynamicObject()->setProperty ("magnitudeDb", juce::Array<juce::var> { 1.0 }); },
          "its curves do not match their frequencies." },
        { [] (juce::var& json) { json.getDynamicObject()->setProperty ("sampleRate", 0); }, "its sample rate is not a positive number." },
        { [] (juce::var& json) { json["harmonicDistortion"].getDynamicObject()->setProperty ("frequenciesHz", juce::Array<juce::var> { 100.0, -5.0 }); },
          "its frequencies are not positive and in ascending order." },
        { [] (juce::var& json) { json = juce::var ("text"); }, "\"sampleRate\" is missing or is not a number." },
    };

    for (const auto& [damage, error] : cases)
    {
        auto json = throughText (toJson (*result.analysis));
        damage (json);
        const auto read = analysisFromJson (json);
        EXPECT_FALSE (read.analysis.has_value()) << error;
        EXPECT_EQ (read.error, error);
    }
}
} // namespace
