/*
 * Lays out PlotExplorer children in rows or columns and renders their images from a timer.
 * setDrawings() and setPlots() both end in show(), which either hands new plots to the existing
 * children or replaces the children. A resize or a child's onNeedsRendering leads to
 * renderLater(), and timerCallback() then works through the stale pictures.
 */
#include "RenderedPlots.h"

#include <algorithm>

namespace
{
    constexpr int plotGap = 6;

    /** A drawing as a plot that only ever shows its own picture. */
    ExplorablePlot fixedPlot (PlotDrawing drawing)
    {
        ExplorablePlot plot;
        plot.draw = [drawing = std::move (drawing)] (juce::Graphics& g, juce::Rectangle<int> bounds, const std::optional<PlotView>&)
        {
            drawing (g, bounds);
        };
        return plot;
    }

    bool sameNames (const NamedDrawings& drawings, const NamedPlots& plots)
    {
        // Given both ends of both lists, std::equal also compares their lengths. Order counts too,
        // so a match means that plot i belongs to picture i.
        return std::equal (drawings.begin(), drawings.end(), plots.begin(), plots.end(),
                           [] (const auto& drawing, const auto& plot) { return drawing.first == plot.first; });
    }
} // namespace

RenderedPlots::RenderedPlots (Layout layoutToUse, juce::String placeholderText)
    : layout (layoutToUse),
      placeholder (std::move (placeholderText))
{
    setOpaque (false);
}

void RenderedPlots::setDrawings (NamedDrawings drawingsToShow)
{
    NamedPlots plots;

    for (auto& [name, drawing] : drawingsToShow)
        plots.emplace_back (name, fixedPlot (std::move (drawing)));

    show (std::move (plots), false);
}

void RenderedPlots::setPlots (NamedPlots plotsToShow)
{
    show (std::move (plotsToShow), true);
}

void RenderedPlots::show (NamedPlots plotsToShow, bool explorable)
{
    // Decided before the old names and showingPlots are overwritten below. Plain drawings never
    // pass their children on, as a PlotExplorer's explorable flag is fixed when it is made.
    const auto keepViews = explorable && showingPlots && ! pictures.empty() && sameNames (drawings, plotsToShow);
    showingPlots = explorable;
    drawings.clear();

    // The file drawings are taken first, because the plots are moved into the pictures further
    // down.
    for (const auto& [name, plot] : plotsToShow)
        drawings.emplace_back (name, plot.fileDrawing());

    if (keepViews)
    {
        for (size_t i = 0; i < pictures.size(); ++i)
            pictures[i]->setPlot (std::move (plotsToShow[i].second));

        return;
    }

    pictures.clear();

    for (auto& [name, plot] : plotsToShow)
    {
        auto picture = std::make_unique<PlotExplorer> (std::move (plot), explorable);
        picture->setComponentID (name + "Plot");
        picture->onNeedsRendering = [this] { renderLater(); };
        addAndMakeVisible (*picture);
        pictures.push_back (std::move (picture));
    }

    // Called directly because this component's own size has not changed, yet the new children need
    // their cells and a first rendering.
    resized();
    repaint();
}

bool RenderedPlots::isUpToDate() const
{
    return std::none_of (pictures.begin(), pictures.end(), [] (const auto& picture) { return picture->needsRendering(); });
}

std::vector<juce::Rectangle<int>> RenderedPlots::cells() const
{
    std::vector<juce::Rectangle<int>> result;
    const auto count = (int) pictures.size();

    if (count == 0)
        return result;

    auto area = getLocalBounds();
    const auto along = layout == Layout::rows ? area.getHeight() : area.getWidth();
    // Three rows in a height of 313 get (313 - 2 * 6) / 3 = 100 pixels each, and the odd pixel
    // stays empty at the end. The lower limit keeps the size positive when the gaps alone fill the
    // area.
    const auto size = juce::jmax (1, (along - plotGap * (count - 1)) / count);

    for (int i = 0; i < count; ++i)
    {
        result.push_back (layout == Layout::rows ? area.removeFromTop (size) : area.removeFromLeft (size));
        layout == Layout::rows ? area.removeFromTop (plotGap) : area.removeFromLeft (plotGap);
    }

    return result;
}

void RenderedPlots::renderLater()
{
    // Several pictures may ask in a row: starting a running timer only restarts its interval, so
    // one timer serves them all.
    if (! isUpToDate())
        startTimer (1);
}

void RenderedPlots::timerCallback()
{
    for (auto& picture : pictures)
    {
        // The search starts from the front each time. The timer runs on after a rendering and
        // stops at the first call that finds nothing stale, so three stale pictures take four
        // calls.
        if (picture->needsRendering())
        {
            picture->render();
            return; // one picture per turn of the message loop
        }
    }

    stopTimer();
}

void RenderedPlots::paint (juce::Graphics& g)
{
    if (pictures.empty())
    {
        g.setColour (juce::Colours::grey);
        g.drawFittedText (placeholder, getLocalBounds(), juce::Justification::centred, 2);
    }
}

void RenderedPlots::resized()
{
    const auto shown = cells();

    for (size_t i = 0; i < pictures.size(); ++i)
        pictures[i]->setBounds (shown[i]);

    renderLater();
}
