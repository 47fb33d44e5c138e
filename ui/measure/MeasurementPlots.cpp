/*
 * Keeps one analysis, or two or more to compare, and turns them into plots for the screen and
 * drawings for the files. A change of measurement or smoothing first updates the smoothed copies
 * of the responses, then has the plots made anew, as does a change in the chooser while something
 * is shown. The shared analyses themselves are never altered. Energy-time readouts are kept
 * between calls by analysis, as smoothing doesn't affect them.
 */
#include "MeasurementPlots.h"

#include <algorithm>

MeasurementPlots::MeasurementPlots()
{
    addAndMakeVisible (pictures);
    // Added after the pictures, so that it lies in front of them, and hidden until there is
    // something to show.
    addChildComponent (chooser);
    chooser.onChange = [this]
    {
        // Without an analysis there is nothing to draw, and the plot makers would follow a null
        // pointer.
        if (analysis != nullptr)
            updateDrawings();
    };
}

// The analysis must not be null, nor that of any overlaid entry: they are dereferenced without a
// test.
void MeasurementPlots::show (std::shared_ptr<const ImpulseResponseAnalysis> analysisToShow, int smoothingFraction,
                             std::vector<OverlaidResponse> overlaid)
{
    analysis = std::move (analysisToShow);
    // A copy, so that smoothing it leaves the shared analysis as it is.
    response = analysis->response;
    // A single entry is no comparison: it is dropped, and the analysis is shown with its own
    // pictures.
    overlay = overlaid.size() >= 2 ? std::move (overlaid) : std::vector<OverlaidResponse>();
    // Has to follow the new overlay and precede updateDrawings, which hands the readouts to the
    // plots.
    keepEnergyReadouts();

    if (response.smoothingFraction != smoothingFraction)
        resmooth (response, smoothingFraction);

    smoothOverlay (smoothingFraction);
    updateDrawings();
}

void MeasurementPlots::clear()
{
    analysis = nullptr;
    overlay.clear();
    // With the overlay now empty, this lets go of every readout and of the analyses held with
    // them.
    keepEnergyReadouts();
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
        // Starts again from the analysis's own response, so that changes of smoothing don't build
        // up on one another.
        overlaid.response = overlaid.analysis->response;

        if (overlaid.response.smoothingFraction != fraction)
            resmooth (overlaid.response, fraction);
    }
}

// Builds a new map from the present overlay, taking over what the old one already has. Whatever is
// no longer overlaid is left behind and freed when the new map replaces the old. For an overlay of
// A, B, A the map gets two readouts and overlayReadouts three, in the overlay's order.
void MeasurementPlots::keepEnergyReadouts()
{
    std::map<const ImpulseResponseAnalysis*, KeptReadout> kept;
    overlayReadouts.clear();

    for (const auto& overlaid : overlay)
    {
        // A first look-up inserts an empty pair, whose null readout shows that it has yet to be
        // filled.
        auto& readout = kept[overlaid.analysis.get()];

        if (readout.second == nullptr) // not already made for an earlier entry of the same analysis
        {
            const auto earlier = energyReadouts.find (overlaid.analysis.get());
            readout = earlier != energyReadouts.end() ? earlier->second : KeptReadout { overlaid.analysis, AnalysisPlots::readoutOf (*overlaid.analysis) };
        }

        overlayReadouts.push_back (readout.second);
    }

    energyReadouts = std::move (kept);
}

/** One response is shown as its own pictures, with all its harmonics; several over one another. */
std::vector<std::pair<juce::String, MeasurementPlots::PlotMaker>> MeasurementPlots::plotMakersOf (PlotViewKind view) const
{
    const auto compared = ! overlay.empty();
    // The makers share this snapshot, so a drawing kept for the files still has its data when the
    // overlay or the analysis here is replaced.
    const auto shown = std::make_shared<const std::vector<OverlaidResponse>> (compared ? overlay : std::vector<OverlaidResponse> { { {}, {}, analysis, response } });
    const auto options = chooser.getPhaseOptions();

    if (view == PlotViewKind::impulse)
        return { { "impulse", [shown] { return ResponseViews::impulseResponses (*shown); } },
                 { "step", [shown] { return ResponseViews::stepResponses (*shown); } } };

    if (view == PlotViewKind::phase)
        return { { "phase", [shown, options] { return ResponseViews::phases (*shown, options); } },
                 { "groupdelay", [shown, options] { return ResponseViews::groupDelays (*shown, options); } } };

    const auto distorts = [] (const OverlaidResponse& overlaid) { return AnalysisPlots::hasDistortion (*overlaid.analysis); };

    if (! compared)
    {
        std::vector<std::pair<juce::String, PlotMaker>> makers { { "etc", [shown] { return AnalysisPlots::explorableEnergyTime (shown->front().analysis); } },
                                                                 { "magnitude", [shown, scale = levelScale] { return AnalysisPlots::explorableMagnitude (shown->front().response, scale); } } };

        if (AnalysisPlots::hasDistortion (*analysis))
            makers.emplace_back ("distortion", [shown] { return AnalysisPlots::explorableDistortion (*shown->front().analysis, DistortionScale::decibels); });

        return makers;
    }

    std::vector<std::pair<juce::String, PlotMaker>> makers { { "etc", [shown, readouts = overlayReadouts] { return AnalysisPlots::explorableEnergyTimes (*shown, readouts); } },
                                                             { "magnitude", [shown] { return AnalysisPlots::explorableMagnitudes (*shown); } } };

    // One response with distortion is enough for the picture.
    if (std::any_of (overlay.begin(), overlay.end(), distorts))
        makers.emplace_back ("distortion", [shown] { return AnalysisPlots::explorableTotalDistortions (*shown); });

    return makers;
}

/** The pictures of every view go to the files, those of the chosen one to the screen too. The
    others are made only when a file is written: with several long responses shown, making the
    plots of every view each time one is added would stall the window. */
void MeasurementPlots::updateDrawings()
{
    allDrawings.clear();
    NamedPlots chosen;

    // This order is also that of the drawings for the files, whichever view is on screen.
    for (const auto view : { PlotViewKind::overview, PlotViewKind::impulse, PlotViewKind::phase })
    {
        for (auto& [name, make] : plotMakersOf (view))
        {
            if (view != chooser.getView())
            {
                // Makes its plot afresh each time it is drawn, from the data and options that the
                // maker captured.
                allDrawings.emplace_back (name, [make = std::move (make)] (juce::Graphics& g, juce::Rectangle<int> bounds) { make().fileDrawing() (g, bounds); });
                continue;
            }

            auto plot = make();
            // The file's drawing is taken before the plot is moved away to the screen.
            allDrawings.emplace_back (name, plot.fileDrawing());
            chosen.emplace_back (name, std::move (plot));
        }
    }

    chooser.setVisible (true);
    pictures.setPlots (std::move (chosen));
}

void MeasurementPlots::resized()
{
    pictures.setBounds (getLocalBounds());
    // The chooser overlaps the top of the pictures, which keep the full height.
    chooser.layOutWithin (getLocalBounds().withHeight (PlotViewChooser::preferredHeight));
}
