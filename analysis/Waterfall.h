#pragma once

#include "Gating.h"

#include <juce_core/juce_core.h>

#include <optional>
#include <vector>

/** The slices of a cumulative spectral decay. */
struct WaterfallOptions
{
    static constexpr int mostSlices = 2000;

    int numSlices = 40;                  // 1 to mostSlices
    std::optional<double> stepSeconds;   // between slices, at least a sample; default: the slices
                                         // start over the first half of the gate
    std::optional<double> windowSeconds; // of every slice, at most the gate's length; default: that length
};

/** How what the gate let through dies away over frequency (a cumulative spectral decay): the
    spectrum of one window of fixed length, started later and later. The window rises as a
    half-Hann over its first tenth, so that a slice begins close to its time, and falls as one
    over its second half. */
struct Waterfall
{
    std::vector<double> frequenciesHz;         // those of the gated response
    std::vector<double> sliceTimesSeconds;     // where each slice's window starts, after the gate opens
    std::vector<std::vector<float>> levelsDb;  // [slice][frequency]: power over the 1/48-octave cell,
                                               // in dB re 1 like the frequency response's magnitude
    double windowSeconds = 0.0;
    double lowestValidFrequencyHz = 0.0;       // 1 / the window's length
};

struct WaterfallOrError
{
    std::optional<Waterfall> waterfall;
    juce::String error; // empty when waterfall is set
};

/** The waterfall of a gated response. Fails with a message for a number of slices, a step or a
    window out of range. Never throws: running out of memory becomes an error. */
WaterfallOrError waterfallOf (const GatedResponse& gated, const WaterfallOptions& options = {});
