#pragma once

#include "plots/PlotView.h"

#include <juce_graphics/juce_graphics.h>

#include <optional>
#include <vector>

/** One of several impulse responses on an energy-time plot. */
struct EnergyTimeCurve
{
    juce::String name; // its legend entry
    juce::Colour colour;
    const std::vector<float>& impulseResponse;
    double sampleRate;
    int timeZeroIndex;
};

/** Several energy-time curves over one another, each in its colour and named in the legend,
    every one against the loudest peak among them, so that their levels compare; the time
    axis covers all of them unless a view gives other ranges. */
void drawEnergyTimeCurves (juce::Graphics& g, juce::Rectangle<int> bounds, const std::vector<EnergyTimeCurve>& curves,
                           const std::optional<PlotView>& view = {});

/** The ranges that those curves show unless a view gives others. */
PlotView energyTimesView (const std::vector<EnergyTimeCurve>& curves);

/** The energy-time curve of an impulse response: level in dB (the peak at 0 dB, the top
    100 dB shown unless a view gives other ranges) against time in ms, 0 ms at sample
    timeZeroIndex. */
void drawEnergyTimeCurve (juce::Graphics& g,
                          juce::Rectangle<int> bounds,
                          const std::vector<float>& impulseResponse,
                          double sampleRate,
                          int timeZeroIndex,
                          const std::optional<PlotView>& view = {});

/** The ranges shown unless a view gives others. */
PlotView energyTimeView (size_t numSamples, double sampleRate, int timeZeroIndex);

/** The curve as the plot draws it over binCount columns: the loudest point of each, in dB re
    the peak, against its time in ms. */
struct EnergyTimeEnvelope
{
    std::vector<double> timesMs;
    std::vector<double> levelsDb;
};

EnergyTimeEnvelope energyTimeEnvelope (const std::vector<float>& impulseResponse, double sampleRate, int timeZeroIndex, int binCount);

/** What a readout follows along one response's energy-time curve: its envelope over binCount
    points in dB re its own peak, and that peak's energy, to set it against other responses'. */
struct EnergyTimeReadout
{
    EnergyTimeEnvelope envelope;
    double peakEnergy = 0.0;
};

EnergyTimeReadout energyTimeReadout (const std::vector<float>& impulseResponse, double sampleRate, int timeZeroIndex, int binCount);
