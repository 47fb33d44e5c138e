#pragma once

#include "PlotViewChooser.h"
#include "RenderedPlots.h"
#include "plots/AnalysisPlots.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <map>
#include <memory>
#include <vector>

/** The pictures of the chosen measurement, one above the other: energy-time curve, magnitude
    response at the chosen smoothing, and distortion when harmonics were separated. Where two
    or more measurements are to be compared, the pictures show those instead, over one
    another, each in its colour: the energy-time curves, the magnitudes and the total
    harmonic distortion of those that have one. Every picture can be explored (see
    PlotExplorer). A chooser in the title strip of the first picture turns them from that
    overview to the impulse and step responses ("impulse", "step") or to the phase and the group
    delay ("phase", "groupdelay"). */
class MeasurementPlots final : public juce::Component
{
public:
    MeasurementPlots();

    /** Shares the analyses, which can be long, rather than copy them. overlaid (their
        responses are filled in here, at the smoothing) is drawn when it holds two or more. */
    void show (std::shared_ptr<const ImpulseResponseAnalysis> analysisToShow, int smoothingFraction,
               std::vector<OverlaidResponse> overlaid = {});

    /** Back to the placeholder: there is nothing to show. */
    void clear();

    /** The unit of the magnitude's levels, for the next show(): dB SPL for a calibrated measurement. */
    void setLevelScale (LevelScale scale) { levelScale = std::move (scale); }

    /** 1/fraction octave; the raw response stays as measured. */
    void setSmoothingFraction (int fraction);

    bool isShowing() const { return analysis != nullptr; }

    /** How many responses the energy-time and magnitude plots draw. */
    size_t countCurves() const { return juce::jmax ((size_t) (isShowing() ? 1 : 0), overlay.size()); }

    /** The drawings of every view, as they are shown, by the name that their files carry. */
    const NamedDrawings& drawings() const { return allDrawings; }

    /** Whether every picture is on screen. */
    bool isUpToDate() const { return pictures.isUpToDate(); }

    void resized() override;

private:
    void smoothOverlay (int fraction);
    void keepEnergyReadouts();
    void updateDrawings();
    using PlotMaker = std::function<ExplorablePlot()>;
    std::vector<std::pair<juce::String, PlotMaker>> plotMakersOf (PlotViewKind view) const;

    std::shared_ptr<const ImpulseResponseAnalysis> analysis;
    FrequencyResponse response; // the analysis's, at the chosen smoothing
    std::vector<OverlaidResponse> overlay; // empty, or two or more to compare

    // The energy-time readouts of those overlaid, by analysis, each made once while it stays
    // shown: making one takes about a millisecond, and the plots are made again whenever a
    // measurement joins. The analysis is held so that no other can take its address meanwhile.
    using KeptReadout = std::pair<std::shared_ptr<const ImpulseResponseAnalysis>, std::shared_ptr<const EnergyTimeReadout>>;
    std::map<const ImpulseResponseAnalysis*, KeptReadout> energyReadouts;
    std::vector<std::shared_ptr<const EnergyTimeReadout>> overlayReadouts; // those of overlay, in its order
    LevelScale levelScale;
    RenderedPlots pictures { RenderedPlots::Layout::rows, "The pictures of the measurement appear here." };
    PlotViewChooser chooser;
    NamedDrawings allDrawings;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MeasurementPlots)
};
