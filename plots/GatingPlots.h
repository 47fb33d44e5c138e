#pragma once

#include "analysis/Gating.h"
#include "analysis/MinimumPhase.h"
#include "analysis/Spectrogram.h"
#include "analysis/Waterfall.h"
#include "plots/ExplorablePlot.h"
#include "plots/PlotImage.h"

#include <memory>

/** The plots of a gated response and of how a response decays over frequency, as drawings that
    the window paints live and the command line renders into files. Each keeps what it needs by
    value, but for the spectrogram, which may be large and is shared. */
namespace GatingPlots
{
    /** Magnitude of what the gate let through, its lowest valid frequency marked. */
    PlotDrawing gatedMagnitude (const GatedResponse& gated);

    /** Its phase relative to the peak against the minimum phase of its magnitude. */
    PlotDrawing phase (const GatedResponse& gated, const MinimumPhaseResponse& minimumPhase);

    /** Its excess group delay, with the peak's arrival. */
    PlotDrawing excessGroupDelay (const GatedResponse& gated, const MinimumPhaseResponse& minimumPhase);

    /** The cumulative spectral decay of a gated response. */
    PlotDrawing waterfall (const Waterfall& waterfall);

    /** The spectrogram of a response. */
    PlotDrawing spectrogram (std::shared_ptr<const Spectrogram> spectrogram);

    /** The first three for a window to zoom into and read values off. */
    ExplorablePlot explorableGatedMagnitude (const GatedResponse& gated);
    ExplorablePlot explorablePhase (const GatedResponse& gated, const MinimumPhaseResponse& minimumPhase);
    ExplorablePlot explorableExcessGroupDelay (const GatedResponse& gated, const MinimumPhaseResponse& minimumPhase);
} // namespace GatingPlots
