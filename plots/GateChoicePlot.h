#pragma once

#include "analysis/Gating.h"
#include "plots/PlotFrame.h"

#include <juce_graphics/juce_graphics.h>

#include <memory>
#include <vector>

/** An impulse response around its peak with a gate drawn over it, as the user chooses the gate. */
struct GateChoice
{
    std::shared_ptr<const std::vector<float>> impulseResponse; // shared: it may be long
    int timeZeroIndex = 0;
    double sampleRate = 0.0;
    int peakIndex = 0;                // its largest magnitude, where the gate is centred
    Gate gate;
    juce::Range<double> shownMs;      // the times shown, from time zero

    double peakMs() const { return (peakIndex - timeZeroIndex) * 1000.0 / sampleRate; }
    double leftEdgeMs() const { return peakMs() - gate.left.lengthSeconds * 1000.0; }
    double rightEdgeMs() const { return peakMs() + gate.right.lengthSeconds * 1000.0; }
};

/** The index of the sample of largest magnitude, the first of equals; 0 when there is none. */
int largestMagnitudeIndex (const std::vector<float>& samples);

/** Times around the peak that show the gate whole with room on either side to widen it. */
juce::Range<double> timesShowingGate (const GateChoice& choice);

/** The weight that the gate gives a point secondsFromPeak from the peak, 0 outside it: each
    side tapers as its shape says, from 1 at the peak to 0 at its outer edge. */
double gateWeightAt (const Gate& gate, double secondsFromPeak);

/** The frame of the picture within bounds: time from time zero across, amplitude re the peak up. */
PlotFrame gateChoiceFrame (juce::Rectangle<int> bounds, const GateChoice& choice);

/** The impulse response in linear amplitude re its peak, the gate's weight over it, the times
    outside the gate dimmed and its two edges marked. */
void drawGateChoice (juce::Graphics& g, juce::Rectangle<int> bounds, const GateChoice& choice);
