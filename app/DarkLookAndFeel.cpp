#include "app/DarkLookAndFeel.h"

DarkLookAndFeel::DarkLookAndFeel()
{
    const juce::Colour window { windowGrey };
    const juce::Colour panel { panelGrey };
    const juce::Colour outline { outlineGrey };
    const auto text = juce::Colours::white;

    setColour (juce::ResizableWindow::backgroundColourId, window);
    setColour (juce::ListBox::backgroundColourId, panel);
    setColour (juce::GroupComponent::outlineColourId, outline);
    setColour (juce::GroupComponent::textColourId, text);
    setColour (juce::Label::textColourId, text);
    setColour (juce::TextButton::buttonColourId, juce::Colour { buttonGrey });
    setColour (juce::TextButton::textColourOffId, text);
    setColour (juce::AlertWindow::backgroundColourId, window);
    setColour (juce::AlertWindow::textColourId, text);
    setColour (juce::AlertWindow::outlineColourId, outline);
    setColour (juce::PopupMenu::backgroundColourId, panel);
    setColour (juce::PopupMenu::textColourId, text);
}

void DarkLookAndFeel::drawButtonBackground (juce::Graphics& g,
                                            juce::Button& button,
                                            const juce::Colour& backgroundColour,
                                            bool shouldDrawButtonAsHighlighted,
                                            bool shouldDrawButtonAsDown)
{
    // Connected edges, focus and the enabled state are deliberately ignored: every button
    // keeps the same fully rounded shape, so a disabled one does not jump in the layout.
    const auto area = button.getLocalBounds().toFloat().reduced (buttonInset);
    const auto cornerRadius = juce::jmin (maxButtonCornerRadius, area.getHeight() * 0.5f);

    g.setColour (backgroundColour);
    g.fillRoundedRectangle (area, cornerRadius);

    if (shouldDrawButtonAsHighlighted || shouldDrawButtonAsDown)
    {
        g.setColour (juce::Colours::white.withAlpha (shouldDrawButtonAsDown ? pressOverlayAlpha : hoverOverlayAlpha));
        g.fillRoundedRectangle (area, cornerRadius);
    }

    // Looked up on the button alone, so a panel's outline colour does not leak into its buttons.
    g.setColour (button.findColour (juce::GroupComponent::outlineColourId, false));
    g.drawRoundedRectangle (area, cornerRadius, 1.0f);
}
