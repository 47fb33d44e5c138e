#include "plots/PlotFrame.h"

#include "plots/PlotStyle.h"

#include <cmath>
#include <limits>
#include <utility>

namespace
{
// Room around the plot area for the title, the tick labels and the axis labels, in pixels.
constexpr int leftMargin = 92;
constexpr int rightMargin = 32;
constexpr int topMargin = 60;
constexpr int bottomMargin = 74;

constexpr float tickLength = 5.0f;
constexpr float tickLabelGap = 8.0f;
constexpr float tickLabelWidth = 80.0f;

// Values pinned this far outside the plot area still draw a steep edge but no huge coordinates.
constexpr float pinnedOverhang = 4.0f;

constexpr double rangeTolerance = 1.0e-9;

/** At most three decimals, without trailing zeros: 0.5, 2, 12.5, 0.001. */
juce::String compactNumber (double value)
{
    auto text = juce::String (value, 3);

    if (text.containsChar ('.'))
        text = text.trimCharactersAtEnd ("0").trimCharactersAtEnd (".");

    return text == "-0" ? juce::String ("0") : text;
}

juce::String frequencyText (double hz)
{
    return hz >= 1000.0 ? compactNumber (hz / 1000.0) + "k" : compactNumber (hz);
}

double niceStep (double span, int targetTickCount)
{
    const auto rawStep = span / juce::jmax (1, targetTickCount);
    const auto magnitude = std::pow (10.0, std::floor (std::log10 (rawStep)));

    for (auto multiple : { 1.0, 2.0, 5.0 })
        if (multiple * magnitude >= rawStep * (1.0 - rangeTolerance))
            return multiple * magnitude;

    return 10.0 * magnitude;
}

bool withinRange (double value, double minimum, double maximum)
{
    const auto slack = (maximum - minimum) * rangeTolerance;
    return value >= minimum - slack && value <= maximum + slack;
}

/** multiple × 10^decade for every decade the range touches and every given multiple, within it. */
std::vector<double> decadeMultiples (double minimum, double maximum, std::initializer_list<double> multiples)
{
    std::vector<double> values;

    for (auto decade = (int) std::floor (std::log10 (minimum)); decade <= (int) std::ceil (std::log10 (maximum)); ++decade)
        for (auto multiple : multiples)
            if (const auto value = multiple * std::pow (10.0, decade);
                value >= minimum * (1.0 - rangeTolerance) && value <= maximum * (1.0 + rangeTolerance))
                values.push_back (value);

    return values;
}

/** Accumulates the points of one pixel column, so that dense data draws a stroke per column
    rather than thousands of overlapping segments. */
struct PixelColumn
{
    int index = std::numeric_limits<int>::min();
    float x = 0.0f, first = 0.0f, lowest = 0.0f, highest = 0.0f, last = 0.0f;

    void start (int newIndex, float px, float py)
    {
        index = newIndex;
        x = px;
        first = lowest = highest = last = py;
    }

    void add (float py)
    {
        lowest = juce::jmin (lowest, py);
        highest = juce::jmax (highest, py);
        last = py;
    }

    void appendTo (juce::Path& path, bool startsSubPath) const
    {
        if (startsSubPath)
            path.startNewSubPath (x, first);
        else
            path.lineTo (x, first);

        if (lowest != highest)
        {
            path.lineTo (x, lowest);
            path.lineTo (x, highest);
            path.lineTo (x, last);
        }
    }
};
} // namespace

//==============================================================================
std::optional<double> highestWithin (const std::vector<double>& xs, const std::vector<double>& ys, juce::Range<double> xRange)
{
    std::optional<double> highest;

    for (size_t i = 0; i < juce::jmin (xs.size(), ys.size()); ++i)
        if (xRange.contains (xs[i]) && std::isfinite (ys[i]))
            highest = juce::jmax (highest.value_or (ys[i]), ys[i]);

    return highest;
}

