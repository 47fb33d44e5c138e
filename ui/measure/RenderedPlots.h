#pragma once

#include "plots/PlotImage.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

/** Pictures by name, as files and windows show them. */
using NamedDrawings = std::vector<std::pair<juce::String, PlotDrawing>>;

/** Shows drawings side by side or one above the other, each rendered once into an image of its
    cell's size and then only copied to the screen. A picture takes several milliseconds to
    draw, so they are rendered one per message-loop turn: the message thread never stalls for
    more than one of them. Until a picture is rendered at the new size (after a resize), the
    old image stands in, scaled. */
class RenderedPlots final : public juce::Component,
                            private juce::Timer
{
public:
    enum class Layout
    {
        rows,
        columns
    };

    /** placeholder is shown while there is nothing to draw. */
    RenderedPlots (Layout layoutToUse, juce::String placeholderText);

    void setDrawings (NamedDrawings drawingsToShow);
    const NamedDrawings& getDrawings() const { return drawings; }

    /** Whether every picture is on screen at its cell's size. */
    bool isUpToDate() const;

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    void timerCallback() override;
    std::vector<juce::Rectangle<int>> cells() const;
    void renderLater();

    const Layout layout;
    const juce::String placeholder;
    NamedDrawings drawings;
    std::vector<juce::Image> images; // one per drawing; invalid or of another size until rendered

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RenderedPlots)
};
