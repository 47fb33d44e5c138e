#pragma once

#include <juce_graphics/juce_graphics.h>

#include <iterator>

/** Colours and sizes of every plot, matching the program's dark look-and-feel. */
namespace PlotStyle
{
inline const juce::Colour background { 0xff212121 };   // the window's grey
inline const juce::Colour plotArea { 0xff1c1c1c };     // the panels' grey
inline const juce::Colour frame { 0xff404040 };        // the outlines' grey
inline const juce::Colour grid { 0xff333333 };
inline const juce::Colour text { juce::Colours::white };
inline const juce::Colour secondaryText { 0xffbdbdbd };

/** Bright on the dark background and told apart by readers with the common colour
    blindnesses; the first one is the main curve of a plot. */
inline const juce::Colour curves[] { juce::Colour { 0xff4fc3f7 },   // light blue
                                     juce::Colour { 0xffffb74d },   // orange
                                     juce::Colour { 0xff81c784 },   // green
                                     juce::Colour { 0xfff06292 },   // pink
                                     juce::Colour { 0xfffff176 },   // yellow
                                     juce::Colour { 0xffba68c8 },   // purple
                                     juce::Colour { 0xff4db6ac },   // teal
                                     juce::Colour { 0xffe0e0e0 } }; // light grey

inline juce::Colour curveColour (size_t index) { return curves[index % std::size (curves)]; }

constexpr int imageWidth = 1200;
constexpr int imageHeight = 700;

inline juce::Font titleFont() { return juce::Font (juce::FontOptions (24.0f)).boldened(); }
inline juce::Font axisLabelFont() { return juce::FontOptions (17.0f); }
inline juce::Font tickFont() { return juce::FontOptions (14.0f); }
inline juce::Font legendFont() { return juce::FontOptions (15.0f); }
} // namespace PlotStyle
