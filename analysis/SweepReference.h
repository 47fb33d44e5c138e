#pragma once

#include "FrequencyResponse.h"
#include "synthesis/SweepGenerator.h"

#include <juce_core/juce_core.h>

#include <optional>
#include <vector>

/** The law that made a sweep: start and end frequency and the sweep time T of the phase law. */
struct SweepLaw
{
    SweepType type = SweepType::Exponential;
    double startFrequencyHz = 0.0;
    double endFrequencyHz = 0.0;
    double activeSeconds = 0.0;

    /** L = T / ln (f2 / f1): the k-th harmonic's response lies L ln k before time zero. */
    double rateConstantSeconds() const;

    /** When the sweep plays frequencyHz, in seconds from its first active sample. */
    double secondsAt (double frequencyHz) const;

    /** The frequency the sweep plays at that time (clamped to the sweep). */
    double frequencyAt (double seconds) const;
};

/** What was played: the active sweep between its silences, its inverse filter, and where the
    active sweep lies in the played buffer. Time zero of every impulse response is the first
    active sample. The samples are kept as the player plays them, as floats, which the sweeps
    made here are exactly; only the active ones are kept, as the silences hold nothing but
    zeros. */
struct SweepReference
{
    double sampleRate = 0.0;
    std::vector<float> activeSweep;    // activeLength samples
    std::vector<float> inverseFilter;  // activeLength samples
    int activeStart = 0;               // the samples of silence before the active sweep
    int activeLength = 0;
    int playedLength = 0;              // pre-silence, active sweep, tail
    std::optional<SweepLaw> law;       // absent: no harmonic analysis
    SweepLaw timing;                   // when each frequency was played: the law, or the one read
                                       // off the sweep's zero crossings
    FrequencyBand band;                // the law's band, or the one estimated from the sweep itself

    int tailLength() const { return playedLength - activeStart - activeLength; }

    /** The whole played buffer, silences included. */
    std::vector<float> playedSweep() const;
};

struct SweepReferenceOrError
{
    std::optional<SweepReference> reference;
    juce::String error; // empty when reference is set
};

/** The reference of a sweep just generated from these parameters. */
SweepReference makeSweepReference (const SweepParameters& parameters, const SweepGenerator::Result& generated);

/** A reference from the samples of an exported pair. The active sweep lasts as long as the
    inverse filter; it starts at or before the first non-zero sample (the phase laws begin at
    exactly 0), where the time-reversed inverse filter lines up with the sweep best, which finds
    it even when a quantised fade has rounded its first samples to zero. Without a law, the band
    is estimated from the sweep's instantaneous frequency, read off its zero crossings. */
SweepReferenceOrError makeSweepReference (std::vector<double> playedSweep,
                                          std::vector<double> inverseFilter,
                                          double sampleRate,
                                          std::optional<SweepLaw> law);

/** A reference from an exported pair of files, <name>_sweep.wav and <name>_inverse.wav; the
    first channel of each is used. */
SweepReferenceOrError loadSweepReference (const juce::File& sweepFile,
                                          const juce::File& inverseFile,
                                          std::optional<SweepLaw> law = {});
