#include "plots/AnalysisPlots.h"

#include "plots/EnergyTimePlot.h"

namespace
{
// The plots show at least the audio band, wider when the sweep reaches beyond it.
constexpr double lowestShownHz = 20.0;
constexpr double highestShownHz = 20000.0;

juce::Range<double> shownFrequencies (const std::vector<double>& frequenciesHz)
{
    if (frequenciesHz.empty())
        return { lowestShownHz, highestShownHz };

    return { juce::jmin (lowestShownHz, frequenciesHz.front()), juce::jmax (highestShownHz, frequenciesHz.back()) };
}

MagnitudeResponseData magnitudeData (const FrequencyResponse& response)
{
    return { response.frequenciesHz, response.magnitudeDb, response.smoothedMagnitudeDb,
             "1/" + juce::String (response.smoothingFraction) + " octave", shownFrequencies (response.frequenciesHz) };
}

DistortionData distortionData (const HarmonicDistortion& distortion)
{
    DistortionData data { distortion.frequenciesHz, {}, distortion.thdDb, shownFrequencies (distortion.frequenciesHz) };

    for (const auto& harmonic : distortion.harmonics)
        data.harmonicsDb.push_back (harmonic.levelDb);

    return data;
}
} // namespace

namespace AnalysisPlots
{
PlotDrawing energyTime (std::shared_ptr<const ImpulseResponseAnalysis> analysis)
{
    return [analysis] (juce::Graphics& g, juce::Rectangle<int> bounds)
    {
        drawEnergyTimeCurve (g, bounds, analysis->impulseResponse, analysis->sampleRate, analysis->timeZeroIndex);
    };
}

PlotDrawing magnitude (const FrequencyResponse& response)
{
    return [data = magnitudeData (response)] (juce::Graphics& g, juce::Rectangle<int> bounds)
    {
        drawMagnitudeResponse (g, bounds, data);
    };
}

PlotDrawing distortion (const ImpulseResponseAnalysis& analysis, DistortionScale scale)
{
    return [data = distortionData (analysis.distortion), scale] (juce::Graphics& g, juce::Rectangle<int> bounds)
    {
        drawDistortion (g, bounds, data, scale);
    };
}

bool hasDistortion (const ImpulseResponseAnalysis& analysis)
{
    return ! analysis.distortion.harmonics.empty();
}
} // namespace AnalysisPlots
