#pragma once

#include "VirtualRoom.h"
#include "synthesis/SweepParameters.h"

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