PlotAxis PlotAxis::linear (const juce::String& label, double minimum, double maximum, int targetTickCount)
{
    PlotAxis axis { label, minimum, maximum, false, {}, {}, compactNumber };
    const auto step = niceStep (maximum - minimum, targetTickCount);

    for (auto index = std::ceil (minimum / step - rangeTolerance); withinRange (index * step, minimum, maximum); ++index)
        axis.ticks.push_back (index * step);

    return axis;
}

PlotAxis PlotAxis::logarithmicFrequency (const juce::String& label, double minimumHz, double maximumHz)
{
    return { label, minimumHz, maximumHz, true,
             decadeMultiples (minimumHz, maximumHz, { 1.0, 2.0, 5.0 }),
             decadeMultiples (minimumHz, maximumHz, { 3.0, 4.0, 6.0, 7.0, 8.0, 9.0 }),
             frequencyText };
}

PlotAxis PlotAxis::logarithmicDecades (const juce::String& label, double minimum, double maximum)
{
    return { label, minimum, maximum, true, decadeMultiples (minimum, maximum, { 1.0 }), {}, compactNumber };
}

double PlotAxis::proportionOf (double value) const
{
    if (! logarithmic)
        return (value - minimum) / (maximum - minimum);

    if (value <= 0.0)
        return std::numeric_limits<double>::quiet_NaN();

    return std::log (value / minimum) / std::log (maximum / minimum);
}

//==============================================================================
PlotFrame::PlotFrame (juce::Rectangle<int> boundsToUse, PlotAxis x, PlotAxis y)
    : bounds (boundsToUse),
      xAxis (std::move (x)),
      yAxis (std::move (y)),
      plotArea (bounds.withTrimmedLeft (leftMargin)
                    .withTrimmedRight (rightMargin)
                    .withTrimmedTop (topMargin)
                    .withTrimmedBottom (bottomMargin)
                    .toFloat())
{
}

float PlotFrame::screenX (double x) const
{
    return plotArea.getX() + (float) xAxis.proportionOf (x) * plotArea.getWidth();
}

float PlotFrame::screenY (double y) const
{
    return plotArea.getBottom() - (float) yAxis.proportionOf (y) * plotArea.getHeight();
}

float PlotFrame::pinnedScreenY (double y) const
{
    const auto top = plotArea.getY() - pinnedOverhang;
    const auto bottom = plotArea.getBottom() + pinnedOverhang;

    if (std::isinf (y))
        return y > 0.0 ? top : bottom;

    return juce::jlimit (top, bottom, screenY (y));
}

juce::Point<float> PlotFrame::toScreen (double x, double y) const
{
    return { screenX (x), screenY (y) };
}

void PlotFrame::drawFrame (juce::Graphics& g, const juce::String& title) const
{
    g.setColour (PlotStyle::background);
    g.fillRect (bounds);
    g.setColour (PlotStyle::plotArea);
    g.fillRect (plotArea);

    drawGrid (g);
    drawTitle (g, title);
    drawXTicks (g);
    drawYTicks (g);
    drawAxisLabels (g);

    g.setColour (PlotStyle::frame);
    g.drawRect (plotArea, 1.0f);
}

void PlotFrame::drawTitle (juce::Graphics& g, const juce::String& title) const
{
    g.setColour (PlotStyle::text);
    g.setFont (PlotStyle::titleFont());
    g.drawText (title,
                plotArea.withY ((float) bounds.getY()).withHeight (plotArea.getY() - (float) bounds.getY()),
                juce::Justification::centred);
}

