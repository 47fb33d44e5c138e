#include "RenderedPlots.h"

namespace
{
    constexpr int plotGap = 6;
} // namespace

RenderedPlots::RenderedPlots (Layout layoutToUse, juce::String placeholderText)
    : layout (layoutToUse),
      placeholder (std::move (placeholderText))
{
    setOpaque (false);
}

void RenderedPlots::setDrawings (NamedDrawings drawingsToShow)
{
    drawings = std::move (drawingsToShow);
    images.assign (drawings.size(), {});
    renderLater();
}

bool RenderedPlots::isUpToDate() const
{
    const auto shown = cells();

    for (size_t i = 0; i < images.size(); ++i)
        if (! images[i].isValid() || images[i].getBounds() != shown[i].withZeroOrigin())
            return false;

    return true;
}

std::vector<juce::Rectangle<int>> RenderedPlots::cells() const
{
    std::vector<juce::Rectangle<int>> result;
    const auto count = (int) drawings.size();

    if (count == 0)
        return result;

    auto area = getLocalBounds();
    const auto along = layout == Layout::rows ? area.getHeight() : area.getWidth();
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
    repaint();

    if (! isUpToDate())
        startTimer (1);
}

void RenderedPlots::timerCallback()
{
    const auto shown = cells();

    for (size_t i = 0; i < images.size(); ++i)
    {
        if (images[i].isValid() && images[i].getBounds() == shown[i].withZeroOrigin())
            continue;

        if (shown[i].isEmpty())
            continue;

        images[i] = renderPlotImage (drawings[i].second, shown[i].getWidth(), shown[i].getHeight());
        repaint (shown[i]);
        return; // one picture per turn of the message loop
    }

    stopTimer();
}

void RenderedPlots::paint (juce::Graphics& g)
{
    if (drawings.empty())
    {
        g.setColour (juce::Colours::grey);
        g.drawFittedText (placeholder, getLocalBounds(), juce::Justification::centred, 2);
        return;
    }

    const auto shown = cells();

    for (size_t i = 0; i < images.size(); ++i)
        if (images[i].isValid())
            g.drawImage (images[i], shown[i].toFloat(), juce::RectanglePlacement::stretchToFit);
}

void RenderedPlots::resized()
{
    renderLater();
}
