#pragma once

#include "Deconvolution.h"

/** The linear response among every lag of a deconvolution: the played sweep turns into its
    strongest peak wherever the sweep lies in the recording, and its harmonics lie before it. */
struct ResponseSearch
{
    int peakLag = 0;                  // the strongest lag, from the recording's own time zero
    double peakToSurroundingDb = 0.0; // its power over the mean power of the lags within one sweep's
                                      // length either side: what noise, a tone or another sweep
                                      // smear over that stretch, a response gathers at the peak
};

ResponseSearch searchResponse (const double* whole, LagRange all, int sweepLength);

/** How high the strongest of that many lags of noise alone stands above their mean power:
    the largest of n Gaussian samples lies near sqrt (2 ln n) standard deviations. */
double noisePeakToSurroundingDb (int lagCount);

/** The stretch of the sweep that a recording holds, when the sweep arrived arrivalLag samples
    after the recording's own time zero: in seconds of the sweep, and as a band of frequencies. */
struct RecordedSweep
{
    double missingStartSeconds = 0.0; // the recording started this far into the sweep
    double missingEndSeconds = 0.0;   // it stopped this long before the sweep's end
    FrequencyBand band;               // what the recorded stretch plays, within the sweep's band;
                                      // empty (highHz <= lowHz) when none of it was recorded

    bool isCut() const { return missingStartSeconds > 0.0 || missingEndSeconds > 0.0; }
    bool isEmpty() const { return band.highHz <= band.lowHz; }
};

RecordedSweep recordedSweep (const SweepReference& reference, int recordingLength, int arrivalLag);