void PlotFrame::drawGrid (juce::Graphics& g) const
{
    const auto drawVerticals = [&] (const std::vector<double>& values)
    {
        for (auto x : values)
            g.drawVerticalLine (juce::roundToInt (screenX (x)), plotArea.getY(), plotArea.getBottom());
    };
    const auto drawHorizontals = [&] (const std::vector<double>& values)
    {
        for (auto y : values)
            g.drawHorizontalLine (juce::roundToInt (screenY (y)), plotArea.getX(), plotArea.getRight());
    };

    g.setColour (PlotStyle::grid.withMultipliedAlpha (0.55f));
    drawVerticals (xAxis.minorTicks);
    drawHorizontals (yAxis.minorTicks);

    g.setColour (PlotStyle::grid);
    drawVerticals (xAxis.ticks);
    drawHorizontals (yAxis.ticks);
}

void PlotFrame::drawXTicks (juce::Graphics& g) const
{
    g.setFont (PlotStyle::tickFont());
    const auto font = g.getCurrentFont();
    const auto labelTop = plotArea.getBottom() + tickLabelGap;
    auto freeFrom = std::numeric_limits<float>::lowest();

    for (auto x : xAxis.ticks)
    {
        const auto px = screenX (x);
        g.setColour (PlotStyle::frame);
        g.drawLine (px, plotArea.getBottom(), px, plotArea.getBottom() + tickLength);

        // A label that would touch the one before it is left out rather than overprinted.
        const auto text = xAxis.tickText (x);
        const auto width = juce::GlyphArrangement::getStringWidth (font, text);

        if (px - width * 0.5f < freeFrom)
            continue;

        g.setColour (PlotStyle::secondaryText);
        g.drawText (text, juce::Rectangle<float> (px - tickLabelWidth * 0.5f, labelTop, tickLabelWidth, font.getHeight()),
                    juce::Justification::centredTop);
        freeFrom = px + width * 0.5f + font.getHeight() * 0.5f;
    }
}

void PlotFrame::drawYTicks (juce::Graphics& g) const
{
    g.setFont (PlotStyle::tickFont());
    const auto labelHeight = g.getCurrentFont().getHeight();

    for (auto y : yAxis.ticks)
    {
        const auto py = screenY (y);
        g.setColour (PlotStyle::frame);
        g.drawLine (plotArea.getX() - tickLength, py, plotArea.getX(), py);

        g.setColour (PlotStyle::secondaryText);
        g.drawText (yAxis.tickText (y),
                    juce::Rectangle<float> (plotArea.getX() - tickLabelGap - tickLabelWidth, py - labelHeight * 0.5f,
                                            tickLabelWidth, labelHeight),
                    juce::Justification::centredRight);
    }
}

void PlotFrame::drawAxisLabels (juce::Graphics& g) const
{
    g.setColour (PlotStyle::text);
    g.setFont (PlotStyle::axisLabelFont());
    const auto labelHeight = g.getCurrentFont().getHeight();

    g.drawText (xAxis.label,
                plotArea.withY ((float) bounds.getBottom() - labelHeight * 1.8f).withHeight (labelHeight),
                juce::Justification::centred);

    // The y label reads upwards along the left edge.
    const auto centre = juce::Point<float> ((float) bounds.getX() + labelHeight, plotArea.getCentreY());
    const juce::Graphics::ScopedSaveState state (g);
    g.addTransform (juce::AffineTransform::rotation (-juce::MathConstants<float>::halfPi, centre.x, centre.y));
    g.drawText (yAxis.label,
                juce::Rectangle<float> (plotArea.getHeight(), labelHeight).withCentre (centre),
                juce::Justification::centred);
}

juce::Path PlotFrame::tracePath (const std::vector<double>& xs, const std::vector<double>& ys) const
{
    juce::Path path;
    PixelColumn column;
    bool columnOpen = false;
    bool startsSubPath = true;

    const auto closeColumn = [&]
    {
        if (columnOpen)
            column.appendTo (path, std::exchange (startsSubPath, false));

        columnOpen = false;
    };

    for (size_t i = 0; i < juce::jmin (xs.size(), ys.size()); ++i)
    {
        const auto px = screenX (xs[i]);

        if (std::isnan (px) || std::isnan (ys[i]))
        {
            closeColumn();
            startsSubPath = true;
            continue;
        }

        const auto py = pinnedScreenY (ys[i]);
        const auto columnIndex = (int) std::floor (px);

        if (columnOpen && columnIndex == column.index)
        {
            column.add (py);
            continue;
        }

        closeColumn();
        column.start (columnIndex, px, py);
        columnOpen = true;
    }

    closeColumn();
    return path;
}

