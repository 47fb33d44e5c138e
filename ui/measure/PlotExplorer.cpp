#include "PlotExplorer.h"

#include "PictureCopyTarget.h"

#include "plots/PlotFrame.h"
#include "plots/PlotStyle.h"

#include <cmath>
#include <utility>

namespace
{
    // A wheel's notch (a delta of about 0.2) zooms in or out by about a quarter.
    constexpr double zoomPerWheelUnit = 0.25;

    // A drag shorter than this along an axis zooms nothing along it.
    constexpr float smallestBoxSide = 5.0f;

    // Zooming stops at this share of the full view's span, well before the axis runs out of
    // distinct tick values.
    constexpr double deepestZoom = 1.0e-5;

    // Levels can be looked at over up to this many times the full view's span about its middle;
    // the other axis holds data only within the full view.
    constexpr double widestLevelSpan = 3.0;

    constexpr float readoutDotDiameter = 8.0f;
    constexpr float readoutOffset = 12.0f;
    constexpr float readoutPadding = 4.0f;
    constexpr float readoutFontHeight = 14.0f;

    /** range, unless it spans less than deepestZoom of full or no span at all: then fallback. */
    juce::Range<double> deepEnough (juce::Range<double> range, juce::Range<double> full, bool logarithmic, juce::Range<double> fallback)
    {
        const auto span = ViewAxis::proportionOf (full, range.getEnd(), logarithmic) - ViewAxis::proportionOf (full, range.getStart(), logarithmic);
        return std::isfinite (span) && span >= deepestZoom ? range : fallback;
    }
} // namespace

PlotExplorer::PlotExplorer (ExplorablePlot plotToShow, bool isExplorable)
    : plot (std::move (plotToShow)),
      explorable (isExplorable),
      view (plot.initialView())
{
    if (explorable)
        setMouseCursor (juce::MouseCursor::CrosshairCursor);
}

void PlotExplorer::setPlot (ExplorablePlot plotToShow)
{
    const auto chosen = view != plot.initialView();
    plot = std::move (plotToShow);
    view = chosen ? limited (view) : plot.initialView();
    imageView.reset();
    readoutPoint.reset();

    if (onNeedsRendering != nullptr)
        onNeedsRendering();
}

bool PlotExplorer::needsRendering() const
{
    return ! getLocalBounds().isEmpty() && (! image.isValid() || image.getBounds() != getLocalBounds() || imageView != view);
}

void PlotExplorer::render()
{
    image = picture();
    imageView = view;

    // The image covers every pixel from now on, so what lies beneath need not be painted.
    setOpaque (true);
    repaint();
}

juce::Image PlotExplorer::picture() const
{
    const auto shown = explorable ? std::optional<PlotView> (view) : std::nullopt;
    return renderPlotImage ([this, &shown] (juce::Graphics& g, juce::Rectangle<int> bounds) { plot.draw (g, bounds, shown); },
                            getWidth(), getHeight());
}

juce::Rectangle<float> PlotExplorer::getPlotArea() const
{
    return PlotFrame::plotAreaWithin (getLocalBounds());
}

PlotView PlotExplorer::limited (PlotView wanted) const
{
    const auto& full = plot.fullView;
    const auto levelLimits = ViewAxis::zoomedAbout (full.y, ViewAxis::valueAt (full.y, 0.5, plot.logarithmicY), widestLevelSpan, plot.logarithmicY);

    return { ViewAxis::keptWithin (deepEnough (wanted.x, full.x, plot.logarithmicX, view.x), full.x, plot.logarithmicX),
             ViewAxis::keptWithin (deepEnough (wanted.y, full.y, plot.logarithmicY, view.y), levelLimits, plot.logarithmicY) };
}

void PlotExplorer::setView (PlotView newView)
{
    if (newView == view)
        return;

    view = newView;
    repaint();

    if (onNeedsRendering != nullptr)
        onNeedsRendering();
}

void PlotExplorer::showFullView()
{
    setView (plot.fullView);
}

