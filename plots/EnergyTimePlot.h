#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

/** The energy-time curve of an impulse response: level in dB (the peak at 0 dB, the top
    100 dB shown) against time in ms, 0 ms at sample timeZeroIndex. */
void drawEnergyTimeCurve (juce::Graphics& g,
                          juce::Rectangle<int> bounds,
                          const std::vector<float>& impulseResponse,
                          double sampleRate,
                          int timeZeroIndex);
