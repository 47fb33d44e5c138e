#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

/** A frequency response as the magnitude plot shows it. */
struct MagnitudeResponseData
{
    std::vector<double> frequenciesHz;
    std::vector<double> rawDb;              // at frequenciesHz
    std::vector<double> smoothedDb;         // at frequenciesHz; empty when not smoothed
    juce::String smoothingName;             // the smoothed curve's legend entry, e.g. "1/6 octave"
    juce::Range<double> displayRangeHz { 20.0, 20000.0 };
};

/** Magnitude in dB against log frequency: the smoothed curve bright, the raw one faint
    behind it, 60 dB shown below the top of the smoothed (else raw) curve. */
void drawMagnitudeResponse (juce::Graphics& g, juce::Rectangle<int> bounds, const MagnitudeResponseData& data);
