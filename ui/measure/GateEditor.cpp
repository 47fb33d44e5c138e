#include "GateEditor.h"

#include <cmath>

namespace
{
    constexpr float edgeGrabPixels = 6.0f; // either side of a marker

    double roundedToStep (double ms) { return GateEditor::lengthStepMs * std::round (ms / GateEditor::lengthStepMs); }
} // namespace

GateEditor::GateEditor()
{
    setOpaque (true);
}

void GateEditor::showResponse (std::shared_ptr<const std::vector<float>> impulseResponse, int timeZeroIndex, double sampleRate, const Gate& gate)
{
    choice.impulseResponse = std::move (impulseResponse);
    choice.timeZeroIndex = timeZeroIndex;
    choice.sampleRate = sampleRate;
    choice.peakIndex = choice.impulseResponse != nullptr ? largestMagnitudeIndex (*choice.impulseResponse) : 0;
    dragged = Edge::none;
    setGate (gate);
}

void GateEditor::setGate (const Gate& gate)
{
    choice.gate = gate;

    if (dragged == Edge::none && choice.impulseResponse != nullptr)
        choice.shownMs = timesShowingGate (choice);

    repaint();
}

std::optional<float> GateEditor::edgeX (bool rightEdge) const
{
    if (choice.impulseResponse == nullptr)
        return {};

    return gateChoiceFrame (getLocalBounds(), choice).toScreen (rightEdge ? choice.rightEdgeMs() : choice.leftEdgeMs(), 0.0).x;
}

PlotDrawing GateEditor::drawing() const
{
    if (choice.impulseResponse == nullptr)
        return {};

    return [shown = choice] (juce::Graphics& g, juce::Rectangle<int> bounds) { drawGateChoice (g, bounds, shown); };
}

void GateEditor::paint (juce::Graphics& g)
{
    g.fillAll (PlotStyle::background);

    if (choice.impulseResponse != nullptr)
        drawGateChoice (g, getLocalBounds(), choice);
}

GateEditor::Edge GateEditor::edgeNear (float x) const
{
    const auto left = edgeX (false), right = edgeX (true);

    if (! left.has_value())
        return Edge::none;

    // The nearer of the two, so that a gate narrower than the grab can still be widened.
    const auto toLeft = std::abs (x - *left), toRight = std::abs (x - *right);

    if (juce::jmin (toLeft, toRight) > edgeGrabPixels)
        return Edge::none;

    return toRight <= toLeft ? Edge::right : Edge::left;
}

double GateEditor::msAt (float x) const
{
    const auto area = gateChoiceFrame (getLocalBounds(), choice).getPlotArea();
    const auto proportion = (x - area.getX()) / juce::jmax (1.0f, area.getWidth());
    return choice.shownMs.getStart() + proportion * choice.shownMs.getLength();
}

void GateEditor::moveEdge (Edge edge, float x)
{
    const auto ms = juce::jlimit (choice.shownMs.getStart(), choice.shownMs.getEnd(), msAt (x));
    auto gate = choice.gate;

    if (edge == Edge::left)
        gate.left.lengthSeconds = juce::jmax (0.0, roundedToStep (choice.peakMs() - ms)) / 1000.0;
    else
        gate.right.lengthSeconds = juce::jmax (shortestRightMs, roundedToStep (ms - choice.peakMs())) / 1000.0;

    if (gate.left.lengthSeconds == choice.gate.left.lengthSeconds && gate.right.lengthSeconds == choice.gate.right.lengthSeconds)
        return;

    setGate (gate);

    if (onGateDragged)
        onGateDragged (gate);
}

void GateEditor::mouseMove (const juce::MouseEvent& event)
{
    setMouseCursor (edgeNear (event.position.x) != Edge::none ? juce::MouseCursor::LeftRightResizeCursor : juce::MouseCursor::NormalCursor);
}

void GateEditor::mouseDown (const juce::MouseEvent& event)
{
    dragged = edgeNear (event.position.x);
}

void GateEditor::mouseDrag (const juce::MouseEvent& event)
{
    if (dragged != Edge::none)
        moveEdge (dragged, event.position.x);
}

void GateEditor::mouseUp (const juce::MouseEvent&)
{
    dragged = Edge::none;
}
