#pragma once

#include "plots/PlotFrame.h"
#include "plots/PlotView.h"

#include <juce_graphics/juce_graphics.h>

#include <optional>

#include <vector>

/** The total harmonic distortion of one of several measurements on a distortion plot. */
using TotalDistortionCurve = NamedFrequencyCurve;

/** The THD of several measurements over one another, each in its colour and named in the
    legend, in dB against log frequency, over the view's ranges if given one. */
void drawTotalDistortions (juce::Graphics& g,
                           juce::Rectangle<int> bounds,
                           const std::vector<TotalDistortionCurve>& curves,
                           juce::Range<double> displayRangeHz,
                           const std::optional<PlotView>& view = {});

/** The ranges that those curves show unless a view gives others. */
PlotView totalDistortionsView (const std::vector<TotalDistortionCurve>& curves, juce::Range<double> displayRangeHz);

/** Harmonic distortion as the distortion plot shows it: levels relative to the fundamental,
    in dB, at the frequency of the fundamental. */
struct DistortionData
{
    std::vector<double> frequenciesHz;
    std::vector<std::vector<double>> harmonicsDb; // [0] is H2, [1] H3, ...; each at frequenciesHz
    std::vector<double> totalDb;                  // THD at frequenciesHz; empty when not known
    juce::Range<double> displayRangeHz { 20.0, 20000.0 };
};

enum class DistortionScale
{
    decibels, // 80 dB below the highest level
    percent   // four decades below the highest level, on a log scale
};

/** H2, H3, ... and THD against log frequency, over the view's ranges if given one. */
void drawDistortion (juce::Graphics& g, juce::Rectangle<int> bounds, const DistortionData& data, DistortionScale scale,
                     const std::optional<PlotView>& view = {});

/** The ranges shown unless a view gives others. */
PlotView distortionView (const DistortionData& data, DistortionScale scale);
