/*
 * Reports which pictures to show and how the phase is to be drawn. Each control's callback leads
 * to changed(), which first brings the toggles' visibility in line with the chosen view and then
 * calls onChange, so a listener can read getView() and getPhaseOptions() from settled controls.
 * Item IDs are the enum's values plus one, because a ComboBox keeps ID 0 for no selection.
 */
#include "PlotViewChooser.h"

namespace
{
    // Clear of the y axis's label along the left edge and of a centred title at the smallest size.
    constexpr int chooserLeftInset = 36;
    constexpr int chooserTopInset = 4;
    constexpr int viewBoxWidth = 118;
    constexpr int chooserRowHeight = 22;
    constexpr int toggleWidth = 96;
    constexpr int toggleHeight = 16;
} // namespace

PlotViewChooser::PlotViewChooser()
{
    // Clicks pass through the empty parts of this component to whatever lies beneath; only its
    // children take them.
    setInterceptsMouseClicks (false, true);

    viewBox.setComponentID ("plotViewChoice");
    viewBox.addItem ("Overview", 1 + (int) PlotViewKind::overview);
    viewBox.addItem ("Impulse / step", 1 + (int) PlotViewKind::impulse);
    viewBox.addItem ("Phase / delay", 1 + (int) PlotViewKind::phase);
    viewBox.setSelectedId (1 + (int) PlotViewKind::overview, juce::dontSendNotification);
    viewBox.setTooltip ("The pictures shown: the overview, the impulse and step responses, or the phase and group delay");
    viewBox.onChange = [this] { changed(); };
    addAndMakeVisible (viewBox);

    unwrappedButton.setComponentID ("unwrappedPhase");
    unwrappedButton.setTooltip ("The phase as it turns on, rather than wrapped to ±180 degrees");
    keepDelayButton.setComponentID ("keepPhaseDelay");
    keepDelayButton.setTooltip ("Keep the delay to the impulse response's peak in the phase and the group delay");

    for (auto* toggle : { &unwrappedButton, &keepDelayButton })
    {
        toggle->onClick = [this] { changed(); };
        addChildComponent (*toggle);
    }
}

PlotViewKind PlotViewChooser::getView() const
{
    // With nothing selected the ID is 0, and 0 - 1 = -1 is limited to 0, the overview. The upper
    // limit relies on phase staying the enum's last value.
    return (PlotViewKind) juce::jlimit (0, (int) PlotViewKind::phase, viewBox.getSelectedId() - 1);
}

PhaseOptions PlotViewChooser::getPhaseOptions() const
{
    return { unwrappedButton.getToggleState(), keepDelayButton.getToggleState() };
}

void PlotViewChooser::changed()
{
    const auto phaseShown = getView() == PlotViewKind::phase;
    unwrappedButton.setVisible (phaseShown);
    keepDelayButton.setVisible (phaseShown);

    if (onChange != nullptr)
        onChange();
}

void PlotViewChooser::layOutWithin (juce::Rectangle<int> area)
{
    setBounds (area);
    viewBox.setBounds (chooserLeftInset, chooserTopInset, viewBoxWidth, chooserRowHeight);

    // One above the other in the corner: side by side they would reach the title.
    auto toggles = getLocalBounds().removeFromRight (toggleWidth).withTrimmedTop (1);
    unwrappedButton.setBounds (toggles.removeFromTop (toggleHeight));
    // With the pixel trimmed above, the toggles end at 1 + 16 + 16 = 33, within the preferred
    // height of 34.
    keepDelayButton.setBounds (toggles.removeFromTop (toggleHeight));
}
