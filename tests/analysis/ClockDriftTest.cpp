#include "TestSignals.h"

#include <gtest/gtest.h>

#include <iostream>

namespace
{
using namespace testSignals;

SweepParameters tenSecondSweep()
{
    SweepParameters p;
    p.sampleRate = 48000.0;
    p.startFrequencyHz = 20.0;
    p.endFrequencyHz = 20000.0;
    p.sweepTimeSeconds = 10.0;
    p.preSilenceSeconds = 0.5;
    p.postSilenceSeconds = 1.0;
    p.levelDbfs = -6.0;
    return p;
}

std::vector<double> knownSystem (const Measurement& m)
{
    return sum (polynomial (delayed (m.played(), 240, 0.5), 0.05, 0.02), whiteNoise (m.played().size(), 1.0e-4));
}

double peakOf (const std::vector<float>& x)
{
    double p = 0;
    for (auto v : x) p = std::max (p, (double) std::abs (v));
    return p;
}

TEST (ClockDriftExplore, Figures)
{
    const Measurement m (tenSecondSweep());
    const auto clean = knownSystem (m);
    const auto reference = m.analyse (clean);
    ASSERT_TRUE (reference.analysis) << reference.error;
    const auto& r = *reference.analysis;
    std::cout << "undrifted: drift " << r.figures.clockDriftPpm.value_or (-999) << " +- " << r.figures.clockDriftUncertaintyPpm
              << " pn " << r.figures.peakToNoiseDb << " peak " << peakOf (r.impulseResponse) << " at " << peakIndexOf (r.impulseResponse) << " corr " << r.figures.driftCorrectionPpm << "\n";

    for (const auto ppm : { 0.5, 1.0, 2.0, 5.0, 20.0, 100.0, -100.0 })
    {
        const auto drifted = onFastClock (clean, ppm);

        for (const auto mode : { DriftSetting::Mode::off, DriftSetting::Mode::automatic })
        {
            AnalysisOptions options;
            options.drift.mode = mode;
            const auto result = m.analyse (drifted, options);
            ASSERT_TRUE (result.analysis) << result.error;
            const auto& a = *result.analysis;
            double worst = 0;
            for (size_t i = 0; i < a.response.frequenciesHz.size(); ++i)
                if (a.response.frequenciesHz[i] >= 40 && a.response.frequenciesHz[i] <= 10000)
                    worst = std::max (worst, std::abs (a.response.magnitudeDb[i] - r.response.magnitudeDb[i]));
            std::cout << ppm << " ppm " << (mode == DriftSetting::Mode::off ? "off " : "auto") << ": drift " << a.figures.clockDriftPpm.value_or (-999) << " +- " << a.figures.clockDriftUncertaintyPpm
                      << " corr " << a.figures.driftCorrectionPpm << " pn " << a.figures.peakToNoiseDb << " peak " << peakOf (a.impulseResponse) << " at " << peakIndexOf (a.impulseResponse)
                      << " worst dB " << worst << " lat " << a.figures.latencySamples << "\n";
        }
    }
}
} // namespace
