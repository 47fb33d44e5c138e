#pragma once

#include <juce_graphics/juce_graphics.h>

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
    the start in seconds. */
void drawDecayCurves (juce::Graphics& g,
                      juce::Rectangle<int> bounds,
                      const std::vector<DecayCurve>& bands,
                      const DecayCurve& broadband);
