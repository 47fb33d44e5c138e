#pragma once

#include <juce_graphics/juce_graphics.h>

#include <functional>
#include <optional>
#include <vector>

/** One axis of a plot: its range, scale, labelled ticks and unlabelled grid lines. */
struct PlotAxis
{
    juce::String label;               // with its unit, e.g. "Frequency (Hz)"
    double minimum = 0.0;
    double maximum = 1.0;
    bool logarithmic = false;
    std::vector<double> ticks;        // labelled, each with a grid line
    std::vector<double> minorTicks;   // grid lines only
    std::function<juce::String (double)> tickText;

    /** Ticks every 1, 2 or 5 times a power of ten, as many as fit about targetTickCount. */
    static PlotAxis linear (const juce::String& label, double minimum, double maximum, int targetTickCount);

    /** Log scale with ticks at 1, 2 and 5 of every decade (20, 50, 100, 200, ... 1k, 2k) and
        grid lines at every other integer multiple. */
    static PlotAxis logarithmicFrequency (const juce::String& label, double minimumHz, double maximumHz);

    /** Log scale with ticks and grid lines at the powers of ten. */
    static PlotAxis logarithmicDecades (const juce::String& label, double minimum, double maximum);

    /** Where value lies between minimum (0) and maximum (1); not finite for a value that the
        scale cannot show (zero or less on a log scale). */
    double proportionOf (double value) const;
};

/** The highest finite ys[i] whose xs[i] lies within xRange; nothing when there is none. */
std::optional<double> highestWithin (const std::vector<double>& xs, const std::vector<double>& ys, juce::Range<double> xRange);

/** A curve's entry in the legend. */
struct LegendEntry
{
    juce::String name;
    juce::Colour colour;
};

/** The common frame of every plot: the layout of title, axes and plot area within the given
    bounds, their drawing, and curves mapped into the plot area. */
class PlotFrame
{
public:
    PlotFrame (juce::Rectangle<int> bounds, PlotAxis xAxis, PlotAxis yAxis);

    juce::Rectangle<float> getPlotArea() const { return plotArea; }

    /** Background, title, grid, ticks with their labels and the axis labels. */
    void drawFrame (juce::Graphics& g, const juce::String& title) const;

    /** The curve through the points (xs[i], ys[i]), clipped to the plot area. A NaN breaks the
        curve; infinities and values far off the range are pinned just outside it, so that a
        level of minus infinity dives off the bottom. Where many points share one pixel column
        they become a vertical stroke from their lowest to their highest. */
    void drawCurve (juce::Graphics& g,
                    const std::vector<double>& xs,
                    const std::vector<double>& ys,
                    juce::Colour colour,
                    float thickness) const;

    /** The area between the curve and the bottom of the plot area, filled; values are pinned
        as by drawCurve, but a NaN counts as minus infinity. */
    void fillBelowCurve (juce::Graphics& g,
                         const std::vector<double>& xs,
                         const std::vector<double>& ys,
                         juce::Colour colour) const;

    /** A vertical marker line across the plot area at x. */
    void drawMarker (juce::Graphics& g, double x, juce::Colour colour) const;

    /** A box in the top right corner of the plot area naming each curve in its colour. */
    void drawLegend (juce::Graphics& g, const std::vector<LegendEntry>& entries) const;

    juce::Point<float> toScreen (double x, double y) const;

private:
    void drawTitle (juce::Graphics& g, const juce::String& title) const;
    void drawGrid (juce::Graphics& g) const;
    void drawXTicks (juce::Graphics& g) const;
    void drawYTicks (juce::Graphics& g) const;
    void drawAxisLabels (juce::Graphics& g) const;
    juce::Path tracePath (const std::vector<double>& xs, const std::vector<double>& ys) const;
    float screenX (double x) const;
    float screenY (double y) const;
    float pinnedScreenY (double y) const;

    juce::Rectangle<int> bounds;
    PlotAxis xAxis;
    PlotAxis yAxis;
    juce::Rectangle<float> plotArea;
};
