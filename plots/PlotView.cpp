#include "plots/PlotView.h"

#include <cmath>

namespace
{
// A log axis works on the logarithms of its values, a linear one on the values themselves.
double toViewScale (double value, bool logarithmic) { return logarithmic ? std::log (value) : value; }
double fromViewScale (double value, bool logarithmic) { return logarithmic ? std::exp (value) : value; }

juce::Range<double> toViewScale (juce::Range<double> range, bool logarithmic)
{
    return { toViewScale (range.getStart(), logarithmic), toViewScale (range.getEnd(), logarithmic) };
}

juce::Range<double> fromViewScale (juce::Range<double> range, bool logarithmic)
{
    return { fromViewScale (range.getStart(), logarithmic), fromViewScale (range.getEnd(), logarithmic) };
}
} // namespace

namespace ViewAxis
{
double proportionOf (juce::Range<double> range, double value, bool logarithmic)
{
    const auto scaled = toViewScale (range, logarithmic);
    return (toViewScale (value, logarithmic) - scaled.getStart()) / scaled.getLength();
}

double valueAt (juce::Range<double> range, double proportion, bool logarithmic)
{
    const auto scaled = toViewScale (range, logarithmic);
    return fromViewScale (scaled.getStart() + proportion * scaled.getLength(), logarithmic);
}

juce::Range<double> zoomedAbout (juce::Range<double> range, double anchor, double factor, bool logarithmic)
{
    const auto scaled = toViewScale (range, logarithmic);
    const auto centre = toViewScale (anchor, logarithmic);
    return fromViewScale ({ centre + (scaled.getStart() - centre) * factor, centre + (scaled.getEnd() - centre) * factor }, logarithmic);
}

juce::Range<double> shifted (juce::Range<double> range, double proportion, bool logarithmic)
{
    const auto scaled = toViewScale (range, logarithmic);
    return fromViewScale (scaled + proportion * scaled.getLength(), logarithmic);
}

juce::Range<double> keptWithin (juce::Range<double> range, juce::Range<double> limits, bool logarithmic)
{
    // Exactly as it was when it fits, rather than through logarithms and back.
    if (limits.contains (range.getStart()) && range.getEnd() <= limits.getEnd())
        return range;

    return fromViewScale (toViewScale (limits, logarithmic).constrainRange (toViewScale (range, logarithmic)), logarithmic);
}
} // namespace ViewAxis
