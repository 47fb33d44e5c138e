#include "TypedValue.h"

#include <charconv>
#include <cmath>
#include <string>
#include <vector>

namespace
{
    struct Unit
    {
        juce::String symbol;
        double inShownUnits;
    };

    std::vector<Unit> unitsAcceptedBy (const juce::String& shownUnit)
    {
        if (shownUnit == "Hz")
            return { { "Hz", 1.0 }, { "kHz", 1000.0 } };

        if (shownUnit == "s")
            return { { "s", 1.0 }, { "ms", 0.001 } };

        if (shownUnit == "dBFS")
            return { { "dBFS", 1.0 }, { "dB", 1.0 } };

        return { { shownUnit, 1.0 } };
    }

    std::optional<double> sizeOfUnit (const juce::String& typedUnit, const juce::String& shownUnit)
    {
        if (typedUnit.isEmpty())
            return 1.0;

        for (const auto& unit : unitsAcceptedBy (shownUnit))
            if (typedUnit.equalsIgnoreCase (unit.symbol))
                return unit.inShownUnits;

        return {};
    }

    using Reader = juce::String::CharPointerType;

    bool isDigit (juce::juce_wchar c) { return c >= '0' && c <= '9'; }

    // Text copied from documents and web pages often carries the typographic minus sign.
    bool isMinus (juce::juce_wchar c) { return c == '-' || c == 0x2212; }

    void copySign (Reader& text, std::string& number)
    {
        if (isMinus (*text))
        {
            number += '-';
            ++text;
        }
        else if (*text == '+')
        {
            ++text;
        }
    }

    void copyDigits (Reader& text, std::string& number)
    {
        while (isDigit (*text))
            number += (char) text.getAndAdvance();
    }

    /** Copies the characters that may make up a number from the start of text, in the form that
        std::from_chars reads: the sign as '-' or none, the decimal separator as '.'. Whether they
        do make up a number is for std::from_chars to tell. */
    std::string copyNumber (Reader& text)
    {
        std::string number;
        copySign (text, number);
        copyDigits (text, number);

        if (*text == '.' || *text == ',')
        {
            ++text;
            number += '.';
            copyDigits (text, number);
        }

        if (*text == 'e' || *text == 'E')
        {
            ++text;
            number += 'e';
            copySign (text, number);
            copyDigits (text, number);
        }

        return number;
    }

    std::optional<double> readWholly (const std::string& number)
    {
        const auto* end = number.data() + number.size();
        double value = 0.0;
        const auto [stop, error] = std::from_chars (number.data(), end, value);

        if (error != std::errc() || stop != end)
            return {};

        return value;
    }
} // namespace

std::optional<double> parseTypedValue (const juce::String& text, const juce::String& shownUnit)
{
    const auto trimmed = text.trim();
    auto reader = trimmed.getCharPointer();
    const auto number = readWholly (copyNumber (reader));
    const auto unitSize = sizeOfUnit (juce::String (reader).trimStart(), shownUnit);

    if (! number.has_value() || ! unitSize.has_value())
        return {};

    const auto value = *number * *unitSize;
    return std::isfinite (value) ? std::optional<double> (value) : std::nullopt;
}
