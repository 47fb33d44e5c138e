#pragma once

#include "plots/ResponseViews.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** The pictures that the measurement's plots show. */
enum class PlotViewKind
{
    overview, // energy-time curve, magnitude and distortion
    impulse,  // impulse and step response
    phase     // phase and group delay
};

/** A small combo box of the views ("plotViewChoice") and, in the phase view, toggles between
    wrapped and unwrapped phase ("unwrappedPhase") and for keeping the delay to the peak in the
    phase ("keepPhaseDelay"). Small enough to sit in the strip above the first picture, which
    holds its title alone: the pictures keep their whole height at the window's smallest. */
class PlotViewChooser final : public juce::Component
{
public:
    PlotViewChooser();

    /** The strip at the top of the pictures that the chooser needs. */
    static constexpr int preferredHeight = 34;

    PlotViewKind getView() const;
    PhaseOptions getPhaseOptions() const;

    std::function<void()> onChange;

    /** Lays out the combo box at the top left of the area and the toggles at its right. */
    void layOutWithin (juce::Rectangle<int> area);

private:
    void changed();

    juce::ComboBox viewBox;
    juce::ToggleButton unwrappedButton { "Unwrapped" }, keepDelayButton { "Keep delay" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PlotViewChooser)
};
