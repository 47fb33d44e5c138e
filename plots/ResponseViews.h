#pragma once

#include "plots/AnalysisPlots.h"

#include <vector>

/** How the phase views show the phase. */
struct PhaseOptions
{
    bool unwrapped = false; // else wrapped to ±180°
    bool keepDelay = false; // else the delay to each response's peak is taken out
};

/** The pictures of responses in time and in phase beside the overview's, each an explorable plot
    of one response or of several over one another, every curve named in the legend and in the
    readout. One response's curve is named after the view ("Impulse response"), several after
    their entries. */
namespace ResponseViews
{
    /** Linear amplitude re the (loudest) peak against time in ms from time zero: the full view
        covers every sample, the start view a few ms before the (earliest) peak to some tens of
        ms after the (latest) one. Shares the analyses. */
    ExplorablePlot impulseResponses (const std::vector<OverlaidResponse>& responses);

    /** The running sum of the impulse response re the largest (of all) against time, over the
        same views. */
    ExplorablePlot stepResponses (const std::vector<OverlaidResponse>& responses);

    /** Phase in degrees against log frequency over each response's valid band. */
    ExplorablePlot phases (const std::vector<OverlaidResponse>& responses, PhaseOptions options);

    /** Group delay in ms against log frequency over each response's valid band, left out where
        the level lies far below its peak; from time zero, or from the peak unless the options
        keep the delay. */
    ExplorablePlot groupDelays (const std::vector<OverlaidResponse>& responses, PhaseOptions options);
} // namespace ResponseViews
