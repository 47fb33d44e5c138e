#include "MeasurementPlots.h"

#include <algorithm>

MeasurementPlots::MeasurementPlots()
{
    addAndMakeVisible (pictures);
    addChildComponent (chooser);
    chooser.onChange = [this]
    {
        if (analysis != nullptr)
            updateDrawings();
    };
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
    allDrawings.clear();
    chooser.setVisible (false);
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

/** One response is shown as its own pictures, with all its harmonics; several over one another. */
NamedPlots MeasurementPlots::plotsOf (PlotViewKind view) const
{
    const auto compared = ! overlay.empty();
    const auto shown = compared ? overlay : std::vector<OverlaidResponse> { { {}, {}, analysis, response } };

    if (view == PlotViewKind::impulse)
        return { { "impulse", ResponseViews::impulseResponses (shown) }, { "step", ResponseViews::stepResponses (shown) } };

    if (view == PlotViewKind::phase)
        return { { "phase", ResponseViews::phases (shown, chooser.getPhaseOptions()) },
                 { "groupdelay", ResponseViews::groupDelays (shown, chooser.getPhaseOptions()) } };

    const auto distorts = [] (const OverlaidResponse& overlaid) { return AnalysisPlots::hasDistortion (*overlaid.analysis); };

    if (! compared)
    {
        NamedPlots plots { { "etc", AnalysisPlots::explorableEnergyTime (analysis) }, { "magnitude", AnalysisPlots::explorableMagnitude (response) } };

        if (AnalysisPlots::hasDistortion (*analysis))
            plots.emplace_back ("distortion", AnalysisPlots::explorableDistortion (*analysis, DistortionScale::decibels));

        return plots;
    }

    NamedPlots plots { { "etc", AnalysisPlots::explorableEnergyTimes (overlay) }, { "magnitude", AnalysisPlots::explorableMagnitudes (overlay) } };

    if (std::any_of (overlay.begin(), overlay.end(), distorts))
        plots.emplace_back ("distortion", AnalysisPlots::explorableTotalDistortions (overlay));

    return plots;
}

/** The pictures of every view go to the files; those of the chosen one to the screen. */
void MeasurementPlots::updateDrawings()
{
    allDrawings.clear();
    NamedPlots chosen;

    for (const auto view : { PlotViewKind::overview, PlotViewKind::impulse, PlotViewKind::phase })
    {
        auto plots = plotsOf (view);

        for (const auto& [name, plot] : plots)
            allDrawings.emplace_back (name, plot.fileDrawing());

        if (view == chooser.getView())
            chosen = std::move (plots);
    }

    chooser.setVisible (true);
    pictures.setPlots (std::move (chosen));
}

void MeasurementPlots::resized()
{
    pictures.setBounds (getLocalBounds());
    chooser.layOutWithin (getLocalBounds().withHeight (PlotViewChooser::preferredHeight));
}
