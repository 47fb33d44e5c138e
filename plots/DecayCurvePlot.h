#pragma once

#include "plots/PlotView.h"

#include <juce_graphics/juce_graphics.h>

#include <optional>
#include <vector>

/** One energy decay curve: levels in dB re its start, one every stepSeconds from the start. */
struct DecayCurve
{
    juce::String name;            // its legend entry, e.g. "1 kHz"
    std::vector<float> levelsDb;
    double stepSeconds = 0.001;
};

/** The energy decay curves of the bands, lowest first, coloured from warm to cool, with the
    broadband curve bold in the plots' main colour on top; level in dB against time after
    the start in seconds; over the view's ranges if given one. */
void drawDecayCurves (juce::Graphics& g,
                      juce::Rectangle<int> bounds,
                      const std::vector<DecayCurve>& bands,
                      const DecayCurve& broadband,
                      const std::optional<PlotView>& view = {});

/** The ranges shown unless a view gives others. */
PlotView decayCurvesView (const std::vector<DecayCurve>& bands, const DecayCurve& broadband);

/** The times of the curve's levels, in seconds after the start. */
std::vector<double> timesOf (const DecayCurve& curve);
