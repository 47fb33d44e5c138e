#include "TestRoom.h"

#include <cmath>
#include <complex>

namespace
{
/** The impulse response of an RBJ peaking filter, long enough to have died away. */
std::vector<double> peakingFilter (double centreHz, double gainDb, double q, int length)
{
    const auto a = std::pow (10.0, gainDb / 40.0);
    const auto w = 2.0 * juce::MathConstants<double>::pi * centreHz / roomSampleRate;
    const auto alpha = std::sin (w) / (2.0 * q);
    const double b[] { 1.0 + alpha * a, -2.0 * std::cos (w), 1.0 - alpha * a };
    const double d[] { 1.0 + alpha / a, -2.0 * std::cos (w), 1.0 - alpha / a };

    std::vector<double> h ((size_t) length, 0.0);
    double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;

    for (int n = 0; n < length; ++n)
    {
        const auto x = n == 0 ? 1.0 : 0.0;
        const auto y = (b[0] * x + b[1] * x1 + b[2] * x2 - d[1] * y1 - d[2] * y2) / d[0];
        h[(size_t) n] = y;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
    }

    return h;
}

std::vector<float> roomResponse()
{
    constexpr int length = 1100;
    std::vector<float> h ((size_t) (roomDelay + length), 0.0f);
    const auto filter = peakingFilter (1000.0, 6.0, 1.4, 512);

    for (size_t n = 0; n < filter.size(); ++n)
        h[(size_t) roomDelay + n] = (float) filter[n];

    juce::Random random (42);

    for (int n = 20; n < length; ++n)
        h[(size_t) (roomDelay + n)] += (float) (0.001 * std::exp (-n / 200.0) * std::sqrt (3.0) * (2.0 * random.nextDouble() - 1.0));

    return h;
}
} // namespace

double fromDb (double db)
{
    return std::pow (10.0, db / 20.0);
}

VirtualRoom::Acoustics testRoomAcoustics()
{
    return { roomResponse(), a2, a3, fromDb (noiseRmsDbfs) };
}

SweepParameters shortSweep()
{
    auto parameters = SweepParameters::defaults();
    parameters.startFrequencyHz = 40.0;
    parameters.endFrequencyHz = 20000.0;
    parameters.sweepTimeSeconds = 1.5;
    parameters.preSilenceSeconds = 0.1;
    parameters.postSilenceSeconds = 0.5;
    parameters.levelDbfs = sweepLevelDbfs;
    parameters.sampleRate = roomSampleRate;
    return parameters;
}

//==============================================================================
double cellPower (const std::vector<float>& h, double f)
{
    constexpr int points = 16;
    double sum = 0.0;

    for (int p = 0; p < points; ++p)
    {
        const auto at = f * std::pow (2.0, ((p + 0.5) / points - 0.5) / 48.0);
        std::complex<double> response;

        for (size_t n = 0; n < h.size(); ++n)
            if (h[n] != 0.0f)
                response += (double) h[n] * std::polar (1.0, -2.0 * juce::MathConstants<double>::pi * at * (double) n / roomSampleRate);

        sum += std::norm (response);
    }

    return sum / points;
}

double Distortion::relativeDb (int order) const
{
    return toDb ((order == 2 ? second : third) / fundamental);
}

bool withinCompared (double f, int order)
{
    const auto parameters = shortSweep();
    return f >= 2.0 * parameters.startFrequencyHz && order * f <= parameters.endFrequencyHz / 2.0;
}

double largestMagnitudeErrorDb (const std::vector<double>& frequenciesHz,
                                const std::vector<double>& magnitudeDb,
                                const std::vector<float>& h)
{
    const auto gainDb = toDb (Distortion().fundamental);
    double largestError = 0.0;

    for (size_t i = 0; i < frequenciesHz.size() && i < magnitudeDb.size(); ++i)
    {
        const auto f = frequenciesHz[i];

        if (withinCompared (f))
            largestError = std::max (largestError, std::abs (magnitudeDb[i] - gainDb - powerToDb (cellPower (h, f))));
    }

    return largestError;
}

double largestHarmonicErrorDb (const std::vector<double>& frequenciesHz,
                               const std::vector<double>& levelDb,
                               int order,
                               const std::vector<float>& h)
{
    const auto relative = Distortion().relativeDb (order);
    double largestError = 0.0;

    for (size_t i = 0; i < frequenciesHz.size() && i < levelDb.size(); ++i)
    {
        const auto f = frequenciesHz[i];

        if (withinCompared (f, order))
        {
            const auto level = relative + powerToDb (cellPower (h, order * f)) - powerToDb (cellPower (h, f));
            largestError = std::max (largestError, std::abs (levelDb[i] - level));
        }
    }

    return largestError;
}
