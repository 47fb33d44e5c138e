#pragma once

#include "VirtualRoom.h"
#include "analysis/Measurements.h"
#include "synthesis/SweepParameters.h"

#include <vector>

/** The room that the measurement tests play into, and the sweep they play. */
constexpr double roomSampleRate = 48000.0;
constexpr int roomDelay = 480;
constexpr const char* roomName = "virtual_room";

// H2 at -32 dB and H3 at -44 dB; the sweep at -12 dBFS leaves room for the filter's 6 dB.
constexpr double a2 = 0.2;
constexpr double a3 = 0.4;
constexpr double sweepLevelDbfs = -12.0;
constexpr double noiseRmsDbfs = -70.0;

double fromDb (double db);

/** 480 samples of delay, a peaking filter of +6 dB at 1 kHz and a decaying noise tail 40 dB
    down; the distortion and noise above. */
VirtualRoom::Acoustics testRoomAcoustics();

/** 40 Hz to 20 kHz in 1.5 s at -12 dBFS, 0.1 s before and 0.5 s after it; measure_cli_test.sh
    gives the command line the same. */
SweepParameters shortSweep();

//==============================================================================
// What a measurement of the room with shortSweep() must find: shared by the engine's tests and
// the window's, which read the same curves from the engine's result and from the saved report.

/** Power mean of |H|^2 over the 1/48-octave cell around f, as the analysis measures it. */
double cellPower (const std::vector<float>& h, double f);

/** What the polynomial makes of a sine of amplitude A: the fundamental grows by 3 a3 A^2 / 4,
    the second harmonic has amplitude a2 A^2 / 2 and the third a3 A^3 / 4; relative to the
    input's amplitude, as the deconvolution scales them. */
struct Distortion
{
    double amplitude = fromDb (sweepLevelDbfs);
    double fundamental = 1.0 + 3.0 * a3 * amplitude * amplitude / 4.0;
    double second = a2 * amplitude / 2.0;
    double third = a3 * amplitude * amplitude / 4.0;

    /** The harmonic of that order (2 or 3) relative to the fundamental, in dB. */
    double relativeDb (int order) const;
};

/** True where the curves are compared: from twice the sweep's start to half its end, for the
    harmonic of that order. */
bool withinCompared (double f, int order = 1);

/** The largest distance of a measured magnitude from the room's response (h), over the band
    compared. */
double largestMagnitudeErrorDb (const std::vector<double>& frequenciesHz,
                                const std::vector<double>& magnitudeDb,
                                const std::vector<float>& h);

/** The same for the harmonic of that order, measured relative to the fundamental. */
double largestHarmonicErrorDb (const std::vector<double>& frequenciesHz,
                               const std::vector<double>& levelDb,
                               int order,
                               const std::vector<float>& h);
