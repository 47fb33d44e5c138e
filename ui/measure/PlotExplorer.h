#pragma once

#include "plots/ExplorablePlot.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <optional>

/** One picture that the mouse explores: the wheel zooms about the pointer (over the plot area
    both axes, over an axis that axis alone), a drag pans, a drag with the right button or with
    shift held zooms to the box it spans, a double-click returns to the full view, and a
    right-click offers the full view and a few spans of levels. A readout follows the pointer,
    snapped to the nearest point of a curve, drawn over the picture rather than into it. A plot
    with a start view begins there, and a double-click returns there rather than to the full view.

    The picture is rendered into an image only when asked (render()), so that whoever owns
    several of them can spread the work over turns of the message loop; onNeedsRendering tells
    it when the image no longer matches the size or the view. */
class PlotExplorer final : public juce::Component
{
public:
    /** A plot that stays at its full view and shows no readout, for a plain drawing. */
    PlotExplorer (ExplorablePlot plotToShow, bool explorable);

    /** Shows another plot of the same kind (e.g. at another smoothing): a view the user chose
        stays, moved within the new plot's ranges; otherwise the new full view shows. */
    void setPlot (ExplorablePlot plotToShow);

    std::function<void()> onNeedsRendering;

    bool needsRendering() const;
    void render();

    PlotView getView() const { return view; }
    void setView (PlotView newView);
    void showFullView();

    /** The readout shown, if the pointer is near a curve. */
    std::optional<juce::String> getReadout() const;

    /** The right-click menu. */
    juce::PopupMenu viewMenu();

    /** The picture as it is shown: its view, at its size on screen, without the readout. */
    juce::Image picture() const;

    juce::Rectangle<float> getPlotArea() const;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void mouseMove (const juce::MouseEvent& event) override;
    void mouseExit (const juce::MouseEvent& event) override;
    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;
    void mouseDoubleClick (const juce::MouseEvent& event) override;
    void mouseWheelMove (const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel) override;

private:
    enum class Gesture
    {
        none,
        pan,
        box
    };

    PlotView limited (PlotView wanted) const;
    void copyPicture();
    void zoomAt (juce::Point<float> position, double factor, bool alongX, bool alongY);
    void updateReadout (juce::Point<float> position);
    juce::Rectangle<float> zoomBox() const;
    bool zoomToBox();
    void drawReadout (juce::Graphics& g) const;

    ExplorablePlot plot;
    const bool explorable;
    PlotView view;
    juce::Image image;
    std::optional<PlotView> imageView; // the view that image shows; nothing when it shows an earlier plot

    std::optional<CurvePoint> readoutPoint;
    Gesture gesture = Gesture::none;
    PlotView viewAtDragStart;
    juce::Point<float> dragStart, dragEnd;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PlotExplorer)
};
