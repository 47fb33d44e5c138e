/*
 * Lays out and paints a plot: axes that choose their own ticks, and a frame that maps values to
 * pixels and draws grid, labels, curves, markers and legend. The constructor scales the margins to
 * the bounds and, given a view, swaps the axis ranges and places the ticks anew. drawFrame must
 * come first, since it fills the whole bounds. drawCurve then records where its line runs in
 * coveredPoints, which legendArea reads to find the emptiest corner, so the legend must be drawn
 * after the curves.
 */
#include "plots/PlotFrame.h"

#include "plots/PlotStyle.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <utility>

namespace
{
// Room around the plot area for the title, the tick labels and the axis labels, in pixels at
// the report pictures' size.
constexpr float leftMargin = 92.0f;
constexpr float rightMargin = 32.0f;
constexpr float topMargin = 60.0f;
constexpr float bottomMargin = 74.0f;

// Below this size the layout shrinks with the bounds, at most to smallestScale of itself; text
// stops shrinking at the smallest heights that stay legible.
constexpr float fullLayoutWidth = 1100.0f;
constexpr float fullLayoutHeight = 640.0f;
constexpr float smallestScale = 0.6f;
constexpr float smallestTitleHeight = 14.0f;
constexpr float smallestLabelHeight = 12.0f;
constexpr float smallestTickHeight = 11.0f;
constexpr float smallestLegendHeight = 11.0f;

// The legend stays within about this share of the plot area's height, in more columns if need be.
constexpr float legendHeightShare = 0.55f;
// A curve is taken as covering a corner where it passes within this many pixels of the legend.
constexpr float legendClearance = 3.0f;
// The curves are recorded for the legend at points this many pixels apart.
constexpr float coverageStep = 3.0f;

constexpr float tickLength = 5.0f;
constexpr float tickLabelGap = 8.0f;
constexpr float tickLabelWidth = 80.0f;

// Values pinned this far outside the plot area still draw a steep edge but no huge coordinates.
constexpr float pinnedOverhang = 4.0f;

// Relative slack, so that a tick which rounding puts a hair beyond the end of a range is still
// kept.
constexpr double rangeTolerance = 1.0e-9;

/** At most three decimals, without trailing zeros: 0.5, 2, 12.5, 0.001. */
juce::String compactNumber (double value)
{
    // 12.5 comes as "12.500" and ends as "12.5"; 100 comes as "100.000", loses its zeros as far as
    // the point and then the point, and keeps its own zeros. -0.0001 rounds to "-0.000" and would
    // end as "-0", hence the last check.
    auto text = juce::String (value, 3);

    if (text.containsChar ('.'))
        text = text.trimCharactersAtEnd ("0").trimCharactersAtEnd (".");

    return text == "-0" ? juce::String ("0") : text;
}

juce::String frequencyText (double hz)
{
    return hz >= 1000.0 ? compactNumber (hz / 1000.0) + "k" : compactNumber (hz);
}

/** The font, made smaller if need be for the whole text to fit into length: cut, it would lose
    the unit at its end, or the end of a title. */
juce::Font shrunkToFit (juce::Font font, const juce::String& text, float length)
{
    // Shrinks in steps of 5 % and gives up at a height of 1, so the loop ends even when length is
    // zero or negative; the text may then still be too wide.
    while (juce::GlyphArrangement::getStringWidth (font, text) > length && font.getHeight() > 1.0f)
        font = font.withHeight (font.getHeight() * 0.95f);

    return font;
}

float layoutScaleOf (juce::Rectangle<int> bounds)
{
    // The tighter side decides: 880 by 640 gives the smaller of 0.8 and 1, so 0.8.
    return juce::jlimit (smallestScale, 1.0f, juce::jmin ((float) bounds.getWidth() / fullLayoutWidth,
                                                          (float) bounds.getHeight() / fullLayoutHeight));
}

// The smallest of 1, 2, 5 or 10 times a power of ten that is no smaller than span /
// targetTickCount. A span of 800 with 5 ticks wants 160: the magnitude is 100, 1 × 100 is too
// small, so the step is 200. The span must be above zero, as its logarithm is taken.
double niceStep (double span, int targetTickCount)
{
    const auto rawStep = span / juce::jmax (1, targetTickCount);
    const auto magnitude = std::pow (10.0, std::floor (std::log10 (rawStep)));

    // The tolerance lets a raw step that rounding has put just above 2 still take 2 instead of
    // jumping to 5.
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

std::vector<double> linearTicks (double minimum, double maximum, int targetTickCount)
{
    std::vector<double> ticks;
    const auto step = niceStep (maximum - minimum, targetTickCount);

    // Ticks are whole multiples of the step, not offsets from the minimum: -55 to 5 in steps of 10
    // gives -50 to 0. Multiplying the index instead of adding up steps keeps rounding errors from
    // growing along the axis.
    for (auto index = std::ceil (minimum / step - rangeTolerance); withinRange (index * step, minimum, maximum); ++index)
        ticks.push_back (index * step);

    return ticks;
}

/** multiple × 10^decade for every decade the range touches and every given multiple, within it. */
std::vector<double> decadeMultiples (double minimum, double maximum, std::initializer_list<double> multiples)
{
    // Needs a minimum above zero. For 20 to 20000 the decades run from 1 to 5, and the multiples
    // 1, 2 and 5 leave 20, 50, 100 and so on up to 20000. With the multiples given in rising order
    // the result rises too, which the label spacing in drawXTicks relies on.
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

    // The stroke goes from the first value through both extremes to the last: y values 10, 4, 12,
    // 8 draw 10, 4, 12, 8. That covers the column's full height, and the lines to the neighbouring
    // columns still join at the values that are really next to them. A column with a single height
    // adds one point.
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
    // Pairs beyond the shorter list are ignored, and so are infinite and NaN values. The result is
    // empty when nothing qualifies, which callers must tell apart from a level of 0. The range
    // leaves out its own end, so a point exactly there does not count.
    std::optional<double> highest;

    for (size_t i = 0; i < juce::jmin (xs.size(), ys.size()); ++i)
        if (xRange.contains (xs[i]) && std::isfinite (ys[i]))
            highest = juce::jmax (highest.value_or (ys[i]), ys[i]);

    return highest;
}

// Spans the values between the given quantile and its mirror image, so that a few outliers do not
// stretch the axis; alsoShown is then included whatever the values are.
PlotAxis PlotAxis::middleOf (const juce::String& label, std::vector<double> values, double quantile, double widening,
                            double shortestSpan, std::optional<double> alsoShown)
{
    // NaN has to go before the sort, which needs values that can be ordered.
    values.erase (std::remove_if (values.begin(), values.end(), [] (double v) { return ! std::isfinite (v); }), values.end());
    auto low = alsoShown.value_or (0.0), high = low;

    if (! values.empty())
    {
        std::sort (values.begin(), values.end());
        // Positions are rounded down: with 11 sorted values and a quantile of 0.1 the range runs
        // from index 1 to index 9. The quantile must lie between 0 and 0.5 for the two ends to
        // stay in order.
        const auto lowest = values[(size_t) (quantile * (double) (values.size() - 1))];
        const auto highest = values[(size_t) ((1.0 - quantile) * (double) (values.size() - 1))];
        low = alsoShown.has_value() ? juce::jmin (low, lowest) : lowest;
        high = alsoShown.has_value() ? juce::jmax (high, highest) : highest;
    }

    // Values from 2 to 4 with a widening of 0.1 and a shortest span of 10 take the larger of 0.2
    // and 4 on both sides, giving -2 to 8. Without any values, low equals high and the shortest
    // span alone sets the range.
    const auto wideningEachWay = juce::jmax (widening * (high - low), 0.5 * (shortestSpan - (high - low)));
    return linear (label, low - wideningEachWay, high + wideningEachWay, 8);
}

PlotAxis PlotAxis::linear (const juce::String& label, double minimum, double maximum, int targetTickCount)
{
    PlotAxis axis { label, minimum, maximum, false, {}, {}, compactNumber, {} };
    // The function is handed the axis instead of capturing it, so a copy made by withRange places
    // ticks in itself and not in the original. A mostTicks of 0 or less means no limit beyond the
    // axis's own target.
    axis.placeTicks = [targetTickCount] (PlotAxis& a, int mostTicks)
    {
        a.ticks = linearTicks (a.minimum, a.maximum, mostTicks > 0 ? juce::jmin (targetTickCount, mostTicks) : targetTickCount);
    };
    axis.placeTicks (axis, 0);
    return axis;
}

PlotAxis PlotAxis::logarithmicFrequency (const juce::String& label, double minimumHz, double maximumHz)
{
    PlotAxis axis { label, minimumHz, maximumHz, true, {}, {}, frequencyText, {} };
    axis.placeTicks = [] (PlotAxis& a, int)
    {
        // From 1100 to 1900 Hz none of these multiples fits, so the fallback below steps by 200
        // and labels 1.2k, 1.4k, 1.6k and 1.8k. The minor ticks are cleared then, as they would
        // not line up with even steps.
        a.ticks = decadeMultiples (a.minimum, a.maximum, { 1.0, 2.0, 5.0 });
        a.minorTicks = decadeMultiples (a.minimum, a.maximum, { 3.0, 4.0, 6.0, 7.0, 8.0, 9.0 });

        // Zoomed in between two of them: round steps, as on a linear axis, still label it.
        if (a.ticks.size() < 2)
        {
            a.ticks = linearTicks (a.minimum, a.maximum, 5);
            a.minorTicks.clear();
        }
    };
    axis.placeTicks (axis, 0);
    return axis;
}

PlotAxis PlotAxis::logarithmicDecades (const juce::String& label, double minimum, double maximum)
{
    PlotAxis axis { label, minimum, maximum, true, {}, {}, compactNumber, {} };
    axis.placeTicks = [] (PlotAxis& a, int)
    {
        // Tries three densities until at least two ticks fit. 0.2 to 50 holds 1 and 10 and stops
        // here; 2 to 50 holds just 10, so it moves on to 2, 5, 10, 20 and 50.
        a.ticks = decadeMultiples (a.minimum, a.maximum, { 1.0 });

        if (a.ticks.size() < 2)
            a.ticks = decadeMultiples (a.minimum, a.maximum, { 1.0, 2.0, 5.0 });

        if (a.ticks.size() < 2)
            a.ticks = linearTicks (a.minimum, a.maximum, 5);
    };
    axis.placeTicks (axis, 0);
    return axis;
}

PlotAxis PlotAxis::withRange (juce::Range<double> range, int mostTicks) const
{
    // Works on a copy and leaves this axis as it was. An axis without placeTicks keeps its old
    // ticks, which is why the drawing code checks them against the range again.
    auto axis = *this;
    axis.minimum = range.getStart();
    axis.maximum = range.getEnd();

    if (axis.placeTicks)
        axis.placeTicks (axis, mostTicks);

    return axis;
}

// Not limited to 0 to 1: values outside the range give positions outside the plot area, which the
// curve drawing needs for lines that leave it.
double PlotAxis::proportionOf (double value) const
{
    if (! logarithmic)
        return (value - minimum) / (maximum - minimum);

    // A logarithmic axis has no place for zero or less; the NaN makes tracePath break the curve
    // there.
    if (value <= 0.0)
        return std::numeric_limits<double>::quiet_NaN();

    // On an axis from 20 to 20000, 200 lies at log 10 / log 1000, a third of the way along.
    return std::log (value / minimum) / std::log (maximum / minimum);
}

//==============================================================================
PlotFrame::PlotFrame (juce::Rectangle<int> boundsToUse, PlotAxis x, PlotAxis y, const std::optional<PlotView>& view)
    : bounds (boundsToUse),
      xAxis (std::move (x)),
      yAxis (std::move (y)),
      scale (layoutScaleOf (boundsToUse)),
      plotArea (plotAreaWithin (boundsToUse))
{
    // Without a view the axes keep the ranges and ticks they were built with, whatever the size of
    // the picture.
    if (! view.has_value())
        return;

    // Labels about four of their heights apart across, two apart upwards.
    const auto tickHeight = scaledFont (PlotStyle::tickFont(), smallestTickHeight).getHeight();
    // A plot area 976 wide with tick text 16 high allows 976 / 72, so 13 ticks. A linear axis
    // still takes its own target if that is lower, and the logarithmic ones ignore the limit.
    xAxis = xAxis.withRange (view->x, juce::jmax (2, (int) (plotArea.getWidth() / (tickHeight * 4.5f))));
    yAxis = yAxis.withRange (view->y, juce::jmax (2, (int) (plotArea.getHeight() / (tickHeight * 2.2f))));
}

juce::Rectangle<float> PlotFrame::plotAreaWithin (juce::Rectangle<int> bounds)
{
    // Whole pixels, so that the frame and the grid stay sharp.
    const auto scale = layoutScaleOf (bounds);
    // At full scale 1100 by 640 leaves a plot area of 976 by 506; at 0.6 the left margin of 92
    // becomes 55. The scale is worked out from bounds here, so the result does not depend on the
    // frame's members.
    const auto margin = [scale] (float full) { return (int) std::round (full * scale); };
    return bounds.withTrimmedLeft (margin (leftMargin))
        .withTrimmedRight (margin (rightMargin))
        .withTrimmedTop (margin (topMargin))
        .withTrimmedBottom (margin (bottomMargin))
        .toFloat();
}

juce::Font PlotFrame::scaledFont (const juce::Font& font, float smallestHeight) const
{
    return font.withHeight (juce::jmax (smallestHeight, font.getHeight() * scale));
}

float PlotFrame::screenX (double x) const
{
    return plotArea.getX() + (float) xAxis.proportionOf (x) * plotArea.getWidth();
}

float PlotFrame::screenY (double y) const
{
    // Pixel rows count downwards, so the position is taken up from the bottom edge.
    return plotArea.getBottom() - (float) yAxis.proportionOf (y) * plotArea.getHeight();
}

float PlotFrame::pinnedScreenY (double y) const
{
    const auto top = plotArea.getY() - pinnedOverhang;
    const auto bottom = plotArea.getBottom() + pinnedOverhang;

    // Infinite levels, such as the dB value of a zero, are settled before any arithmetic: they go
    // just past the edge they point to.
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
    // The order is the stacking order: the backgrounds cover whatever was there, the grid lies on
    // the plot area, and the frame comes last so that grid lines do not cut into it.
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
    // Fitted to and centred over the plot area, not the whole picture, whose left margin is wider
    // than its right.
    g.setFont (shrunkToFit (scaledFont (PlotStyle::titleFont(), smallestTitleHeight), title, plotArea.getWidth()));
    g.drawText (title,
                plotArea.withY ((float) bounds.getY()).withHeight (plotArea.getY() - (float) bounds.getY()),
                juce::Justification::centred);
}

void PlotFrame::drawGrid (juce::Graphics& g) const
{
    const auto drawVerticals = [&] (const std::vector<double>& values)
    {
        for (auto x : values)
            if (withinRange (x, xAxis.minimum, xAxis.maximum))
                g.drawVerticalLine (juce::roundToInt (screenX (x)), plotArea.getY(), plotArea.getBottom());
    };
    const auto drawHorizontals = [&] (const std::vector<double>& values)
    {
        for (auto y : values)
            if (withinRange (y, yAxis.minimum, yAxis.maximum))
                g.drawHorizontalLine (juce::roundToInt (screenY (y)), plotArea.getX(), plotArea.getRight());
    };

    // Fainter minor lines go down first, so the major ones lie on top where both fall on the same
    // pixel.
    g.setColour (PlotStyle::grid.withMultipliedAlpha (0.55f));
    drawVerticals (xAxis.minorTicks);
    drawHorizontals (yAxis.minorTicks);

    g.setColour (PlotStyle::grid);
    drawVerticals (xAxis.ticks);
    drawHorizontals (yAxis.ticks);
}

void PlotFrame::drawXTicks (juce::Graphics& g) const
{
    g.setFont (scaledFont (PlotStyle::tickFont(), smallestTickHeight));
    const auto font = g.getCurrentFont();
    const auto labelTop = plotArea.getBottom() + tickLabelGap * scale;
    // The right end of the last label drawn plus a gap; the lowest float lets the first label
    // through.
    auto freeFrom = std::numeric_limits<float>::lowest();

    for (auto x : xAxis.ticks)
    {
        if (! withinRange (x, xAxis.minimum, xAxis.maximum))
            continue;

        const auto px = screenX (x);
        g.setColour (PlotStyle::frame);
        g.drawLine (px, plotArea.getBottom(), px, plotArea.getBottom() + tickLength);

        // A label that would touch the one before it is left out rather than overprinted.
        const auto text = xAxis.tickText (x);
        const auto width = juce::GlyphArrangement::getStringWidth (font, text);

        // The tick mark is already drawn at this point, so a tick that loses its label still shows
        // where it is.
        if (px - width * 0.5f < freeFrom)
            continue;

        g.setColour (PlotStyle::secondaryText);
        g.drawText (text, juce::Rectangle<float> (px - tickLabelWidth * 0.5f, labelTop, tickLabelWidth, font.getHeight()),
                    juce::Justification::centredTop);
        // The gap is half the text height. A label 30 wide at 100 with text 12 high leaves 121
        // free, so the next one of that width must be centred at 136 or beyond.
        freeFrom = px + width * 0.5f + font.getHeight() * 0.5f;
    }
}

void PlotFrame::drawYTicks (juce::Graphics& g) const
{
    g.setFont (scaledFont (PlotStyle::tickFont(), smallestTickHeight));
    const auto labelHeight = g.getCurrentFont().getHeight();
    // Ticks rise in value and so climb the screen; this is the highest pixel row already taken,
    // and the next label has to end above it.
    auto freeAbove = std::numeric_limits<float>::max();

    for (auto y : yAxis.ticks)
    {
        if (! withinRange (y, yAxis.minimum, yAxis.maximum))
            continue;

        const auto py = screenY (y);
        g.setColour (PlotStyle::frame);
        g.drawLine (plotArea.getX() - tickLength, py, plotArea.getX(), py);

        // As on the x axis, a label that would touch the one below it is left out.
        if (py + labelHeight * 0.5f > freeAbove)
            continue;

        g.setColour (PlotStyle::secondaryText);
        g.drawText (yAxis.tickText (y),
                    juce::Rectangle<float> (plotArea.getX() - tickLabelGap * scale - tickLabelWidth, py - labelHeight * 0.5f,
                                            tickLabelWidth, labelHeight),
                    juce::Justification::centredRight);
        // 0.6 instead of 0.5 leaves a tenth of the label's height as a gap: at row 200 with labels
        // 12 high the next one must be centred at 186.8 or higher.
        freeAbove = py - labelHeight * 0.6f;
    }
}

/** The label along the preferred span, or along the widest one if longer than that; smaller if
    longer than that too. area's length is the span's, its height the font's; it lies at 0. */
TextPlacement PlotFrame::fittedLabel (const juce::String& text, juce::Range<float> preferred, juce::Range<float> widest) const
{
    const auto font = scaledFont (PlotStyle::axisLabelFont(), smallestLabelHeight);
    // The choice is made at the unshrunk size, so a long label first gets more room and is made
    // smaller just when that is not enough.
    const auto span = juce::GlyphArrangement::getStringWidth (font, text) <= preferred.getLength() ? preferred : widest;
    const auto fitted = shrunkToFit (font, text, span.getLength());
    return { text, fitted, { span.getStart(), 0.0f, span.getLength(), fitted.getHeight() } };
}

TextPlacement PlotFrame::xLabelPlacement() const
{
    // Centred under the plot area, or under the whole picture.
    auto placement = fittedLabel (xAxis.label, plotArea.getHorizontalRange(), bounds.toFloat().reduced (2.0f, 0.0f).getHorizontalRange());
    // Puts the label's top 1.8 of its heights above the lower edge, which leaves 0.8 of a height
    // below it.
    placement.area.setY ((float) bounds.getBottom() - placement.area.getHeight() * 1.8f);
    return placement;
}

TextPlacement PlotFrame::yLabelPlacement() const
{
    // Along the plot area, or along the whole height of the picture: the strip left of the tick
    // labels holds nothing else.
    auto placement = fittedLabel (yAxis.label, plotArea.getVerticalRange(), bounds.toFloat().reduced (0.0f, 2.0f).getVerticalRange());
    // fittedLabel was given vertical ranges, so this horizontal range really holds pixel rows.
    const auto span = placement.area.getHorizontalRange();
    const auto height = placement.area.getHeight();
    // The area is kept unturned, as a wide flat rectangle around the point where the turned label
    // has its centre. drawAxisLabels rotates about that same centre, so the two must change
    // together.
    const juce::Point<float> centre ((float) bounds.getX() + height, span.getStart() + span.getLength() * 0.5f);
    placement.area = juce::Rectangle<float> (span.getLength(), height).withCentre (centre);
    return placement;
}

void PlotFrame::drawAxisLabels (juce::Graphics& g) const
{
    g.setColour (PlotStyle::text);

    const auto x = xLabelPlacement();
    g.setFont (x.font);
    g.drawText (x.text, x.area, juce::Justification::centred);

    // The y label reads upwards along the left edge.
    const auto y = yLabelPlacement();
    const auto centre = y.area.getCentre();
    // Restores the transform on leaving, so that what is drawn later is not turned as well. The x
    // label has to be drawn before the rotation is added.
    const juce::Graphics::ScopedSaveState state (g);
    g.addTransform (juce::AffineTransform::rotation (-juce::MathConstants<float>::halfPi, centre.x, centre.y));
    g.setFont (y.font);
    g.drawText (y.text, y.area, juce::Justification::centred);
}

// Builds the line in one pass: points are gathered into pixel columns, a NaN ends the current
// piece, and long runs outside the plot area are cut down to their ends. The xs must be in order
// for the columns and runs to shorten the path.
juce::Path PlotFrame::tracePath (const std::vector<double>& xs, const std::vector<double>& ys) const
{
    juce::Path path;
    PixelColumn column;
    bool columnOpen = false;
    bool startsSubPath = true;

    const auto closeColumn = [&]
    {
        // The exchange starts a new piece with this column and makes the following ones continue
        // it, until a gap sets the flag again.
        if (columnOpen)
            column.appendTo (path, std::exchange (startsSubPath, false));

        columnOpen = false;
    };

    const auto addPoint = [&] (float px, double y)
    {
        const auto py = pinnedScreenY (y);
        const auto columnIndex = (int) std::floor (px);

        // Further points in the open column just widen its extent; a new column index first writes
        // out the finished one.
        if (columnOpen && columnIndex == column.index)
        {
            column.add (py);
            return;
        }

        closeColumn();
        column.start (columnIndex, px, py);
        columnOpen = true;
    };

    // Of a run of points beyond one side of the plot area (zoomed in, most of them), only the
    // first and the last can show, in the lines to their neighbours inside: the others would
    // only make the path long to stroke.
    constexpr int noSide = 2;
    constexpr auto noPoint = std::numeric_limits<size_t>::max();
    // noSide differs from -1, 0 and 1, the sides used below, so the first point after a start or a
    // gap is not taken for part of a run.
    auto previousSide = noSide;
    auto heldBeyond = noPoint;

    for (size_t i = 0; i < juce::jmin (xs.size(), ys.size()); ++i)
    {
        const auto px = screenX (xs[i]);

        // A gap: the open column is written out and the next point begins a new piece. A held
        // point is dropped, because the line it would have started leads nowhere.
        if (std::isnan (px) || std::isnan (ys[i]))
        {
            closeColumn();
            startsSubPath = true;
            previousSide = noSide;
            heldBeyond = noPoint;
            continue;
        }

        // -1 is left of the plot area, 1 is right of it and 0 is inside, with a pixel to spare so
        // that points on the edge count as inside.
        const auto side = px < plotArea.getX() - 1.0f ? -1 : (px > plotArea.getRight() + 1.0f ? 1 : 0);

        // With the left edge at 0 and points at -50, -40, -30 and 10, the first is added, -40 is
        // held and then replaced by -30, and reaching 10 adds -30 before 10. The line thus enters
        // the area at its true slope.
        if (side != 0 && side == previousSide)
        {
            heldBeyond = i;
            continue;
        }

        if (heldBeyond != noPoint)
            addPoint (screenX (xs[heldBeyond]), ys[heldBeyond]);

        heldBeyond = noPoint;
        addPoint (px, ys[i]);
        previousSide = side;
    }

    // The last column is still open here. A point held at the end is left out, since no line leads
    // from it back into the area.
    closeColumn();
    return path;
}

void PlotFrame::drawCurve (juce::Graphics& g,
                           const std::vector<double>& xs,
                           const std::vector<double>& ys,
                           juce::Colour colour,
                           float thickness) const
{
    const auto path = tracePath (xs, ys);
    // Recorded for legendArea, so a curve drawn after the legend cannot influence where the legend
    // goes.
    recordCovered (path);

    const juce::Graphics::ScopedSaveState state (g);
    // The clip hides the few pixels by which pinned values overhang the plot area, as well as the
    // lines to points beyond its sides.
    g.reduceClipRegion (plotArea.toNearestInt());
    g.setColour (colour);
    g.strokePath (path, juce::PathStrokeType (thickness, juce::PathStrokeType::curved));
}

void PlotFrame::recordCovered (const juce::Path& path) const
{
    for (juce::PathFlatteningIterator segment (path); segment.next();)
    {
        const juce::Line<float> line (segment.x1, segment.y1, segment.x2, segment.y2);
        // A piece 10 pixels long takes 4 steps, so 5 points 2.5 apart. At least one step keeps the
        // division below valid for a piece without length.
        const auto steps = juce::jmax (1, (int) std::ceil (line.getLength() / coverageStep));

        for (int step = 0; step <= steps; ++step)
            if (const auto point = line.getPointAlongLineProportionally ((float) step / (float) steps); plotArea.contains (point))
                coveredPoints.push_back (point);
    }
}

void PlotFrame::fillBelowCurve (juce::Graphics& g,
                                const std::vector<double>& xs,
                                const std::vector<double>& ys,
                                juce::Colour colour) const
{
    const auto count = juce::jmin (xs.size(), ys.size());

    if (count == 0)
        return;

    // The base lies as far below the plot area as pinned values may, so the lower edge of the fill
    // is hidden by the clip.
    const auto bottom = plotArea.getBottom() + pinnedOverhang;
    juce::Path area;
    area.startNewSubPath (screenX (xs.front()), bottom);

    // A NaN drops the outline to the base instead of breaking it, as the area has to stay one
    // closed shape. The xs need a place on the axis, so they must be above zero on a logarithmic
    // one. The fill is not recorded for the legend.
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

    // Also turns away the NaN that a logarithmic axis gives for zero or less.
    if (! plotArea.getHorizontalRange().contains (px))
        return;

    const float dashes[] { 6.0f, 4.0f };
    g.setColour (colour);
    g.drawDashedLine ({ px, plotArea.getY(), px, plotArea.getBottom() }, dashes, 2, 1.0f);
}

PlotFrame::LegendLayout PlotFrame::legendLayout (const std::vector<LegendEntry>& entries) const
{
    LegendLayout layout { scaledFont (PlotStyle::legendFont(), smallestLegendHeight),
                          10.0f * scale, 26.0f * scale, 8.0f * scale, 22.0f * scale, 0.0f, 0, 1 };

    float textWidth = 0.0f;
    for (const auto& entry : entries)
        textWidth = juce::jmax (textWidth, juce::GlyphArrangement::getStringWidth (layout.font, entry.name));

    // Rows grow with the font where its smallest legible height keeps it from shrinking with the
    // rest of the layout.
    layout.rowHeight = juce::jmax (layout.rowHeight, layout.font.getHeight() * 1.3f);
    layout.columnWidth = layout.swatchLength + layout.swatchGap + textWidth;

    const auto count = juce::jmax ((int) entries.size(), 1);
    // With a plot area 506 high at full scale and rows of 22, (278.3 - 20) / 22 gives 11 rows. 15
    // entries then need 2 columns, and spreading them evenly makes 8 rows. Counting at least one
    // entry and one row keeps both divisions below, and the one in drawLegend, away from zero.
    const auto fittingRows = juce::jmax (1, (int) ((plotArea.getHeight() * legendHeightShare - 2.0f * layout.padding) / layout.rowHeight));
    layout.columns = (count + fittingRows - 1) / fittingRows;
    layout.rows = (count + layout.columns - 1) / layout.columns;
    return layout;
}

juce::Rectangle<float> PlotFrame::legendArea (const std::vector<LegendEntry>& entries) const
{
    const auto layout = legendLayout (entries);
    // One padding more than there are columns: one between neighbours and one at either side.
    const auto width = layout.padding * (float) (layout.columns + 1) + layout.columnWidth * (float) layout.columns;
    const auto height = layout.padding * 2.0f + layout.rowHeight * (float) layout.rows;
    const auto inner = plotArea.reduced (layout.padding);
    const juce::Rectangle<float> box (width, height);

    // The top right first, where it always went, then the other corners.
    const std::array<juce::Rectangle<float>, 4> corners { box.withPosition (inner.getRight() - width, inner.getY()),
                                                          box.withPosition (inner.getPosition()),
                                                          box.withPosition (inner.getRight() - width, inner.getBottom() - height),
                                                          box.withPosition (inner.getX(), inner.getBottom() - height) };
    const auto crossings = [this] (juce::Rectangle<float> area)
    {
        // Widened so that a curve running close beside the box counts as covering it too.
        const auto widened = area.expanded (legendClearance);
        return std::count_if (coveredPoints.begin(), coveredPoints.end(), [&widened] (auto point) { return widened.contains (point); });
    };

    // min_element returns the first of equals, so the order of the corners is the order of
    // preference. With no curves recorded all counts are 0 and the top right wins.
    return *std::min_element (corners.begin(), corners.end(), [&crossings] (auto a, auto b) { return crossings (a) < crossings (b); });
}

void PlotFrame::drawNamedCurves (juce::Graphics& g, const std::vector<NamedFrequencyCurve>& curves) const
{
    std::vector<LegendEntry> legend;

    for (const auto& curve : curves)
    {
        // All curves come before the legend, so their points are known when its corner is chosen.
        drawCurve (g, curve.frequenciesHz, curve.levelsDb, curve.colour, 2.0f);
        legend.push_back ({ curve.name, curve.colour });
    }

    drawLegend (g, legend);
}

void PlotFrame::drawLegend (juce::Graphics& g, const std::vector<LegendEntry>& entries) const
{
    const auto layout = legendLayout (entries);
    const auto box = legendArea (entries);

    g.setColour (PlotStyle::background.withAlpha (0.9f));
    g.fillRoundedRectangle (box, 4.0f);
    g.setColour (PlotStyle::frame);
    g.drawRoundedRectangle (box, 4.0f, 1.0f);
    g.setFont (layout.font);

    const auto firstRow = box.reduced (layout.padding).withHeight (layout.rowHeight).withWidth (layout.columnWidth);

    for (size_t i = 0; i < entries.size(); ++i)
    {
        // Entries fill a column downwards before starting the next: with 8 rows, index 10 lands in
        // column 1, row 2.
        const auto column = (int) i / layout.rows;
        const auto row = firstRow.translated ((float) column * (layout.columnWidth + layout.padding),
                                              (float) ((int) i % layout.rows) * layout.rowHeight);
        g.setColour (entries[i].colour);
        g.fillRect (juce::Rectangle<float> (row.getX(), row.getCentreY() - 1.5f, layout.swatchLength, 3.0f));
        g.setColour (PlotStyle::text);
        g.drawText (entries[i].name, row.withTrimmedLeft (layout.swatchLength + layout.swatchGap), juce::Justification::centredLeft);
    }
}
