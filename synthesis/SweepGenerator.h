#pragma once

#include "SweepParameters.h"

#include <juce_audio_basics/juce_audio_basics.h>

/** Turns a valid SweepParameters record into the sweep and its inverse filter.
    Stateless: every call builds new buffers, so any number of calls may run at once. */
struct SweepGenerator
{
    struct Result
    {
        juce::AudioBuffer<float> sweep;   // one channel: pre-silence, active sweep, tail of zeros
        juce::AudioBuffer<float> inverse; // one channel, activeLength samples
        int activeStart = 0;              // first active sample = pre-silence sample count
        int activeLength = 0;             // active samples left after the zero-cross trim, at least 1
        int tailLength = 0;               // post-silence plus the samples removed by the trim
    };

    /** Synthesis, zero-cross trim, fades, peak level, then the inverse filter built from the
        finished sweep. The record must be valid. Throws std::bad_alloc if the buffers cannot
        be allocated. */
    static Result generate (const SweepParameters& parameters);

    /** Multiplies the first and last samples of the range [start, start + length) of channel 0
        by the fade-in and fade-out curves that the parameters select, in place. */
    static void applyFades (const SweepParameters& parameters, juce::AudioBuffer<float>& buffer, int start, int length);

    /** Scales the n active samples of the sweep starting at a by gain (the peak-level step),
        and builds the inverse filter from the scaled samples. */
    static juce::AudioBuffer<float> applyGainAndMakeInverse (const SweepParameters& parameters,
                                                            juce::AudioBuffer<float>& sweep,
                                                            int a,
                                                            int n,
                                                            float gain);

    /** Index of the last active sample after trimming the active range [a, e] back to its
        last zero or zero crossing; a when there is none. */
    static int findTrimPoint (const float* x, int a, int e);

    /** Sample count of a duration: sample rate times seconds, rounded half to even. */
    static int toSamples (double sampleRate, double seconds) { return juce::roundToInt (sampleRate * seconds); }
};