void PlotExplorer::zoomAt (juce::Point<float> position, double factor, bool alongX, bool alongY)
{
    const auto area = getPlotArea();
    auto zoomed = view;

    if (alongX)
    {
        const auto anchor = ViewAxis::valueAt (view.x, (position.x - area.getX()) / area.getWidth(), plot.logarithmicX);
        zoomed.x = ViewAxis::zoomedAbout (view.x, anchor, factor, plot.logarithmicX);
    }

    if (alongY)
    {
        const auto anchor = ViewAxis::valueAt (view.y, (area.getBottom() - position.y) / area.getHeight(), plot.logarithmicY);
        zoomed.y = ViewAxis::zoomedAbout (view.y, anchor, factor, plot.logarithmicY);
    }

    setView (limited (zoomed));
}

juce::PopupMenu PlotExplorer::viewMenu()
{
    juce::PopupMenu menu;
    menu.addItem ("Full view", [this] { showFullView(); });

    if (! plot.ySpans.empty())
        menu.addSeparator();

    for (const auto span : plot.ySpans)
        menu.addItem (juce::String (span) + " dB from the top", [this, span]
        {
            const auto top = plot.fullView.y.getEnd();
            setView (limited ({ view.x, { top - span, top } }));
        });

    if (auto* target = findParentComponentOfClass<PictureCopyTarget>(); target != nullptr && target->canCopyPictures())
    {
        menu.addSeparator();
        menu.addItem ("Copy picture", [this] { copyPicture(); });
    }

    return menu;
}

/** The image on screen is used when it is up to date; a picture still shown scaled is rendered. */
void PlotExplorer::copyPicture()
{
    if (auto* target = findParentComponentOfClass<PictureCopyTarget>())
        target->copyPicture (needsRendering() ? picture() : image);
}

std::optional<juce::String> PlotExplorer::getReadout() const
{
    if (! readoutPoint.has_value())
        return std::nullopt;

    return plot.readoutText (*readoutPoint);
}

void PlotExplorer::updateReadout (juce::Point<float> position)
{
    const auto area = getPlotArea();
    const auto point = explorable && area.contains (position) ? plot.nearestPoint (view, area, position) : std::nullopt;

    if (point != readoutPoint)
    {
        readoutPoint = point;
        repaint();
    }
}

juce::Rectangle<float> PlotExplorer::zoomBox() const
{
    return juce::Rectangle<float> (dragStart, dragEnd).getIntersection (getPlotArea());
}

//==============================================================================
void PlotExplorer::paint (juce::Graphics& g)
{
    // Until it is rendered anew, the last image stands in, scaled to the new size. Its nearest
    // pixels do for the moment that it shows, and cost a fraction of interpolated ones: a resize
    // of the window scales every picture in one paint.
    if (image.isValid())
    {
        if (image.getBounds() != getLocalBounds())
            g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);

        g.drawImage (image, getLocalBounds().toFloat(), juce::RectanglePlacement::stretchToFit);
    }

    if (gesture == Gesture::box)
    {
        const auto box = zoomBox();
        g.setColour (PlotStyle::text.withAlpha (0.12f));
        g.fillRect (box);
        g.setColour (PlotStyle::text.withAlpha (0.7f));
        g.drawRect (box, 1.0f);
    }

    drawReadout (g);
}

void PlotExplorer::drawReadout (juce::Graphics& g) const
{
    if (! readoutPoint.has_value())
        return;

    const auto area = getPlotArea();
    const auto point = plot.screenPosition (view, area, *readoutPoint);

    if (area.contains (point))
    {
        g.setColour (PlotStyle::text);
        g.drawEllipse (juce::Rectangle<float> (readoutDotDiameter, readoutDotDiameter).withCentre (point), 1.5f);
    }

    // Beside the point, above and to the right unless that leaves the plot area.
    const juce::Font font { juce::FontOptions (readoutFontHeight) };
    const auto text = plot.readoutText (*readoutPoint);
    const auto size = juce::Point<float> (juce::GlyphArrangement::getStringWidth (font, text), font.getHeight()) + juce::Point<float> (2.0f, 2.0f) * readoutPadding;
    const auto anchor = area.getConstrainedPoint (point);
    auto box = juce::Rectangle<float> (size.x, size.y).withPosition (anchor.x + readoutOffset, anchor.y - readoutOffset - size.y);

    if (box.getRight() > area.getRight())
        box.setX (anchor.x - readoutOffset - size.x);

    if (box.getY() < area.getY())
        box.setY (anchor.y + readoutOffset);

    box = box.constrainedWithin (getLocalBounds().toFloat());
    g.setColour (PlotStyle::background.withAlpha (0.9f));
    g.fillRoundedRectangle (box, 3.0f);
    g.setColour (PlotStyle::text);
    g.setFont (font);
    g.drawText (text, box, juce::Justification::centred, false);
}

