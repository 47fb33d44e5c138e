#pragma once

#include "FrequencyResponse.h"
#include "HarmonicDistortion.h"
#include "SweepReference.h"

#include <vector>

/** The harmonic responses H2 ... Hk of an exponential sweep, each cut out in its own window
    and moved by the fraction of a sample that its delay L ln k has, and their levels. */
struct HarmonicSeparation
{
    std::vector<std::vector<float>> responses;
    std::vector<int> timeZeroIndices;
    HarmonicDistortion distortion;
};

/** The k-th harmonic's response lies L ln k before the linear one, centred on h[zeroIndex];
    its window reaches half-way, in log time, to its neighbours k - 1 and k + 1. linear is the
    response of H1 on the grid that starts at the lower edge of valid, the part of the sweep's
    band that the recording holds; the levels stay within it, for the harmonic's frequency too. */
HarmonicSeparation separateHarmonics (const std::vector<double>& h,
                                      int zeroIndex,
                                      double sampleRate,
                                      const SweepLaw& law,
                                      int highestOrder,
                                      const FrequencyResponse& linear,
                                      FrequencyBand valid);

/** Samples from time zero back to where the window of the highest order begins. */
int harmonicWindowsReach (double sampleRate, const SweepLaw& law, int highestOrder);
