#pragma once

#include "plots/GateChoicePlot.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <optional>

/** The impulse response around its peak with the gate over it, whose two edges the mouse drags:
    the left one before the peak, the right one after it. The times shown stay put during a
    drag, and fit the gate anew when it is set from elsewhere. */
class GateEditor final : public juce::Component
{
public:
    GateEditor();

    /** The lengths that the mouse sets, in ms, as the controls offer them: the right side must
        last at least a sample. */
    static constexpr double shortestRightMs = 0.1, lengthStepMs = 0.1;

    /** A response to gate, or nothing (null) for an empty picture. */
    void showResponse (std::shared_ptr<const std::vector<float>> impulseResponse, int timeZeroIndex, double sampleRate, const Gate& gate);

    /** The gate as the controls set it. */
    void setGate (const Gate& gate);
    const Gate& getGate() const { return choice.gate; }

    /** Called during a drag with the gate as the user moves an edge. */
    std::function<void (const Gate&)> onGateDragged;

    /** Where an edge's marker lies across the component; nothing without a response. */
    std::optional<float> edgeX (bool rightEdge) const;

    /** The picture as a file shows it; nothing without a response. */
    PlotDrawing drawing() const;

    void paint (juce::Graphics& g) override;
    void mouseMove (const juce::MouseEvent& event) override;
    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;

private:
    enum class Edge
    {
        none,
        left,
        right
    };

    Edge edgeNear (float x) const;
    double msAt (float x) const;
    void moveEdge (Edge edge, float x);

    GateChoice choice;
    Edge dragged = Edge::none;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GateEditor)
};
