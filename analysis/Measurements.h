#pragma once

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>
#include <vector>

// Measurements on sample sequences: levels, the peak, windows.

struct ClipCount
{
    int count = 0;
    int firstIndex = -1; // -1 when none
};

/** Samples whose magnitude reaches level. */
ClipCount countClipped (const std::vector<double>& x, double level);

double largestMagnitude (const std::vector<double>& x);

/** Index of the largest magnitude in [begin, end). */
int peakIndex (const std::vector<double>& x, int begin, int end);

/** Position of the band-limited signal's largest magnitude near the sample index peak, to a
    fraction of a sample: x is interpolated with a windowed sinc, exact for signals below the
    Nyquist frequency, unlike a parabola through three samples. */
double interpolatedPeakPosition (const std::vector<double>& x, int peak);

/** RMS of [begin, end); 0 for an empty range. */
double rms (const std::vector<double>& x, int begin, int end);

/** End of the last block of [begin, end) whose RMS exceeds threshold; begin when there is none. */
int endOfSignalAbove (const std::vector<double>& x, int begin, int end, double threshold, int blockLength);

/** x[begin, end) (zeros outside x) under a window that rises as a half-Hann over its first
    fadeIn samples, falls as one over its last fadeOut and is 1 between. The vector reserves,
    untouched, room for at least roomSamples: see Spectrum::roomFor. */
std::vector<double> taperedStretch (const std::vector<double>& x, int begin, int end, int fadeIn, int fadeOut, size_t roomSamples = 0);

/** x at a fractional index, interpolated between its neighbours; held at the ends. x holds at
    least two elements. */
double linearlyInterpolated (const std::vector<double>& x, double index);

/** Adds to each phase the multiple of 2 pi that brings it within pi of the one before it. */
void unwrapPhaseInPlace (std::vector<double>& radians);

/** Why an impulse response cannot be measured: it holds no samples, a NaN or infinite sample, or
    only zeros; empty when it can. */
template <typename Sample>
juce::String problemWithImpulseResponse (const std::vector<Sample>& impulseResponse)
{
    if (impulseResponse.empty())
        return "The impulse response holds no samples.";

    const auto nonFinite = std::find_if (impulseResponse.begin(), impulseResponse.end(), [] (Sample v) { return ! std::isfinite (v); });

    if (nonFinite != impulseResponse.end())
        return "The impulse response holds " + juce::String (std::isnan (*nonFinite) ? "NaN" : "infinite")
             + " samples, the first at sample " + juce::String ((juce::int64) (nonFinite - impulseResponse.begin())) + ".";

    if (std::all_of (impulseResponse.begin(), impulseResponse.end(), [] (Sample v) { return v == Sample(); }))
        return "The impulse response is silent: every sample is zero.";

    return {};
}

/** A time in milliseconds to at most the given decimals, without trailing zeros: "0.5 ms". */
juce::String millisecondsText (double seconds, int decimals = 3);

/** A frequency to a tenth of a hertz below 1 kHz and in kHz to two decimals above, without
    trailing zeros: "222.2 Hz", "50 Hz", "1.25 kHz". */
juce::String hertzText (double hz);

/** The largest squared sample of an impulse response. */
double peakEnergyOf (const std::vector<float>& impulseResponse);

/** 10·log10 (sample² / peakEnergy): 0 dB at the peak; minus infinity for a zero sample, and for
    every sample of a silent response (peakEnergy 0). */
double energyDb (float sample, double peakEnergy);

/** The energy-time curve: energyDb of every sample against the response's peak. */
std::vector<double> energyTimeCurveDb (const std::vector<float>& impulseResponse);

/** Levels in dB, never below -400 dB, so that reports stay finite even for exact silence. */
double toDb (double magnitude);
double powerToDb (double power);
double dbToPower (double levelDb);
