#pragma once

#include <optional>

/** Single figures of one measurement. Times are relative to time zero, the first active
    sample of the played sweep. */
struct Figures
{
    double latencySamples = 0.0; // position of the impulse response's peak, to a fraction of a sample
    double latencyMs = 0.0;
    double peakToNoiseDb = 0.0;  // the peak's magnitude against the noise floor

    /** RMS of the impulse response over a region without signal, in dB re 1 (a unit impulse's
        peak). The region is the last tenth of the recorded tail: the response has died away
        there, the harmonics lie before time zero, and every lag still sees a whole sweep's
        worth of recording, so the noise there is what it is under the response. Where the
        recording stops less than 50 ms after the sweep, the early half of the window before
        time zero stands in. */
    double noiseFloorDb = 0.0;
    double noiseRegionStartSeconds = 0.0;
    double noiseRegionEndSeconds = 0.0;
    double recordingPeakDbfs = 0.0;
    int clippedSamples = 0;                // samples of the recording at full scale
    std::optional<double> firstClipSeconds; // from the start of the recording
    bool responseCut = false;              // the recording stops before the sweep and its tail ended

    /** The strongest lag's power over the mean power within a sweep's length around it: how
        clearly a response stands out of what the deconvolution smears (see ResponseSearch). */
    double peakToSurroundingDb = 0.0;

    std::optional<double> clockDriftPpm;   // the recorder's clock against the player's, as measured
                                           // (ClockDrift); absent where the response gives no estimate
    double clockDriftUncertaintyPpm = 0.0;
    double driftCorrectionPpm = 0.0;       // how far the recording was resampled first; 0: not at all
};
