#include "MeasurementPlots.h"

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
    NamedDrawings shown;

    if (overlay.empty())
        shown = { { "etc", AnalysisPlots::energyTime (analysis) }, { "magnitude", AnalysisPlots::magnitude (response) } };
    else
        shown = { { "etc", AnalysisPlots::energyTimes (overlay) }, { "magnitude", AnalysisPlots::magnitudes (overlay) } };

    if (AnalysisPlots::hasDistortion (*analysis))
        shown.emplace_back ("distortion", AnalysisPlots::distortion (*analysis, DistortionScale::decibels));

    pictures.setDrawings (std::move (shown));
}

void MeasurementPlots::resized()
{
    pictures.setBounds (getLocalBounds());
}
