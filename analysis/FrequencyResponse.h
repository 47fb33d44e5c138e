#pragma once

#include <vector>

/** A range of frequencies, lowHz < highHz. */
struct FrequencyBand
{
    double lowHz = 0.0;
    double highHz = 0.0;
};

/** Magnitude and phase of an impulse response on a logarithmic grid of pointsPerOctave
    points per octave. */
struct FrequencyResponse
{
    static constexpr int pointsPerOctave = 48;

    std::vector<double> frequenciesHz;
    std::vector<double> magnitudeDb;         // each point: power mean over its 1/48-octave cell
    std::vector<double> phaseRadians;        // unwrapped, relative to time zero
    std::vector<double> smoothedMagnitudeDb; // magnitudeDb smoothed over 1/smoothingFraction octave
    int smoothingFraction = 6;
};

/** Grid frequencies lowHz * 2^(i / 48) for every i that stays at or below highHz. */
std::vector<double> logFrequencyGrid (FrequencyBand band);

/** Fractional-octave smoothing of levels on the 1/48-octave grid: each point becomes the power
    mean of the points within ±1 / (2 * fraction) octave of it. fraction runs from 1 (one
    octave) to 48 (no smoothing); values outside are clamped. */
std::vector<double> smoothOverOctaveFraction (const std::vector<double>& levelsDb, int fraction);

/** Smooths response.magnitudeDb again, at another fraction. */
void resmooth (FrequencyResponse& response, int fraction);

/** The response of an (already windowed) impulse response whose time zero lies at
    timeZeroIndex, on the 1/48-octave grid over band, smoothed at smoothingFraction. Move a
    long response in: its memory is given back as its transform takes it in. */
FrequencyResponse frequencyResponseOf (std::vector<double> impulseResponse,
                                       int timeZeroIndex,
                                       double sampleRate,
                                       FrequencyBand band,
                                       int smoothingFraction);
