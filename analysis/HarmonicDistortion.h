#pragma once

#include <vector>

/** Level of one harmonic against the fundamental, |Hk (k f)| / |H1 (f)| in dB, at the input
    frequencies f of HarmonicDistortion::frequenciesHz. A curve ends where k f leaves the
    sweep's band, so it may hold fewer points than the grid: levelDb[i] belongs to
    frequenciesHz[i]. */
struct HarmonicCurve
{
    int order = 2;
    std::vector<double> levelDb;
};

/** Harmonic distortion against the input frequency, on the 1/48-octave grid from the sweep's
    start frequency to half its end frequency. Empty for a linear sweep or an unknown law. */
struct HarmonicDistortion
{
    std::vector<double> frequenciesHz;
    std::vector<HarmonicCurve> harmonics; // orders 2, 3, ...
    std::vector<double> thdDb;            // sqrt (sum_k |Hk (k f)|^2) / |H1 (f)| over the curves present at f
    std::vector<double> thdPercent;
};
