#pragma once

#include "plots/PlotView.h"

#include <juce_graphics/juce_graphics.h>

#include <optional>
#include <vector>

/** Reverberation times per band as the reverberation plot shows them; NaN where a figure is
    missing, which leaves a gap in its curve. */
struct ReverberationTimeData
{
    std::vector<double> centresHz;       // of the bands, lowest first
    juce::StringArray bandNames;         // the tick labels at centresHz: "63", "1k", ...
    std::vector<double> t20Seconds;      // at centresHz
    std::vector<double> t30Seconds;
    std::vector<double> edtSeconds;
    juce::Range<double> displayRangeHz { 20.0, 20000.0 };
};

/** T20, T30 and EDT against log frequency, each band a dot, neighbouring bands joined; over
    the view's ranges if given one. */
void drawReverberationTimes (juce::Graphics& g, juce::Rectangle<int> bounds, const ReverberationTimeData& data,
                             const std::optional<PlotView>& view = {});

/** The ranges shown unless a view gives others. */
PlotView reverberationTimesView (const ReverberationTimeData& data);
