#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

/** 10·log10 of each squared sample over the squared peak: 0 dB at the peak, minus infinity
    where a sample is zero. All minus infinity when every sample is zero. */
std::vector<double> energyTimeCurveDb (const std::vector<float>& impulseResponse);

/** The energy-time curve of an impulse response: level in dB (the peak at 0 dB, the top
    100 dB shown) against time in ms, 0 ms at sample timeZeroIndex. */
void drawEnergyTimeCurve (juce::Graphics& g,
                          juce::Rectangle<int> bounds,
                          const std::vector<float>& impulseResponse,
                          double sampleRate,
                          int timeZeroIndex);
