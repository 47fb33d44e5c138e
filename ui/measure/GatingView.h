#pragma once

#include "GateEditor.h"
#include "RenderedPlots.h"
#include "analysis/GateAnalysis.h"
#include "ui/BackgroundJob.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <optional>

/** The gate of the selected measurement: its impulse response around the peak with the gate
    whose edges the mouse drags, the gate's lengths and shapes and the frequency-dependent
    window as controls in step with the markers, the lowest valid frequency in words, and one
    picture at a time of what the gate lets through: its magnitude, its phase against the
    minimum phase, its excess group delay, its cumulative spectral decay, or the spectrogram
    of the whole response.

    The figures are computed on a worker while the view is visible, one gate at a time: a gate
    chosen during a computation waits for it and then supersedes it, so that a drag never piles
    up work and the last gate chosen is the one shown in the end. */
class GatingView final : public juce::Component
{
public:
    GatingView();
    ~GatingView() override;

    /** Shares the analysis, which can be long, rather than copy it; null shows nothing. */
    void show (std::shared_ptr<const ImpulseResponseAnalysis> analysisToShow, int smoothingFraction);
    void setSmoothingFraction (int fraction);

    /** Shows a gate chosen earlier in the controls and the markers. */
    void setChoice (const Gate& gate, std::optional<double> cyclesPerWindow);

    Gate chosenGate() const;
    std::optional<double> chosenCyclesPerWindow() const;

    /** Called when the user chooses another gate or frequency-dependent window. */
    std::function<void()> onChoiceChanged;

    /** The figures shown, if any. */
    const std::optional<GateAnalysis>& shownAnalysis() const { return shown; }

    /** Whether a gate's figures are being computed. */
    bool isComputing() const { return computing; }

    /** Every picture there is, whichever is on show, by the name that its file carries. */
    NamedDrawings drawings() const;

    /** Whether the picture on show is on screen. */
    bool isUpToDate() const { return ! computing && pictures.isUpToDate(); }

    void resized() override;
    void visibilityChanged() override;

private:
    /** What a worker computed for one gate: the newest such is shown. */
    struct Outcome
    {
        std::shared_ptr<const ImpulseResponseAnalysis> analysis;
        int version = 0;
        GateAnalysisOrError gated;
        std::shared_ptr<const Spectrogram> spectrogram; // computed once per response
        juce::String spectrogramError;
    };

    void addControls();
    void gateChosen();
    void gateChanged();
    void gateDragged (const Gate& gate);
    void showGateInControls (const Gate& gate);
    void computeIfDue();
    void finishComputation (const Outcome& outcome);
    void showOutcome (const Outcome& outcome);
    void showChosenPicture();
    NamedPlots explorablePlots() const;
    NamedDrawings fixedDrawings() const;

    GateEditor editor;
    juce::Label leftLabel, rightLabel, pictureLabel, validLabel;
    juce::Slider leftLength { juce::Slider::IncDecButtons, juce::Slider::TextBoxLeft };
    juce::Slider rightLength { juce::Slider::IncDecButtons, juce::Slider::TextBoxLeft };
    juce::ComboBox leftShape, rightShape, pictureBox;
    juce::ToggleButton cyclesToggle { "Frequency-dependent, cycles" };
    juce::Slider cyclesSlider { juce::Slider::IncDecButtons, juce::Slider::TextBoxLeft };
    RenderedPlots pictures { RenderedPlots::Layout::rows, "The gated response appears here." };

    std::shared_ptr<const ImpulseResponseAnalysis> analysis;
    int smoothing = GatingOptions {}.smoothingFraction;
    std::optional<GateAnalysis> shown;
    std::shared_ptr<const Spectrogram> spectrogram; // of analysis
    juce::String spectrogramError;
    int requestedVersion = 0, shownVersion = 0; // gates chosen, counted; the one whose figures are shown
    bool computing = false;
    const std::shared_ptr<RunningJobs> workers = std::make_shared<RunningJobs>();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GatingView)
};
