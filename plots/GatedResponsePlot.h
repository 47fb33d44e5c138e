#pragma once

#include "analysis/Gating.h"
#include "analysis/MinimumPhase.h"

#include <juce_graphics/juce_graphics.h>

/** The magnitude of what a gate let through against log frequency, smoothed bright over the raw
    curve faint, with the lowest valid frequency marked and stated and the band below it dimmed;
    60 dB shown below the top of the smoothed curve above that frequency. */
void drawGatedMagnitude (juce::Graphics& g, juce::Rectangle<int> bounds, const GatedResponse& gated);

/** The phase of the gated response relative to its peak (the time of arrival taken out) and the
    minimum phase of its magnitude, both wrapped to ±180°, with the lowest valid frequency marked. */
void drawGatedPhase (juce::Graphics& g, juce::Rectangle<int> bounds, const GatedResponse& gated, const MinimumPhaseResponse& minimumPhase);

/** The excess group delay of the gated response in ms from time zero, with the peak's arrival
    beside it and the lowest valid frequency marked. */
void drawExcessGroupDelay (juce::Graphics& g, juce::Rectangle<int> bounds, const GatedResponse& gated, const MinimumPhaseResponse& minimumPhase);
