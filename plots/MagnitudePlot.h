#pragma once

#include "plots/PlotFrame.h"
#include "plots/PlotView.h"

#include <juce_graphics/juce_graphics.h>

#include <optional>

#include <vector>

/** One of several responses on a magnitude plot. */
using MagnitudeCurve = NamedFrequencyCurve;

/** Several responses over one another, each in its colour and named in the legend, 60 dB
    shown below the top of the highest unless a view gives other ranges. */
void drawMagnitudeResponses (juce::Graphics& g,
                             juce::Rectangle<int> bounds,
                             const std::vector<MagnitudeCurve>& curves,
                             juce::Range<double> displayRangeHz,
                             const std::optional<PlotView>& view = {},
                             const juce::String& levelUnit = "dB");

/** The ranges that those responses show unless a view gives others. */
PlotView magnitudesView (const std::vector<MagnitudeCurve>& curves, juce::Range<double> displayRangeHz);

/** A frequency response as the magnitude plot shows it. */
struct MagnitudeResponseData
{
    std::vector<double> frequenciesHz;
    std::vector<double> rawDb;              // at frequenciesHz
    std::vector<double> smoothedDb;         // at frequenciesHz; empty when not smoothed
    juce::String smoothingName;             // the smoothed curve's legend entry, e.g. "1/6 octave"
    juce::Range<double> displayRangeHz { 20.0, 20000.0 };
    juce::String levelUnit = "dB";          // of the level axis: "dB SPL" once calibrated
};

/** How a response's levels are shown: moved by offsetDb into unit (dB SPL at the sweep's
    level, for a calibrated measurement). */
struct LevelScale
{
    double offsetDb = 0.0;
    juce::String unit = "dB";
};

/** Magnitude in dB against log frequency: the smoothed curve bright, the raw one faint
    behind it; 60 dB shown below the top of the smoothed (else raw) curve unless a view
    gives other ranges. */
void drawMagnitudeResponse (juce::Graphics& g, juce::Rectangle<int> bounds, const MagnitudeResponseData& data,
                            const std::optional<PlotView>& view = {});

/** The display range, and levels from the top that the plot shows without a view down to a little below the lowest level of
    the smoothed (else raw) curve there: a flat response fills the height, a rough one is not
    cut off. At least 30 dB, at most 90 dB. */
PlotView magnitudeDataView (const MagnitudeResponseData& data);