void PlotExplorer::resized()
{
    if (needsRendering() && onNeedsRendering != nullptr)
        onNeedsRendering();
}

//==============================================================================
void PlotExplorer::mouseMove (const juce::MouseEvent& event)
{
    updateReadout (event.position);
}

void PlotExplorer::mouseExit (const juce::MouseEvent&)
{
    updateReadout ({ -1.0f, -1.0f });
}

void PlotExplorer::mouseDown (const juce::MouseEvent& event)
{
    if (! explorable)
        return;

    gesture = event.mods.isRightButtonDown() || event.mods.isShiftDown() ? Gesture::box : Gesture::pan;
    dragStart = dragEnd = event.position;
    viewAtDragStart = view;
}

void PlotExplorer::mouseDrag (const juce::MouseEvent& event)
{
    if (gesture == Gesture::none)
        return;

    dragEnd = event.position;
    updateReadout ({ -1.0f, -1.0f });

    if (gesture == Gesture::box)
    {
        repaint();
        return;
    }

    // The data follows the pointer: dragging right shows earlier times or lower frequencies.
    const auto area = getPlotArea();
    const auto moved = dragEnd - dragStart;
    setView (limited ({ ViewAxis::shifted (viewAtDragStart.x, -moved.x / area.getWidth(), plot.logarithmicX),
                        ViewAxis::shifted (viewAtDragStart.y, moved.y / area.getHeight(), plot.logarithmicY) }));
}

void PlotExplorer::mouseUp (const juce::MouseEvent& event)
{
    if (std::exchange (gesture, Gesture::none) != Gesture::box)
        return;

    repaint();

    // A right-click that spanned no box asks for the menu.
    if (! zoomToBox() && event.mods.isPopupMenu())
        viewMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this).withMousePosition());
}

bool PlotExplorer::zoomToBox()
{
    // Along an axis on which the box is too short to mean anything, the view stays.
    const auto box = zoomBox();
    const auto area = getPlotArea();
    const auto alongX = box.getWidth() >= smallestBoxSide;
    const auto alongY = box.getHeight() >= smallestBoxSide;
    auto boxed = view;

    if (alongX)
        boxed.x = { ViewAxis::valueAt (view.x, (box.getX() - area.getX()) / area.getWidth(), plot.logarithmicX),
                    ViewAxis::valueAt (view.x, (box.getRight() - area.getX()) / area.getWidth(), plot.logarithmicX) };

    if (alongY)
        boxed.y = { ViewAxis::valueAt (view.y, (area.getBottom() - box.getBottom()) / area.getHeight(), plot.logarithmicY),
                    ViewAxis::valueAt (view.y, (area.getBottom() - box.getY()) / area.getHeight(), plot.logarithmicY) };

    setView (limited (boxed));
    return alongX || alongY;
}

void PlotExplorer::mouseDoubleClick (const juce::MouseEvent&)
{
    if (explorable)
        setView (plot.initialView());
}

void PlotExplorer::mouseWheelMove (const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel)
{
    const auto delta = wheel.isReversed ? -wheel.deltaY : wheel.deltaY;

    if (! explorable || delta == 0.0f)
        return;

    // Over an axis, that axis alone; anywhere else both.
    const auto area = getPlotArea();
    const auto overXAxis = event.position.y > area.getBottom() && area.getHorizontalRange().contains (event.position.x);
    const auto overYAxis = event.position.x < area.getX() && area.getVerticalRange().contains (event.position.y);
    zoomAt (event.position, std::pow (zoomPerWheelUnit, (double) delta), ! overYAxis, ! overXAxis);
}
