#pragma once

#include <juce_core/juce_core.h>

/** The part of a plot's data that it shows: the ranges of its two axes. */
struct PlotView
{
    juce::Range<double> x, y;

    bool operator== (const PlotView& other) const { return x == other.x && y == other.y; }
    bool operator!= (const PlotView& other) const { return ! operator== (other); }
};

/** The maths of moving a view along one axis, linear or logarithmic: a log axis zooms and pans
    by ratios, as its scale does. Positions along the axis are proportions, 0 at its start and
    1 at its end. */
namespace ViewAxis
{
    double proportionOf (juce::Range<double> range, double value, bool logarithmic);
    double valueAt (juce::Range<double> range, double proportion, bool logarithmic);

    /** The range scaled by factor (below 1 zooms in) about anchor, which stays where it was. */
    juce::Range<double> zoomedAbout (juce::Range<double> range, double anchor, double factor, bool logarithmic);

    /** The range moved by proportion of its own length. */
    juce::Range<double> shifted (juce::Range<double> range, double proportion, bool logarithmic);

    /** The range moved (and, if longer, shrunk) to lie within limits. */
    juce::Range<double> keptWithin (juce::Range<double> range, juce::Range<double> limits, bool logarithmic);
} // namespace ViewAxis
