#pragma once

#include "analysis/Waterfall.h"

#include <juce_graphics/juce_graphics.h>

/** A waterfall in perspective: the first slice in front on the level and frequency axes, each
    later one further up and to the right, hiding what lies behind it, along a time axis at the
    right; 40 dB shown below the top of the first slice, the window and the lowest valid
    frequency stated in the title. */
void drawWaterfall (juce::Graphics& g, juce::Rectangle<int> bounds, const Waterfall& waterfall);
