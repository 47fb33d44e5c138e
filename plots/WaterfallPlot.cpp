#include "plots/WaterfallPlot.h"

#include "analysis/Measurements.h"
#include "plots/PlotFrame.h"
#include "plots/PlotStyle.h"

#include <cmath>
#include <limits>

namespace
{
constexpr double waterfallRangeDb = 40.0;
constexpr double waterfallHeadroomDb = 3.0;
constexpr double waterfallRoundingDb = 5.0;
constexpr int waterfallLevelTicks = 9; // every 5 dB

// How far the last slice lies behind the first, as parts of the plot area, and the room kept
// at the right for the time axis's labels, in pixels.
constexpr double depthAcross = 0.22;
constexpr double depthUp = 0.4;
constexpr float timeLabelRoom = 70.0f;
constexpr float timeTickLength = 5.0f;
constexpr int timeTicks = 5;

// The last slice fades this far towards the grid's grey.
constexpr float farthestFade = 0.7f;

/** Where the slices go: the first on the axes' front face, slice k of n moved by k / (n - 1)
    of the depth, which on a log axis is a factor on frequency and on a linear one a level
    added. */
struct WaterfallLayout
{
    double lowHz = 20.0, highHz = 20000.0;
    double floorDb = -40.0, topDb = 0.0;
    double logSpan = 0.0;       // ln (axis maximum / minimum) of the whole frequency axis
    double levelSpan = 0.0;     // axis maximum - minimum of the whole level axis
    double frontAcross = 1.0;   // the part of the plot area's width that the front face takes

    double depthOf (size_t slice, size_t numSlices) const
    {
        return numSlices > 1 ? (double) slice / (double) (numSlices - 1) : 0.0;
    }

    double frequencyOf (double hz, double depth) const { return hz * std::exp (depth * depthAcross * logSpan); }
    double levelOf (double db, double depth) const { return juce::jmax (db, floorDb) + depth * depthUp * levelSpan; }
};

double firstSliceTopDb (const Waterfall& waterfall)
{
    std::vector<double> firstSlice;

    if (! waterfall.levelsDb.empty())
        firstSlice.assign (waterfall.levelsDb.front().begin(), waterfall.levelsDb.front().end());

    const auto top = highestWithin (waterfall.frequenciesHz, firstSlice, { waterfall.lowestValidFrequencyHz, std::numeric_limits<double>::max() });
    return waterfallRoundingDb * std::ceil ((top.value_or (0.0) + waterfallHeadroomDb) / waterfallRoundingDb);
}

WaterfallLayout layoutFor (const Waterfall& waterfall, float plotWidth)
{
    WaterfallLayout layout;

    if (! waterfall.frequenciesHz.empty())
    {
        layout.lowHz = waterfall.frequenciesHz.front();
        layout.highHz = juce::jmax (waterfall.frequenciesHz.back(), 2.0 * layout.lowHz);
    }

    layout.topDb = firstSliceTopDb (waterfall);
    layout.floorDb = layout.topDb - waterfallRangeDb;
    layout.frontAcross = juce::jmax (0.3, 1.0 - depthAcross - timeLabelRoom / juce::jmax (1.0f, plotWidth));
    layout.logSpan = std::log (layout.highHz / layout.lowHz) / layout.frontAcross;
    layout.levelSpan = (layout.topDb - layout.floorDb) / (1.0 - depthUp);
    return layout;
}

/** Axes whose ticks cover the front face only, the space behind it left for the later slices. */
PlotFrame waterfallFrame (juce::Rectangle<int> bounds, const WaterfallLayout& layout)
{
    auto frequencyAxis = PlotAxis::logarithmicFrequency ("Frequency (Hz)", layout.lowHz, layout.highHz);
    frequencyAxis.maximum = layout.lowHz * std::exp (layout.logSpan);

    auto levelAxis = PlotAxis::linear ("Level (dB)", layout.floorDb, layout.topDb, waterfallLevelTicks);
    levelAxis.maximum = layout.floorDb + layout.levelSpan;

    return { bounds, std::move (frequencyAxis), std::move (levelAxis) };
}

juce::Colour sliceColour (double depth)
{
    return PlotStyle::curveColour (0).interpolatedWith (PlotStyle::frame, farthestFade * (float) depth);
}

/** From the back to the front, each slice hiding what lies below it. */
void drawSlices (juce::Graphics& g, const PlotFrame& frame, const Waterfall& waterfall, const WaterfallLayout& layout)
{
    const auto numSlices = waterfall.levelsDb.size();

    for (auto slice = numSlices; slice-- > 0;)
    {
        const auto depth = layout.depthOf (slice, numSlices);
        std::vector<double> xs, ys;

        for (size_t i = 0; i < std::min (waterfall.frequenciesHz.size(), waterfall.levelsDb[slice].size()); ++i)
        {
            xs.push_back (layout.frequencyOf (waterfall.frequenciesHz[i], depth));
            ys.push_back (layout.levelOf (waterfall.levelsDb[slice][i], depth));
        }

        frame.fillBelowCurve (g, xs, ys, PlotStyle::plotArea);
        frame.drawCurve (g, xs, ys, sliceColour (depth), slice == 0 ? 2.0f : 1.2f);
    }
}

/** The time axis: along the right-hand floor corner of the slices, from the first to the last. */
void drawTimeAxis (juce::Graphics& g, const PlotFrame& frame, const Waterfall& waterfall, const WaterfallLayout& layout)
{
    if (waterfall.sliceTimesSeconds.size() < 2)
        return;

    const auto firstMs = waterfall.sliceTimesSeconds.front() * 1000.0;
    const auto lastMs = waterfall.sliceTimesSeconds.back() * 1000.0;
    const auto cornerAt = [&] (double ms)
    {
        const auto depth = (ms - firstMs) / (lastMs - firstMs);
        return frame.toScreen (layout.frequencyOf (layout.highHz, depth), layout.levelOf (layout.floorDb, depth));
    };

    g.setColour (PlotStyle::frame);
    g.drawLine ({ cornerAt (firstMs), cornerAt (lastMs) }, 1.0f);
    g.setFont (PlotStyle::tickFont());

    for (const auto ms : PlotAxis::linear ({}, firstMs, lastMs, timeTicks).ticks)
    {
        const auto at = cornerAt (ms);
        g.setColour (PlotStyle::frame);
        g.drawLine (at.x, at.y, at.x + timeTickLength, at.y);
        g.setColour (PlotStyle::secondaryText);
        g.drawText (millisecondsText (ms / 1000.0), juce::Rectangle<float> (at.x + 2.0f * timeTickLength, at.y - 8.0f, timeLabelRoom, 16.0f),
                    juce::Justification::centredLeft);
    }
}
} // namespace

void drawWaterfall (juce::Graphics& g, juce::Rectangle<int> bounds, const Waterfall& waterfall)
{
    const auto plotWidth = PlotFrame (bounds, {}, {}).getPlotArea().getWidth();
    const auto layout = layoutFor (waterfall, plotWidth);
    const auto frame = waterfallFrame (bounds, layout);

    // No legend: its corner is where the last slices stand. The time axis tells the slices apart.
    frame.drawFrame (g, "Cumulative Spectral Decay (window " + millisecondsText (waterfall.windowSeconds) + ", valid above "
                            + hertzText (waterfall.lowestValidFrequencyHz) + ")");
    drawSlices (g, frame, waterfall, layout);
    drawTimeAxis (g, frame, waterfall, layout);
}
