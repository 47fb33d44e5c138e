#include "plots/DecayCurvePlot.h"

#include "plots/PlotFrame.h"
#include "plots/PlotStyle.h"

#include <cmath>

namespace
{
constexpr double decayHeadroomDb = 5.0;
constexpr double decayRoundingDb = 10.0;
constexpr double shallowestFloorDb = -40.0; // at least the T30 range and a little more
constexpr double deepestFloorDb = -100.0;
constexpr int decayLevelTicks = 10;

// A legend of more rows than this would cover the curves: third-octave sets list every
// other band.
constexpr size_t mostLegendBands = 12;

/** Low bands warm, high bands cool, none of them the broadband curve's colour. */
juce::Colour bandColour (size_t index, size_t count)
{
    const juce::Colour stops[] { PlotStyle::curves[1], PlotStyle::curves[4], PlotStyle::curves[2],
                                 PlotStyle::curves[6], PlotStyle::curves[5], PlotStyle::curves[3] };
    const auto position = count > 1 ? (double) index / (double) (count - 1) * (double) (std::size (stops) - 1) : 0.0;
    const auto lower = juce::jmin ((size_t) position, std::size (stops) - 2);
    return stops[lower].interpolatedWith (stops[lower + 1], (float) (position - (double) lower));
}

std::vector<double> levelsOf (const DecayCurve& curve)
{
    return { curve.levelsDb.begin(), curve.levelsDb.end() };
}

double longestSeconds (const std::vector<DecayCurve>& bands, const DecayCurve& broadband)
{
    auto longest = (double) broadband.levelsDb.size() * broadband.stepSeconds;

    for (const auto& band : bands)
        longest = juce::jmax (longest, (double) band.levelsDb.size() * band.stepSeconds);

    return longest > 0.0 ? longest : 1.0;
}

/** Down to the deepest point of any curve, within limits. */
double floorDb (const std::vector<DecayCurve>& bands, const DecayCurve& broadband)
{
    auto lowest = 0.0;
    const auto lower = [&lowest] (const DecayCurve& curve)
    {
        for (auto level : curve.levelsDb)
            if (std::isfinite (level))
                lowest = juce::jmin (lowest, (double) level);
    };

    lower (broadband);
    for (const auto& band : bands)
        lower (band);

    return juce::jlimit (deepestFloorDb, shallowestFloorDb, decayRoundingDb * std::floor (lowest / decayRoundingDb));
}
} // namespace

std::vector<double> timesOf (const DecayCurve& curve)
{
    std::vector<double> times (curve.levelsDb.size());

    for (size_t i = 0; i < times.size(); ++i)
        times[i] = (double) i * curve.stepSeconds;

    return times;
}

PlotView decayCurvesView (const std::vector<DecayCurve>& bands, const DecayCurve& broadband)
{
    return { { 0.0, longestSeconds (bands, broadband) }, { floorDb (bands, broadband), decayHeadroomDb } };
}

void drawDecayCurves (juce::Graphics& g,
                      juce::Rectangle<int> bounds,
                      const std::vector<DecayCurve>& bands,
                      const DecayCurve& broadband,
                      const std::optional<PlotView>& view)
{
    const auto full = decayCurvesView (bands, broadband);
    const PlotFrame frame (bounds,
                           PlotAxis::linear ("Time after the start (s)", full.x.getStart(), full.x.getEnd(), 12),
                           PlotAxis::linear ("Level re start (dB)", full.y.getStart(), full.y.getEnd(), decayLevelTicks),
                           view);

    frame.drawFrame (g, "Energy Decay Curves");

    std::vector<LegendEntry> legend;
    const auto legendStep = (bands.size() + mostLegendBands - 1) / mostLegendBands;

    for (size_t i = 0; i < bands.size(); ++i)
    {
        const auto colour = bandColour (i, bands.size());
        frame.drawCurve (g, timesOf (bands[i]), levelsOf (bands[i]), colour, 1.2f);

        if (i % juce::jmax ((size_t) 1, legendStep) == 0)
            legend.push_back ({ bands[i].name, colour });
    }

    const auto broadbandColour = PlotStyle::curveColour (0);
    frame.drawCurve (g, timesOf (broadband), levelsOf (broadband), broadbandColour, 2.5f);
    legend.push_back ({ broadband.name, broadbandColour });
    frame.drawLegend (g, legend);
}
