#include "MeasurementPlots.h"

#include <algorithm>

MeasurementPlots::MeasurementPlots()
{
    addAndMakeVisible (pictures);
}

void MeasurementPlots::show (std::shared_ptr<const ImpulseResponseAnalysis> analysisToShow, int smoothingFraction,
                             std::vector<OverlaidResponse> overlaid)
{
    analysis = std::move (analysisToShow);
    response = analysis->response;
    overlay = overlaid.size() >= 2 ? std::move (overlaid) : std::vector<OverlaidResponse>();

    if (response.smoothingFraction != smoothingFraction)
        resmooth (response, smoothingFraction);

    smoothOverlay (smoothingFraction);
    updateDrawings();
}

void MeasurementPlots::clear()
{
    analysis = nullptr;
    overlay.clear();
    pictures.setDrawings ({});
}

void MeasurementPlots::setSmoothingFraction (int fraction)
{
    if (analysis == nullptr)
        return;

    resmooth (response, fraction);
    smoothOverlay (fraction);
    updateDrawings();
}

void MeasurementPlots::smoothOverlay (int fraction)
{
    for (auto& overlaid : overlay)
    {
        overlaid.response = overlaid.analysis->response;

        if (overlaid.response.smoothingFraction != fraction)
            resmooth (overlaid.response, fraction);
    }
}

void MeasurementPlots::updateDrawings()
{
    const auto distorts = [] (const OverlaidResponse& overlaid) { return AnalysisPlots::hasDistortion (*overlaid.analysis); };

    if (overlay.empty())
    {
        NamedPlots shown { { "etc", AnalysisPlots::explorableEnergyTime (analysis) }, { "magnitude", AnalysisPlots::explorableMagnitude (response, levelScale) } };

        if (AnalysisPlots::hasDistortion (*analysis))
            shown.emplace_back ("distortion", AnalysisPlots::explorableDistortion (*analysis, DistortionScale::decibels));

        return pictures.setPlots (std::move (shown));
    }

    NamedDrawings compared { { "etc", AnalysisPlots::energyTimes (overlay) }, { "magnitude", AnalysisPlots::magnitudes (overlay) } };

    if (std::any_of (overlay.begin(), overlay.end(), distorts))
        compared.emplace_back ("distortion", AnalysisPlots::totalDistortions (overlay));

    pictures.setDrawings (std::move (compared));
}

void MeasurementPlots::resized()
{
    pictures.setBounds (getLocalBounds());
}
