#pragma once

#include "plots/PlotStyle.h"

#include <juce_graphics/juce_graphics.h>

#include <functional>

using PlotDrawing = std::function<void (juce::Graphics&, juce::Rectangle<int>)>;

/** A new image on which draw has drawn into its whole area; 1200 × 700 unless told. */
juce::Image renderPlotImage (const PlotDrawing& draw,
                             int width = PlotStyle::imageWidth,
                             int height = PlotStyle::imageHeight);

/** Writes image to file as PNG: into a temporary file beside it, moved over file only once
    complete, so file is either the whole new picture or untouched. A failure names the file
    and the reason. */
juce::Result writePngFile (const juce::Image& image, const juce::File& file);

/** A writer of draw's picture as a PNG file, for a set of files written in one go. */
std::function<juce::Result (const juce::File& file)> pngWriter (const PlotDrawing& draw);

/** A writer of an image already rendered, for a writer on another thread: drawing text is for
    one thread at a time (the framework's glyph cache has no lock), encoding is not. */
std::function<juce::Result (const juce::File& file)> pngWriter (const juce::Image& image);
