/*
 * Finds the point of a plot's curves nearest to the pointer and words its values for a readout.
 * nearestPoint turns a strip of pixels about the pointer into axis values, searches each curve's
 * sorted xs for it and measures the candidates on screen through screenPosition; the CurvePoint it
 * returns is what readoutText expects. A CurvePoint holds only indices, so it is good only as long
 * as the curves it was found in stay unchanged. The functions in ReadoutText are ready-made
 * formatters with units.
 */
#include "plots/ExplorablePlot.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
// The readout looks at the points within this many pixels to the left and right of the
// pointer, and at the nearest one on either side beyond them, where a curve's points are sparse.
constexpr float readoutReachPixels = 8.0f;

/** A plot that gives no unit for an axis reads out the plain value. */
juce::String readoutValueText (const std::function<juce::String (double)>& format, double value)
{
    return format != nullptr ? format (value) : juce::String (value, 2);
}
} // namespace

PlotDrawing ExplorablePlot::fileDrawing() const
{
    // Captures a copy of the draw function instead of this, so the returned drawing stays usable
    // after the ExplorablePlot is gone.
    return [drawOver = draw] (juce::Graphics& g, juce::Rectangle<int> bounds) { drawOver (g, bounds, std::nullopt); };
}

juce::Point<float> ExplorablePlot::screenPosition (const PlotView& view, juce::Rectangle<float> plotArea, CurvePoint point) const
{
    // The indices are not checked here; they must lie within the curves, as those from
    // nearestPoint do.
    const auto& curve = curves[point.curve];
    const auto across = ViewAxis::proportionOf (view.x, curve.xs[point.index], logarithmicX);
    const auto up = ViewAxis::proportionOf (view.y, curve.ys[point.index], logarithmicY);
    // Screen y grows downwards, so a proportion up the axis is taken off the bottom edge.
    return { plotArea.getX() + (float) across * plotArea.getWidth(), plotArea.getBottom() - (float) up * plotArea.getHeight() };
}

std::optional<CurvePoint> ExplorablePlot::nearestPoint (const PlotView& view, juce::Rectangle<float> plotArea, juce::Point<float> pointer) const
{
    const auto valueAcross = [&] (float screenX)
    {
        return ViewAxis::valueAt (view.x, (screenX - plotArea.getX()) / plotArea.getWidth(), logarithmicX);
    };
    const auto from = valueAcross (pointer.x - readoutReachPixels);
    const auto to = valueAcross (pointer.x + readoutReachPixels);

    std::optional<CurvePoint> nearest;
    auto nearestDistance = std::numeric_limits<float>::max();

    for (size_t c = 0; c < curves.size(); ++c)
    {
        const auto& xs = curves[c].xs;
        // Where xs and ys differ in length, only the points that have both values are considered.
        const auto count = juce::jmin (xs.size(), curves[c].ys.size());
        // The binary searches rely on xs rising.
        const auto first = (size_t) std::distance (xs.begin(), std::lower_bound (xs.begin(), xs.begin() + (std::ptrdiff_t) count, from));
        const auto end = (size_t) std::distance (xs.begin(), std::upper_bound (xs.begin(), xs.begin() + (std::ptrdiff_t) count, to));

        // Takes one point more on either side of the strip, so sparse curves still respond. With
        // xs of 100, 200 and 400 and a strip from 210 to 220, first and end are both 2, and the
        // points at 200 and 400 are tried.
        for (auto i = first > 0 ? first - 1 : first; i < juce::jmin (count, end + 1); ++i)
        {
            // A value that is not finite has no place on screen. The range excludes its upper end,
            // so a point exactly on the view's right edge is passed over too.
            if (! std::isfinite (curves[c].ys[i]) || ! view.x.contains (xs[i]))
                continue;

            const CurvePoint candidate { c, i };

            // The distance counts both directions, so the pointer's height decides between curves
            // above one another. On a tie the earlier point stays.
            if (const auto distance = screenPosition (view, plotArea, candidate).getDistanceFrom (pointer); distance < nearestDistance)
            {
                nearest = candidate;
                nearestDistance = distance;
            }
        }
    }

    return nearest;
}

juce::String ExplorablePlot::readoutText (CurvePoint point) const
{
    const auto& curve = curves[point.curve];
    return curve.name + ": " + readoutValueText (xText, curve.xs[point.index]) + ", " + readoutValueText (yText, curve.ys[point.index]);
}

namespace ReadoutText
{
juce::String hertz (double hz)
{
    if (hz >= 1000.0)
        return juce::String (hz / 1000.0, hz >= 10000.0 ? 1 : 2) + " kHz";

    // No decimals at all: juce::String (hz, 0) would give every one there is.
    return (hz >= 100.0 ? juce::String (juce::roundToInt (hz)) : juce::String (hz, 1)) + " Hz";
}

// The magnitude decides the decimals, so times before zero are worded like those after it.
juce::String milliseconds (double ms) { return juce::String (ms, std::abs (ms) < 10.0 ? 2 : 1) + " ms"; }
juce::String seconds (double seconds) { return juce::String (seconds, 3) + " s"; }
juce::String decibels (double db) { return juce::String (db, 1) + " dB"; }
juce::String percent (double percent) { return juce::String (percent, percent < 1.0 ? 3 : 2) + " %"; }
} // namespace ReadoutText
