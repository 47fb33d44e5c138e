#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The program's colours: LookAndFeel_V4's dark scheme with a neutral charcoal palette and
    white text, and flat rounded buttons that look the same in every state but hover/press. */
class DarkLookAndFeel final : public juce::LookAndFeel_V4
{
public:
    DarkLookAndFeel();

    void drawButtonBackground (juce::Graphics& g,
                               juce::Button& button,
                               const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted,
                               bool shouldDrawButtonAsDown) override;

    static constexpr juce::uint32 windowGrey = 0xff212121;
    static constexpr juce::uint32 panelGrey = 0xff1c1c1c;
    static constexpr juce::uint32 buttonGrey = 0xff2d2d2d;
    static constexpr juce::uint32 outlineGrey = 0xff404040;

    static constexpr float buttonInset = 1.0f;
    static constexpr float maxButtonCornerRadius = 6.0f;
    static constexpr float hoverOverlayAlpha = 0.08f;
    static constexpr float pressOverlayAlpha = 0.14f;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DarkLookAndFeel)
};
