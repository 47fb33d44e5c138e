#pragma once

#include "Deconvolution.h"
#include "Gating.h"
#include "Recording.h"
#include "RoomAcoustics.h"

#include <juce_core/juce_core.h>

/** The figures, tables, warnings and notes of an analysis as a JSON object (for juce::JSON),
    without the sample data of the responses. Times in seconds, levels in dB, frequencies in Hz;
    a figure that does not exist (e.g. the first clipped sample of an unclipped recording) is
    null. */
juce::var toJson (const ImpulseResponseAnalysis& analysis);

/** The gate as applied, where it opens, peaks and closes (seconds from time zero), the lowest
    valid frequency, the notes and the gated frequency response. */
juce::var toJson (const GatedResponse& gated);

/** The file a recording came from, its sample rate, channels, length and sample format. */
juce::var toJson (const juce::File& file, const Recording& recording);

/** Every figure of the room acoustics, per band and broadband, with the reason for each missing
    one (its value null) and the warning of each doubtful one; without the decay curves, which
    are for the pictures. Times in seconds, levels in dB, D50 as a fraction; the band's energy
    always, sound strength G where it was measured. */
juce::var toJson (const RoomAcoustics& acoustics);

/** The clock drift as the figures print it: "+100.0 ppm (± 0.1), corrected", or why there is none. */
juce::String clockDriftText (const Figures& figures);

/** value to the given decimals, in C-locale form, without the minus sign of a value that
    rounds to zero: 1.250, 0.0. */
juce::String fixedText (double value, int decimals);

/** A CSV cell: value as fixedText gives it, or empty for a missing or non-finite value. */
juce::String csvNumber (std::optional<double> value, int decimals);
