#pragma once

#include "PlotExplorer.h"
#include "plots/PlotImage.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

/** Pictures by name, as files and windows show them. */
using NamedDrawings = std::vector<std::pair<juce::String, PlotDrawing>>;

/** Plots by name, for a window to explore. */
using NamedPlots = std::vector<std::pair<juce::String, ExplorablePlot>>;

/** Shows drawings side by side or one above the other, each rendered once into an image of its
    cell's size and then only copied to the screen. A picture takes several milliseconds to
    draw, so they are rendered one per message-loop turn: the message thread never stalls for
    more than one of them, and a zoom into one picture renders that one alone. Until a picture
    is rendered at the new size (after a resize), the old image stands in, scaled. */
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

    /** Pictures that stay as they are drawn. */
    void setDrawings (NamedDrawings drawingsToShow);

    /** Pictures that the mouse explores (see PlotExplorer), each with the component ID
        "<name>Plot". Showing plots by the same names again, e.g. at another smoothing, keeps
        the views that the user chose. */
    void setPlots (NamedPlots plotsToShow);

    /** The pictures as their files show them. */
    const NamedDrawings& getDrawings() const { return drawings; }

    /** Whether every picture is on screen at its cell's size and its view. */
    bool isUpToDate() const;

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    void timerCallback() override;
    void show (NamedPlots plotsToShow, bool explorable);
    std::vector<juce::Rectangle<int>> cells() const;
    void renderLater();

    const Layout layout;
    const juce::String placeholder;
    NamedDrawings drawings;
    std::vector<std::unique_ptr<PlotExplorer>> pictures; // one per drawing
    bool showingPlots = false; // rather than plain drawings

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RenderedPlots)
};
