#include "OctaveBandFilter.h"

#include <cmath>
#include <complex>

namespace
{
using Complex = std::complex<double>;

/** The poles of the analogue Butterworth band-pass with the given centre and bandwidth (in
    pre-warped frequency) that lie in the upper half-plane: each forms a section with its
    conjugate. */
std::vector<Complex> upperBandPassPoles (double centre, double bandwidth)
{
    constexpr int n = OctaveBandFilter::prototypeOrder;
    std::vector<Complex> poles;

    for (int k = 0; k < n; ++k)
    {
        const auto prototypePole = std::polar (1.0, juce::MathConstants<double>::pi * (2 * k + n + 1) / (2 * n));

        // s^2 - p B s + w0^2 = 0: the low-pass to band-pass map of the prototype pole p.
        const auto pb = prototypePole * bandwidth;
        const auto root = std::sqrt (pb * pb - 4.0 * centre * centre);

        for (const auto pole : { 0.5 * (pb + root), 0.5 * (pb - root) })
            if (pole.imag() > 0.0)
                poles.push_back (pole);
    }

    return poles;
}

Complex sectionResponse (double gain, double a1, double a2, double omega)
{
    const auto z1 = std::polar (1.0, -omega);
    return gain * (1.0 - z1 * z1) / (1.0 + a1 * z1 + a2 * z1 * z1);
}
} // namespace

OctaveBandFilter::OctaveBandFilter (double lowerEdgeHz, double upperEdgeHz, double sampleRateHz)
    : sampleRate (sampleRateHz)
{
    const auto warpedLower = std::tan (juce::MathConstants<double>::pi * lowerEdgeHz / sampleRate);
    const auto warpedUpper = std::tan (juce::MathConstants<double>::pi * upperEdgeHz / sampleRate);
    const auto warpedCentre = std::sqrt (warpedLower * warpedUpper);
    const auto centreOmega = 2.0 * std::atan (warpedCentre);

    for (const auto pole : upperBandPassPoles (warpedCentre, warpedUpper - warpedLower))
    {
        const auto z = (1.0 + pole) / (1.0 - pole); // the bilinear transform, s = (z - 1) / (z + 1)
        const auto a1 = -2.0 * z.real();
        const auto a2 = std::norm (z);

        // Unit gain at the centre in every section keeps the signal's level alike through the
        // cascade, and the analogue prototype has unit gain there as a whole.
        sections.push_back ({ 1.0 / std::abs (sectionResponse (1.0, a1, a2, centreOmega)), a1, a2 });
    }
}

double OctaveBandFilter::gainDbAt (double frequencyHz) const
{
    const auto omega = 2.0 * juce::MathConstants<double>::pi * frequencyHz / sampleRate;
    Complex response = 1.0;

    for (const auto& s : sections)
        response *= sectionResponse (s.gain, s.a1, s.a2, omega);

    return 20.0 * std::log10 (std::abs (response));
}

std::vector<double> OctaveBandFilter::filteredBackwards (const std::vector<double>& x) const
{
    struct State
    {
        double s1 = 0.0, s2 = 0.0;
    };

    std::vector<State> states (sections.size());
    std::vector<double> y (x.size());

    for (auto i = x.size(); i-- > 0;)
    {
        auto v = x[i];

        // Transposed direct form II, with the numerator's zero middle coefficient left out.
        for (size_t k = 0; k < sections.size(); ++k)
        {
            const auto& s = sections[k];
            auto& state = states[k];
            const auto in = s.gain * v;
            const auto out = in + state.s1;
            state.s1 = state.s2 - s.a1 * out;
            state.s2 = -in - s.a2 * out;
            v = out;
        }

        y[i] = v;
    }

    return y;
}
