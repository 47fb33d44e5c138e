#pragma once

#include <juce_core/juce_core.h>

#include <optional>

/** Reads a number typed into a value box whose values are shown in shownUnit ("Hz", "s" or
    "dBFS"), in that unit.

    The text is an optional sign (+, - or the minus sign U+2212), digits with a point or a comma
    as the decimal separator, an optional exponent (e or E, optionally signed) and an optional
    unit, with whitespace allowed around it all and before the unit. The unit is the shown one
    or another of its quantity (kHz with Hz, ms with s, dB with dBFS), in any letter case; a box
    that shows any other unit takes only that one.

    Nothing when the text is not such a number, or when its value is not finite: the box should
    then keep the value it had. */
std::optional<double> parseTypedValue (const juce::String& text, const juce::String& shownUnit);
