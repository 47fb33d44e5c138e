#include "plots/MagnitudePlot.h"

#include "plots/PlotFrame.h"
#include "plots/PlotStyle.h"

#include <cmath>

namespace
{
constexpr double magnitudeRangeDb = 60.0;
constexpr double magnitudeHeadroomDb = 5.0;
constexpr double magnitudeRoundingDb = 5.0;
constexpr int magnitudeLevelTicks = 7; // every 10 dB
constexpr float rawCurveAlpha = 0.35f;

PlotAxis levelAxisBelow (double peakDb)
{
    const auto top = magnitudeRoundingDb * std::ceil ((peakDb + magnitudeHeadroomDb) / magnitudeRoundingDb);
    return PlotAxis::linear ("Magnitude (dB)", top - magnitudeRangeDb, top, magnitudeLevelTicks);
}

PlotAxis levelAxis (const MagnitudeResponseData& data)
{
    const auto& shown = data.smoothedDb.empty() ? data.rawDb : data.smoothedDb;
    return levelAxisBelow (highestWithin (data.frequenciesHz, shown, data.displayRangeHz).value_or (0.0));
}

PlotAxis levelAxis (const std::vector<MagnitudeCurve>& curves, juce::Range<double> displayRangeHz)
{
    std::optional<double> peak;

    for (const auto& curve : curves)
        if (const auto highest = highestWithin (curve.frequenciesHz, curve.levelsDb, displayRangeHz))
            peak = juce::jmax (*highest, peak.value_or (*highest));

    return levelAxisBelow (peak.value_or (0.0));
}
} // namespace

void drawMagnitudeResponse (juce::Graphics& g, juce::Rectangle<int> bounds, const MagnitudeResponseData& data)
{
    const PlotFrame frame (bounds,
                           PlotAxis::logarithmicFrequency ("Frequency (Hz)", data.displayRangeHz.getStart(), data.displayRangeHz.getEnd()),
                           levelAxis (data));
    const auto colour = PlotStyle::curveColour (0);

    frame.drawFrame (g, "Frequency Response");

    if (data.smoothedDb.empty())
    {
        frame.drawCurve (g, data.frequenciesHz, data.rawDb, colour, 1.5f);
        frame.drawLegend (g, { { "Unsmoothed", colour } });
        return;
    }

    frame.drawCurve (g, data.frequenciesHz, data.rawDb, colour.withAlpha (rawCurveAlpha), 1.0f);
    frame.drawCurve (g, data.frequenciesHz, data.smoothedDb, colour, 2.0f);
    frame.drawLegend (g, { { data.smoothingName, colour }, { "Unsmoothed", colour.withAlpha (rawCurveAlpha) } });
}

void drawMagnitudeResponses (juce::Graphics& g,
                             juce::Rectangle<int> bounds,
                             const std::vector<MagnitudeCurve>& curves,
                             juce::Range<double> displayRangeHz)
{
    const PlotFrame frame (bounds,
                           PlotAxis::logarithmicFrequency ("Frequency (Hz)", displayRangeHz.getStart(), displayRangeHz.getEnd()),
                           levelAxis (curves, displayRangeHz));
    std::vector<LegendEntry> legend;

    frame.drawFrame (g, "Frequency Response");

    for (const auto& curve : curves)
    {
        frame.drawCurve (g, curve.frequenciesHz, curve.levelsDb, curve.colour, 2.0f);
        legend.push_back ({ curve.name, curve.colour });
    }

    frame.drawLegend (g, legend);
}
