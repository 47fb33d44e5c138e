#pragma once

#include "analysis/Spectrogram.h"

#include <juce_graphics/juce_graphics.h>

/** Level by colour against time (ms from time zero) and log frequency, 80 dB below the loudest
    point shown from dark to bright, with a colour bar; the frequency below which the window is
    too short is marked. */
void drawSpectrogram (juce::Graphics& g, juce::Rectangle<int> bounds, const Spectrogram& spectrogram);

/** The colour of a level that lies the given proportion (0 to 1) of the way from the bottom of
    the shown range to its top; a perceptually even scale that readers with the common colour
    blindnesses read alike. */
juce::Colour spectrogramColour (double proportion);
