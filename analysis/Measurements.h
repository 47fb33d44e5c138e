#pragma once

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
    fadeIn samples, falls as one over its last fadeOut and is 1 between. */
std::vector<double> taperedStretch (const std::vector<double>& x, int begin, int end, int fadeIn, int fadeOut);

/** Levels in dB, never below -400 dB, so that reports stay finite even for exact silence. */
double toDb (double magnitude);
double powerToDb (double power);
double dbToPower (double levelDb);
