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
    NamedDrawings shown { { "etc", AnalysisPlots::energyTime (analysis) }, { "magnitude", AnalysisPlots::magnitude (response) } };

    if (AnalysisPlots::hasDistortion (*analysis))
        shown.emplace_back ("distortion", AnalysisPlots::distortion (*analysis, DistortionScale::decibels));

    pictures.setDrawings (std::move (shown));
}

void MeasurementPlots::resized()
{
    pictures.setBounds (getLocalBounds());
}
