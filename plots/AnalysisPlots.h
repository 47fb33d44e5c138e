#pragma once

#include "analysis/Deconvolution.h"
#include "plots/DistortionPlot.h"
#include "plots/ExplorablePlot.h"
#include "plots/MagnitudePlot.h"
#include "plots/PlotImage.h"

#include <memory>
#include <vector>

/** One of several analysed responses drawn over one another. */
struct OverlaidResponse
{
    juce::String name; // its legend entry
    juce::Colour colour;
    std::shared_ptr<const ImpulseResponseAnalysis> analysis;
    FrequencyResponse response; // the analysis's, at the smoothing to show
    LevelScale level = {};      // its levels' unit: dB SPL once calibrated
};

struct EnergyTimeReadout;

/** The plots of one analysed impulse response, as drawings that the window paints live and
    the command line renders into files: both show the same pictures. */
namespace AnalysisPlots
{
    /** Shares the analysis rather than copy its response, which may be long. */
    PlotDrawing energyTime (std::shared_ptr<const ImpulseResponseAnalysis> analysis);

    /** These keep what they need by value. */
    PlotDrawing magnitude (const FrequencyResponse& response);
    PlotDrawing distortion (const ImpulseResponseAnalysis& analysis, DistortionScale scale);

    /** Whether the analysis separated any harmonics to draw. */
    bool hasDistortion (const ImpulseResponseAnalysis& analysis);

    /** The same plots for a window to zoom into and read values off. The magnitude's levels
        are chosen from the data, see magnitudeDataView(), in the scale's unit. */
    ExplorablePlot explorableEnergyTime (std::shared_ptr<const ImpulseResponseAnalysis> analysis);
    ExplorablePlot explorableMagnitude (const FrequencyResponse& response, const LevelScale& scale = {});
    ExplorablePlot explorableDistortion (const ImpulseResponseAnalysis& analysis, DistortionScale scale);

    /** The energy-time curves and the (smoothed) magnitudes of several responses over one
        another, each curve named in the readout as in the legend; the first shares the
        analyses, the second keeps its curves by value. */
    /** readouts, where given, are those of the responses (see readoutOf), made once and
        kept by the caller: the readout's curves are long, and a window that overlays many
        responses makes this plot again whenever one is added. */
    ExplorablePlot explorableEnergyTimes (const std::vector<OverlaidResponse>& responses,
                                          std::vector<std::shared_ptr<const EnergyTimeReadout>> readouts = {});

    /** What the readout of the energy-time plots follows along a response. */
    std::shared_ptr<const EnergyTimeReadout> readoutOf (const ImpulseResponseAnalysis& analysis);
    ExplorablePlot explorableMagnitudes (const std::vector<OverlaidResponse>& responses);

    /** The total harmonic distortion, in dB, of those responses that have one, over one another. */
    ExplorablePlot explorableTotalDistortions (const std::vector<OverlaidResponse>& responses);
} // namespace AnalysisPlots
