#pragma once

#include "plots/PlotImage.h"
#include "plots/PlotView.h"

#include <functional>
#include <optional>
#include <vector>

/** One curve of a plot as a readout knows it: its points in the axes' units, xs rising. */
struct TracedCurve
{
    juce::String name;
    std::vector<double> xs, ys;
};

/** A point of one of a plot's traced curves. */
struct CurvePoint
{
    size_t curve = 0;
    size_t index = 0;

    bool operator== (const CurvePoint& other) const { return curve == other.curve && index == other.index; }
    bool operator!= (const CurvePoint& other) const { return ! operator== (other); }
};

/** A plot that can be drawn over any view of its data, with what a window needs to explore it:
    the view to start from and come back to, the axes' scales, the curves for a readout of
    the values under the pointer, and how to word those values. */
struct ExplorablePlot
{
    /** Draws the plot over the view, or as its file shows it without one. */
    std::function<void (juce::Graphics&, juce::Rectangle<int>, const std::optional<PlotView>&)> draw;

    PlotView fullView;

    /** Where a long plot starts, and comes back to on a double-click, when that is a part of the
        full view (e.g. an impulse response about its peak). */
    std::optional<PlotView> startView;

    PlotView initialView() const { return startView.value_or (fullView); }

    bool logarithmicX = false, logarithmicY = false;
    std::vector<TracedCurve> curves;
    std::function<juce::String (double)> xText, yText; // a value with its unit

    /** Spans of levels in dB on offer, each reaching down from the top of the full view. */
    std::vector<double> ySpans;

    /** The picture as its file shows it. */
    PlotDrawing fileDrawing() const;

    /** Where the point lies on screen, for the plot drawn over the view into plotArea. */
    juce::Point<float> screenPosition (const PlotView& view, juce::Rectangle<float> plotArea, CurvePoint point) const;

    /** The point of any curve nearest to the pointer on screen, of those within the view's
        times or frequencies; nothing when there is none. */
    std::optional<CurvePoint> nearestPoint (const PlotView& view, juce::Rectangle<float> plotArea, juce::Point<float> pointer) const;

    /** The curve's name and the point's values with their units, e.g. "THD: 1.25 kHz, -42.0 dB". */
    juce::String readoutText (CurvePoint point) const;
};

/** Values as a readout words them, with their units. */
namespace ReadoutText
{
    juce::String hertz (double hz);           // "86.1 Hz", "1.25 kHz"
    juce::String milliseconds (double ms);    // "3.25 ms", "125.4 ms"
    juce::String seconds (double seconds);    // "0.125 s"
    juce::String decibels (double db);        // "-3.2 dB"
    juce::String percent (double percent);    // "0.520 %"
} // namespace ReadoutText
