#pragma once

#include "plots/PlotView.h"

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

    /** Places the ticks anew for another range, as the factory that made the axis placed them
        but no more than about mostTicks of them (unless 0); empty where the plot set its ticks
        itself, which then stay where they are. */
    std::function<void (PlotAxis&, int mostTicks)> placeTicks;

    /** Ticks every 1, 2 or 5 times a power of ten, as many as fit about targetTickCount. */
    static PlotAxis linear (const juce::String& label, double minimum, double maximum, int targetTickCount);

    /** Linear over the middle of values, from the quantile to 1 - quantile of the finite ones
        (a few wild values cannot squash the rest), widened each way by widening times that span
        and to at least shortestSpan; reaching alsoShown too where given. 0 without values. */
    static PlotAxis middleOf (const juce::String& label, std::vector<double> values, double quantile, double widening,
                              double shortestSpan, std::optional<double> alsoShown = {});

    /** Log scale with ticks at 1, 2 and 5 of every decade (20, 50, 100, 200, ... 1k, 2k) and
        grid lines at every other integer multiple. */
    static PlotAxis logarithmicFrequency (const juce::String& label, double minimumHz, double maximumHz);

    /** Log scale with ticks and grid lines at the powers of ten. */
    static PlotAxis logarithmicDecades (const juce::String& label, double minimum, double maximum);

    /** Where value lies between minimum (0) and maximum (1); not finite for a value that the
        scale cannot show (zero or less on a log scale). */
    double proportionOf (double value) const;

    /** The same axis over another range, its ticks placed for it: no more than about
        mostTicks of them, unless 0. */
    PlotAxis withRange (juce::Range<double> range, int mostTicks = 0) const;
};

/** The highest finite ys[i] whose xs[i] lies within xRange; nothing when there is none. */
std::optional<double> highestWithin (const std::vector<double>& xs, const std::vector<double>& ys, juce::Range<double> xRange);

/** A curve's entry in the legend. */
struct LegendEntry
{
    juce::String name;
    juce::Colour colour;
};

/** Where a text goes, in which font: an axis label's area is that of its text unrotated. */
struct TextPlacement
{
    juce::String text;
    juce::Font font;
    juce::Rectangle<float> area;
};

/** One of several measurements' curves over frequency, in dB, drawn over one another. */
struct NamedFrequencyCurve
{
    juce::String name; // its legend entry
    juce::Colour colour;
    std::vector<double> frequenciesHz;
    std::vector<double> levelsDb; // at frequenciesHz
};

/** The common frame of every plot: the layout of title, axes and plot area within the given
    bounds, their drawing, and curves mapped into the plot area. Smaller than the report
    pictures, the text and the margins shrink with the bounds, down to what stays legible. */
class PlotFrame
{
public:
    /** The axes' ranges, unless a view gives others; then their ticks are placed for the view,
        as many as have room. */
    PlotFrame (juce::Rectangle<int> bounds, PlotAxis xAxis, PlotAxis yAxis, const std::optional<PlotView>& view = {});

    juce::Rectangle<float> getPlotArea() const { return plotArea; }

    /** Where the plot area of a frame of these bounds lies. */
    static juce::Rectangle<float> plotAreaWithin (juce::Rectangle<int> bounds);

    /** The x axis's label below the plot area and the y axis's along its left edge, each in a
        font small enough for its whole text to fit. */
    TextPlacement xLabelPlacement() const;
    TextPlacement yLabelPlacement() const;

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

    /** Each curve in its colour, and the legend naming them. */
    void drawNamedCurves (juce::Graphics& g, const std::vector<NamedFrequencyCurve>& curves) const;

    /** A box naming each curve in its colour, in the corner of the plot area that the curves
        drawn so far cross least (the top right one of those that they leave empty), in as
        many columns as keep it within about half the plot area's height. */
    void drawLegend (juce::Graphics& g, const std::vector<LegendEntry>& entries) const;

    /** Where drawLegend puts the box of these entries. */
    juce::Rectangle<float> legendArea (const std::vector<LegendEntry>& entries) const;

    juce::Point<float> toScreen (double x, double y) const;

private:
    void drawTitle (juce::Graphics& g, const juce::String& title) const;
    void drawGrid (juce::Graphics& g) const;
    void drawXTicks (juce::Graphics& g) const;
    void drawYTicks (juce::Graphics& g) const;
    void drawAxisLabels (juce::Graphics& g) const;
    juce::Path tracePath (const std::vector<double>& xs, const std::vector<double>& ys) const;
    void recordCovered (const juce::Path& path) const;
    juce::Font scaledFont (const juce::Font& font, float smallestHeight) const;
    TextPlacement fittedLabel (const juce::String& text, juce::Range<float> preferred, juce::Range<float> widest) const;

    struct LegendLayout
    {
        juce::Font font;
        float padding, swatchLength, swatchGap, rowHeight, columnWidth;
        int rows, columns;
    };

    LegendLayout legendLayout (const std::vector<LegendEntry>& entries) const;
    float screenX (double x) const;
    float screenY (double y) const;
    float pinnedScreenY (double y) const;

    juce::Rectangle<int> bounds;
    PlotAxis xAxis;
    PlotAxis yAxis;
    float scale;
    juce::Rectangle<float> plotArea;

    // Where the curves run, sampled every few pixels, so that the legend can keep clear of
    // them: a record of what has been drawn rather than part of the frame's layout.
    mutable std::vector<juce::Point<float>> coveredPoints;
};
