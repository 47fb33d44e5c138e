#include "MeasurementPlots.h"

MeasurementPlots::MeasurementPlots()
{
    addAndMakeVisible (pictures);
}

void MeasurementPlots::show (std::shared_ptr<const ImpulseResponseAnalysis> analysisToShow, int smoothingFraction)
{
    analysis = std::move (analysisToShow);
    response = analysis->response;

    if (response.smoothingFraction != smoothingFraction)
        resmooth (response, smoothingFraction);

    updateDrawings();
}

void MeasurementPlots::setSmoothingFraction (int fraction)
{
    if (analysis == nullptr)
        return;

    resmooth (response, fraction);
    updateDrawings();
}

void MeasurementPlots::updateDrawings()
{
    NamedPlots shown { { "etc", AnalysisPlots::explorableEnergyTime (analysis) }, { "magnitude", AnalysisPlots::explorableMagnitude (response) } };

    if (AnalysisPlots::hasDistortion (*analysis))
        shown.emplace_back ("distortion", AnalysisPlots::explorableDistortion (*analysis, DistortionScale::decibels));

    pictures.setPlots (std::move (shown));
}

void MeasurementPlots::resized()
{
    pictures.setBounds (getLocalBounds());
}
