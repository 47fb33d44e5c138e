#pragma once

#include <juce_core/juce_core.h>

#include <array>

/** Pink noise, whose power density falls by 3 dB per octave: uniform white noise through Paul
    Kellet's refined filter, a sum of six one-pole low-passes, which follows 1/f to within
    0.05 dB from 9 Hz up at 44.1 kHz. Scaled to an RMS of 1 (0 dBFS RMS), so that a level in
    dBFS RMS is a plain gain. next() neither allocates nor locks: it runs on the audio thread. */
class PinkNoise
{
public:
    explicit PinkNoise (juce::int64 seed = 1);

    /** The next sample; its long-term RMS is 1. */
    float next();

private:
    juce::Random random;
    std::array<double, 6> lowPasses {};
    double previousWhite = 0.0;
};
