#include "plots/DistortionPlot.h"

#include "plots/PlotFrame.h"
#include "plots/PlotStyle.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace
{
constexpr double distortionRangeDb = 80.0;
constexpr double distortionRoundingDb = 10.0;
constexpr int distortionLevelTicks = 9; // every 10 dB
constexpr double shownDecades = 4.0;

/** The total first, in the plots' main colour, then the harmonics in order: the legend's order. */
struct Curve
{
    juce::String name;
    const std::vector<double>& levelsDb;
    juce::Colour colour;
    float thickness;
};

std::vector<Curve> curvesOf (const DistortionData& data)
{
    std::vector<Curve> curves;

    if (! data.totalDb.empty())
        curves.push_back ({ "THD", data.totalDb, PlotStyle::curveColour (0), 4.0f });

    for (size_t i = 0; i < data.harmonicsDb.size(); ++i)
        curves.push_back ({ "H" + juce::String (i + 2), data.harmonicsDb[i], PlotStyle::curveColour (i + 1), 1.4f });

    return curves;
}

double percentOf (double levelDb) { return 100.0 * std::pow (10.0, levelDb / 20.0); }

std::vector<double> inPercent (const std::vector<double>& levelsDb)
{
    std::vector<double> percent (levelsDb.size());
    std::transform (levelsDb.begin(), levelsDb.end(), percent.begin(), percentOf);
    return percent;
}

double highestLevelDb (const DistortionData& data, const std::vector<Curve>& curves)
{
    std::optional<double> highest;

    for (const auto& curve : curves)
        if (const auto peak = highestWithin (data.frequenciesHz, curve.levelsDb, data.displayRangeHz))
            highest = juce::jmax (highest.value_or (*peak), *peak);

    return highest.value_or (-20.0);
}

double highestLevelDb (const std::vector<TotalDistortionCurve>& curves, juce::Range<double> displayRangeHz)
{
    std::optional<double> highest;

    for (const auto& curve : curves)
        if (const auto peak = highestWithin (curve.frequenciesHz, curve.levelsDb, displayRangeHz))
            highest = juce::jmax (highest.value_or (*peak), *peak);

    return highest.value_or (-20.0);
}

PlotAxis levelAxis (double highestDb, DistortionScale scale)
{
    if (scale == DistortionScale::percent)
    {
        const auto top = std::pow (10.0, std::ceil (std::log10 (percentOf (highestDb))));
        return PlotAxis::logarithmicDecades ("Level re fundamental (%)", top * std::pow (10.0, -shownDecades), top);
    }

    const auto top = distortionRoundingDb * std::ceil (highestDb / distortionRoundingDb);
    return PlotAxis::linear ("Level re fundamental (dB)", top - distortionRangeDb, top, distortionLevelTicks);
}

PlotAxis distortionFrequencyAxis (const DistortionData& data)
{
    return PlotAxis::logarithmicFrequency ("Frequency (Hz)", data.displayRangeHz.getStart(), data.displayRangeHz.getEnd());
}
} // namespace

PlotView distortionView (const DistortionData& data, DistortionScale scale)
{
    const auto levels = levelAxis (highestLevelDb (data, curvesOf (data)), scale);
    return { data.displayRangeHz, { levels.minimum, levels.maximum } };
}

void drawDistortion (juce::Graphics& g, juce::Rectangle<int> bounds, const DistortionData& data, DistortionScale scale,
                     const std::optional<PlotView>& view)
{
    const auto curves = curvesOf (data);
    const PlotFrame frame (bounds, distortionFrequencyAxis (data), levelAxis (highestLevelDb (data, curves), scale), view);

    frame.drawFrame (g, "Harmonic Distortion");

    // The total first, broad beneath the harmonics: where one harmonic dominates, the two
    // curves coincide and both stay visible.
    std::vector<LegendEntry> legend;

    for (const auto& curve : curves)
    {
        frame.drawCurve (g, data.frequenciesHz,
                         scale == DistortionScale::percent ? inPercent (curve.levelsDb) : curve.levelsDb,
                         curve.colour, curve.thickness);
        legend.push_back ({ curve.name, curve.colour });
    }

    frame.drawLegend (g, legend);
}

PlotView totalDistortionsView (const std::vector<TotalDistortionCurve>& curves, juce::Range<double> displayRangeHz)
{
    const auto levels = levelAxis (highestLevelDb (curves, displayRangeHz), DistortionScale::decibels);
    return { displayRangeHz, { levels.minimum, levels.maximum } };
}

void drawTotalDistortions (juce::Graphics& g,
                           juce::Rectangle<int> bounds,
                           const std::vector<TotalDistortionCurve>& curves,
                           juce::Range<double> displayRangeHz,
                           const std::optional<PlotView>& view)
{
    const PlotFrame frame (bounds,
                           PlotAxis::logarithmicFrequency ("Frequency (Hz)", displayRangeHz.getStart(), displayRangeHz.getEnd()),
                           levelAxis (highestLevelDb (curves, displayRangeHz), DistortionScale::decibels),
                           view);

    frame.drawFrame (g, "Total Harmonic Distortion");
    frame.drawNamedCurves (g, curves);
}
