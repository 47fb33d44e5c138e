#include "TestSignals.h"

#include <gtest/gtest.h>

namespace
{
using namespace testSignals;

double toDb (double gain) { return 20.0 * std::log10 (gain); }

/** y = x + c2 x^2 + c3 x^3 driven by A sin: the fundamental grows to A (1 + 3 c3 A^2 / 4), the
    second harmonic is c2 A^2 / 2 and the third c3 A^3 / 4. */
struct PolynomialAnswer
{
    PolynomialAnswer (double c2, double c3, double A)
        : fundamentalDb (toDb (1.0 + 3.0 * c3 * A * A / 4.0)),
          secondDb (toDb ((c2 * A / 2.0) / (1.0 + 3.0 * c3 * A * A / 4.0))),
          thirdDb (toDb ((c3 * A * A / 4.0) / (1.0 + 3.0 * c3 * A * A / 4.0)))
    {
    }

    double fundamentalDb, secondDb, thirdDb;
};

double levelAt (const HarmonicDistortion& d, const std::vector<double>& levels, double frequencyHz)
{
    const auto i = (size_t) (std::lower_bound (d.frequenciesHz.begin(), d.frequenciesHz.end(), frequencyHz) - d.frequenciesHz.begin());
    return levels.at (i);
}

TEST (HarmonicDistortion, OfAPolynomialMatchesItsClosedForm)
{
    auto p = shortSweep();
    p.sweepTimeSeconds = 2.0;
    const Measurement m (p);
    constexpr double c2 = 0.1, c3 = 0.05;
    const PolynomialAnswer expected (c2, c3, dbToGain (p.levelDbfs));

    for (const auto method : { DeconvolutionMethod::division, DeconvolutionMethod::inverseFilter })
    {
        AnalysisOptions options;
        options.method = method;
        const auto result = m.analyse (polynomial (m.played(), c2, c3), options);

        ASSERT_TRUE (result.analysis) << result.error;
        const auto& a = *result.analysis;
        const auto& d = a.distortion;
        ASSERT_EQ (d.harmonics.size(), 4u);
        EXPECT_TRUE (a.warnings.isEmpty()) << a.warnings.joinIntoString ("\n");

        for (const auto f : { 150.0, 300.0, 600.0, 1000.0, 1300.0 })
        {
            SCOPED_TRACE (toString (method) + " at " + juce::String (f) + " Hz");
            EXPECT_NEAR (levelAt (d, d.harmonics[0].levelDb, f), expected.secondDb, 0.5);
            EXPECT_NEAR (levelAt (d, d.harmonics[1].levelDb, f), expected.thirdDb, 0.5);

            // No fourth or fifth harmonic. The classic method leaves ripples of the sweep's
            // abrupt end (it has no fade-out) in their windows; the division divides them out.
            if (method == DeconvolutionMethod::division)
            {
                EXPECT_LT (levelAt (d, d.harmonics[2].levelDb, f), expected.thirdDb - 30.0);
                EXPECT_LT (levelAt (d, d.harmonics[3].levelDb, f), expected.thirdDb - 30.0);
            }

            const auto thdPower = std::pow (10.0, expected.secondDb / 10.0) + std::pow (10.0, expected.thirdDb / 10.0);
            EXPECT_NEAR (levelAt (d, d.thdDb, f), 10.0 * std::log10 (thdPower), 0.5);
            EXPECT_NEAR (levelAt (d, d.thdPercent, f), 100.0 * std::sqrt (thdPower), 0.06 * 100.0 * std::sqrt (thdPower));
            EXPECT_NEAR (levelAt (d, a.response.magnitudeDb, f), expected.fundamentalDb, 0.05);
        }
    }
}

TEST (HarmonicDistortion, CurvesEndWhereTheHarmonicLeavesTheBand)
{
    const Measurement m (shortSweep());

    const auto result = m.analyse (polynomial (m.played(), 0.1, 0.05));

    ASSERT_TRUE (result.analysis) << result.error;
    const auto& d = result.analysis->distortion;
    EXPECT_NEAR (d.frequenciesHz.front(), 50.0, 1.0e-9);
    EXPECT_LE (d.frequenciesHz.back(), 3500.0);
    EXPECT_GT (d.frequenciesHz.back(), 3500.0 / std::exp2 (1.0 / 48.0));
    EXPECT_EQ (d.thdDb.size(), d.frequenciesHz.size());

    for (const auto& curve : d.harmonics)
    {
        ASSERT_FALSE (curve.levelDb.empty());
        const auto last = d.frequenciesHz[curve.levelDb.size() - 1];
        EXPECT_LE (last * curve.order, 7000.0) << "H" << curve.order;
        EXPECT_GT (last * std::exp2 (1.0 / 48.0) * curve.order, 7000.0) << "H" << curve.order;
    }
}

TEST (HarmonicDistortion, ResponsesArriveAtTheirOwnTimeZero)
{
    auto p = shortSweep();
    p.sweepTimeSeconds = 2.0;
    const Measurement m (p);
    // A pure square law: its harmonic response is the band-limited pulse of H2 alone.
    const auto result = m.analyse (polynomial (m.played(), 0.5, 0.0));

    ASSERT_TRUE (result.analysis) << result.error;
    const auto& a = *result.analysis;
    ASSERT_EQ (a.harmonicResponses.size(), 4u);
    ASSERT_EQ (a.harmonicTimeZeroIndices.size(), 4u);

    const auto& h2 = a.harmonicResponses[0];
    const auto byMagnitude = [] (float x, float y) { return std::abs (x) < std::abs (y); };
    const auto peak = (int) (std::max_element (h2.begin(), h2.end(), byMagnitude) - h2.begin());
    EXPECT_NEAR (peak, a.harmonicTimeZeroIndices[0], 1);
}

TEST (HarmonicDistortion, IsLeftOutForALinearSweepWithANote)
{
    const Measurement m (shortSweep (SweepType::Linear));

    const auto result = m.analyse (polynomial (m.played(), 0.1, 0.05));

    ASSERT_TRUE (result.analysis) << result.error;
    EXPECT_TRUE (result.analysis->distortion.harmonics.empty());
    EXPECT_TRUE (result.analysis->harmonicResponses.empty());
    EXPECT_TRUE (result.analysis->notes.joinIntoString (" ").contains ("linear sweep")) << result.analysis->notes.joinIntoString ("\n");
}

TEST (HarmonicDistortion, TooShortASweepForTheResponseIsWarnedAbout)
{
    auto p = shortSweep();
    p.sweepTimeSeconds = 0.3;
    const Measurement m (p);
    // L ln 2 = 0.042 s: time enough for a bare pulse, not for an echo 0.1 s late.
    const struct
    {
        const char* name;
        std::vector<double> recording;
        bool warned;
    } cases[] = { { "pulse", m.played(), false },
                  { "pulse and echo", sum (m.played(), delayed (m.played(), 4800, 0.5)), true } };

    for (const auto& c : cases)
    {
        const auto result = m.analyse (c.recording);

        ASSERT_TRUE (result.analysis) << result.error;
        const auto warnings = result.analysis->warnings.joinIntoString ("\n");
        EXPECT_EQ (warnings.contains ("too short for the harmonics to separate"), c.warned) << c.name << ": " << warnings;
    }
}
} // namespace
