/*
 * Draws levels in dB over log frequency, for one response with its smoothed and raw curves or for
 * several named ones. Both routes take their level axis from the same rule: the highest shown
 * level inside the display range sets a rounded top, and the axis reaches 60 dB down from it. The
 * view functions return ranges for a caller to pass back as a view, and PlotFrame then replaces
 * the axis ranges by them.
 */
#include "plots/MagnitudePlot.h"

#include "plots/PlotFrame.h"
#include "plots/PlotStyle.h"

#include <cmath>
#include <optional>

namespace
{
constexpr double magnitudeRangeDb = 60.0;
constexpr double narrowestDataRangeDb = 30.0;
constexpr double widestDataRangeDb = 90.0;
constexpr double magnitudeHeadroomDb = 5.0;
constexpr double magnitudeRoundingDb = 5.0;
// niceStep rounds 60 / 7, about 8.6, up to a step of 10.
constexpr int magnitudeLevelTicks = 7; // every 10 dB
constexpr float rawCurveAlpha = 0.35f;

// Returns a reference into data, so data must outlive the result.
const std::vector<double>& magnitudeShownLevels (const MagnitudeResponseData& data)
{
    return data.smoothedDb.empty() ? data.rawDb : data.smoothedDb;
}

double magnitudeTopDb (const MagnitudeResponseData& data)
{
    // A peak of -3.2 dB gives (-3.2 + 5) / 5 = 0.36, rounded up to 1, so the top is 5 dB. With no
    // finite level in range the peak counts as 0 and the top is 5 dB as well.
    const auto peak = highestWithin (data.frequenciesHz, magnitudeShownLevels (data), data.displayRangeHz).value_or (0.0);
    return magnitudeRoundingDb * std::ceil ((peak + magnitudeHeadroomDb) / magnitudeRoundingDb);
}

PlotAxis magnitudeFrequencyAxis (const MagnitudeResponseData& data)
{
    return PlotAxis::logarithmicFrequency ("Frequency (Hz)", data.displayRangeHz.getStart(), data.displayRangeHz.getEnd());
}

PlotAxis levelAxis (const MagnitudeResponseData& data)
{
    const auto top = magnitudeTopDb (data);
    return PlotAxis::linear ("Magnitude (" + data.levelUnit + ")", top - magnitudeRangeDb, top, magnitudeLevelTicks);
}
} // namespace

PlotView magnitudeDataView (const MagnitudeResponseData& data)
{
    const auto top = magnitudeTopDb (data);
    const auto& levels = magnitudeShownLevels (data);
    // Starting at the top gives data without finite levels a defined result: with a top of 5 the
    // floor comes to 0, and the limit below moves it to -25, the narrowest range.
    auto lowest = top;

    for (size_t i = 0; i < juce::jmin (data.frequenciesHz.size(), levels.size()); ++i)
        if (data.displayRangeHz.contains (data.frequenciesHz[i]) && std::isfinite (levels[i]))
            lowest = juce::jmin (lowest, levels[i]);

    // With a top of 5 and a lowest level of -41, (-41 - 5) / 5 = -9.2 rounds down to -10, so the
    // view runs from -50 to 5.
    const auto floor = magnitudeRoundingDb * std::floor ((lowest - magnitudeHeadroomDb) / magnitudeRoundingDb);
    return { data.displayRangeHz, { juce::jlimit (top - widestDataRangeDb, top - narrowestDataRangeDb, floor), top } };
}

void drawMagnitudeResponse (juce::Graphics& g, juce::Rectangle<int> bounds, const MagnitudeResponseData& data,
                            const std::optional<PlotView>& view)
{
    const PlotFrame frame (bounds, magnitudeFrequencyAxis (data), levelAxis (data), view);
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

namespace
{
/** The level axis that the loudest of the curves would have on a plot of its own. */
PlotAxis levelAxisOfLoudest (const std::vector<MagnitudeCurve>& curves, juce::Range<double> displayRangeHz, const juce::String& levelUnit = "dB")
{
    // smoothedDb stays empty, so levelAxis works from the levels copied into rawDb. On a tie the
    // earlier curve is kept; with no finite level in any curve the axis runs from -55 to 5.
    MagnitudeResponseData loudest;
    loudest.displayRangeHz = displayRangeHz;
    loudest.levelUnit = levelUnit;
    std::optional<double> peak;

    for (const auto& curve : curves)
        if (const auto highest = highestWithin (curve.frequenciesHz, curve.levelsDb, displayRangeHz); highest.has_value() && (! peak || *highest > *peak))
        {
            peak = highest;
            loudest.frequenciesHz = curve.frequenciesHz;
            loudest.rawDb = curve.levelsDb;
        }

    return levelAxis (loudest);
}
} // namespace

PlotView magnitudesView (const std::vector<MagnitudeCurve>& curves, juce::Range<double> displayRangeHz)
{
    // The unit can stay at its default, as just the two ends of the axis are used.
    const auto levels = levelAxisOfLoudest (curves, displayRangeHz);
    return { displayRangeHz, { levels.minimum, levels.maximum } };
}

void drawMagnitudeResponses (juce::Graphics& g,
                             juce::Rectangle<int> bounds,
                             const std::vector<MagnitudeCurve>& curves,
                             juce::Range<double> displayRangeHz,
                             const std::optional<PlotView>& view,
                             const juce::String& levelUnit)
{
    const PlotFrame frame (bounds,
                           PlotAxis::logarithmicFrequency ("Frequency (Hz)", displayRangeHz.getStart(), displayRangeHz.getEnd()),
                           levelAxisOfLoudest (curves, displayRangeHz, levelUnit),
                           view);

    frame.drawFrame (g, "Frequency Response");
    frame.drawNamedCurves (g, curves);
}