void PlotFrame::drawCurve (juce::Graphics& g,
                           const std::vector<double>& xs,
                           const std::vector<double>& ys,
                           juce::Colour colour,
                           float thickness) const
{
    const juce::Graphics::ScopedSaveState state (g);
    g.reduceClipRegion (plotArea.toNearestInt());
    g.setColour (colour);
    g.strokePath (tracePath (xs, ys), juce::PathStrokeType (thickness, juce::PathStrokeType::curved));
}

void PlotFrame::fillBelowCurve (juce::Graphics& g,
                                const std::vector<double>& xs,
                                const std::vector<double>& ys,
                                juce::Colour colour) const
{
    const auto count = juce::jmin (xs.size(), ys.size());

    if (count == 0)
        return;

    const auto bottom = plotArea.getBottom() + pinnedOverhang;
    juce::Path area;
    area.startNewSubPath (screenX (xs.front()), bottom);

    for (size_t i = 0; i < count; ++i)
        area.lineTo (screenX (xs[i]), std::isnan (ys[i]) ? bottom : pinnedScreenY (ys[i]));

    area.lineTo (screenX (xs[count - 1]), bottom);
    area.closeSubPath();

    const juce::Graphics::ScopedSaveState state (g);
    g.reduceClipRegion (plotArea.toNearestInt());
    g.setColour (colour);
    g.fillPath (area);
}

void PlotFrame::drawMarker (juce::Graphics& g, double x, juce::Colour colour) const
{
    const auto px = screenX (x);

    if (! plotArea.getHorizontalRange().contains (px))
        return;

    const float dashes[] { 6.0f, 4.0f };
    g.setColour (colour);
    g.drawDashedLine ({ px, plotArea.getY(), px, plotArea.getBottom() }, dashes, 2, 1.0f);
}

void PlotFrame::drawLegend (juce::Graphics& g, const std::vector<LegendEntry>& entries) const
{
    constexpr float padding = 10.0f;
    constexpr float swatchLength = 26.0f;
    constexpr float swatchGap = 8.0f;
    constexpr float rowHeight = 22.0f;

    g.setFont (PlotStyle::legendFont());
    const auto font = g.getCurrentFont();

    float textWidth = 0.0f;
    for (const auto& entry : entries)
        textWidth = juce::jmax (textWidth, juce::GlyphArrangement::getStringWidth (font, entry.name));

    const auto width = padding * 2.0f + swatchLength + swatchGap + textWidth;
    const auto height = padding * 2.0f + rowHeight * (float) entries.size();
    const juce::Rectangle<float> box (plotArea.getRight() - padding - width, plotArea.getY() + padding, width, height);

    g.setColour (PlotStyle::background.withAlpha (0.9f));
    g.fillRoundedRectangle (box, 4.0f);
    g.setColour (PlotStyle::frame);
    g.drawRoundedRectangle (box, 4.0f, 1.0f);

    auto row = box.reduced (padding).withHeight (rowHeight);

    for (const auto& entry : entries)
    {
        g.setColour (entry.colour);
        g.fillRect (juce::Rectangle<float> (row.getX(), row.getCentreY() - 1.5f, swatchLength, 3.0f));
        g.setColour (PlotStyle::text);
        g.drawText (entry.name, row.withTrimmedLeft (swatchLength + swatchGap), juce::Justification::centredLeft);
        row.translate (0.0f, rowHeight);
    }
}
