#pragma once

#include "RenderedPlots.h"
#include "plots/AnalysisPlots.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

/** The pictures of the last measurement, one above the other: energy-time curve, magnitude
    response at the chosen smoothing, and distortion when harmonics were separated. */
class MeasurementPlots final : public juce::Component
{
public:
    MeasurementPlots();

    /** Shares the analysis, which can be long, rather than copy it. */
    void show (std::shared_ptr<const ImpulseResponseAnalysis> analysisToShow, int smoothingFraction);

    /** 1/fraction octave; the raw response stays as measured. */
    void setSmoothingFraction (int fraction);

    bool isShowing() const { return analysis != nullptr; }

    /** The drawings as they are shown, by the name that their files carry. */
    const NamedDrawings& drawings() const { return pictures.getDrawings(); }

    /** Whether every picture is on screen. */
    bool isUpToDate() const { return pictures.isUpToDate(); }

    void resized() override;

private:
    void updateDrawings();

    std::shared_ptr<const ImpulseResponseAnalysis> analysis;
    FrequencyResponse response; // the analysis's, at the chosen smoothing
    RenderedPlots pictures { RenderedPlots::Layout::rows, "The pictures of the measurement appear here." };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MeasurementPlots)
};
