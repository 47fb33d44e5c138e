#include "plots/PlotView.h"

#include <cmath>

namespace
{
// A log axis works on the logarithms of its values, a linear one on the values themselves.
double toScale (double value, bool logarithmic) { return logarithmic ? std::log (value) : value; }
double fromScale (double value, bool logarithmic) { return logarithmic ? std::exp (value) : value; }

juce::Range<double> toScale (juce::Range<double> range, bool logarithmic)
{
    return { toScale (range.getStart(), logarithmic), toScale (range.getEnd(), logarithmic) };
}

juce::Range<double> fromScale (juce::Range<double> range, bool logarithmic)
{
    return { fromScale (range.getStart(), logarithmic), fromScale (range.getEnd(), logarithmic) };
}
} // namespace

namespace ViewAxis
{
double proportionOf (juce::Range<double> range, double value, bool logarithmic)
{
    const auto scaled = toScale (range, logarithmic);
    return (toScale (value, logarithmic) - scaled.getStart()) / scaled.getLength();
}

double valueAt (juce::Range<double> range, double proportion, bool logarithmic)
{
    const auto scaled = toScale (range, logarithmic);
    return fromScale (scaled.getStart() + proportion * scaled.getLength(), logarithmic);
}

juce::Range<double> zoomedAbout (juce::Range<double> range, double anchor, double factor, bool logarithmic)
{
    const auto scaled = toScale (range, logarithmic);
    const auto centre = toScale (anchor, logarithmic);
    return fromScale ({ centre + (scaled.getStart() - centre) * factor, centre + (scaled.getEnd() - centre) * factor }, logarithmic);
}

juce::Range<double> shifted (juce::Range<double> range, double proportion, bool logarithmic)
{
    const auto scaled = toScale (range, logarithmic);
    return fromScale (scaled + proportion * scaled.getLength(), logarithmic);
}

juce::Range<double> keptWithin (juce::Range<double> range, juce::Range<double> limits, bool logarithmic)
{
    // Exactly as it was when it fits, rather than through logarithms and back.
    if (limits.contains (range.getStart()) && range.getEnd() <= limits.getEnd())
        return range;

    return fromScale (toScale (limits, logarithmic).constrainRange (toScale (range, logarithmic)), logarithmic);
}
} // namespace ViewAxis
