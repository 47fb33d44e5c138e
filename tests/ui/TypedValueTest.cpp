#include "UiTestSupport.h"
#include "ui/TypedValue.h"

#include <gtest/gtest.h>

#include <optional>

namespace
{
    struct TypedCase
    {
        juce::String shownUnit;
        juce::String text;
        std::optional<double> expected; // nothing: the text is refused
    };

    const TypedCase typedCases[] {
        // Numbers in every accepted form.
        { "Hz", "20000", 20000.0 },
        { "Hz", "  +440  ", 440.0 },
        { "Hz", "1e3", 1000.0 },
        { "Hz", "2e4", 20000.0 },
        { "Hz", "2E+4", 20000.0 },
        { "Hz", "25e-1", 2.5 },
        { "Hz", "1e9", 1.0e9 },
        { "Hz", "0,5", 0.5 },
        { "Hz", ".5", 0.5 },
        { "Hz", "5.", 5.0 },
        { "Hz", "007", 7.0 },
        { "dBFS", "-3", -3.0 },
        { "dBFS", typographicMinus + "6", -6.0 },
        { "dBFS", "1e" + typographicMinus + "1", 0.1 },
        { "dBFS", "-0", 0.0 },

        // Units of the box's quantity, in any letter case, with or without a space.
        { "Hz", "20000 Hz", 20000.0 },
        { "Hz", "440hz", 440.0 },
        { "Hz", "20 kHz", 20000.0 },
        { "Hz", "1.5KHZ", 1500.0 },
        { "Hz", "0,02 khz", 20.0 },
        { "s", "0.050 s", 0.05 },
        { "s", "2S", 2.0 },
        { "s", "50 ms", 0.05 },
        { "s", "1500MS", 1.5 },
        { "s", "1,5 s", 1.5 },
        { "dBFS", "-3.0 dBFS", -3.0 },
        { "dBFS", typographicMinus + "6 dB", -6.0 },
        { "dBFS", "-6dbfs", -6.0 },
        { "dBFS", "+0 DB", 0.0 },
        { "%", "50 %", 50.0 }, // a unit with no others of its kind

        // Not a number.
        { "dBFS", "", std::nullopt },
        { "dBFS", "   ", std::nullopt },
        { "dBFS", "abc", std::nullopt },
        { "dBFS", "nan", std::nullopt },
        { "dBFS", "inf", std::nullopt },
        { "dBFS", "-inf dB", std::nullopt },
        { "dBFS", "dB", std::nullopt },
        { "dBFS", "-", std::nullopt },
        { "dBFS", ".", std::nullopt },
        { "dBFS", "--6", std::nullopt },
        { "dBFS", "+-6", std::nullopt },
        { "dBFS", typographicMinus + typographicMinus + "6", std::nullopt },
        { "dBFS", "- 6", std::nullopt },
        { "Hz", "1,000.5", std::nullopt },
        { "Hz", "1.2.3", std::nullopt },
        { "Hz", "1,,2", std::nullopt },
        { "Hz", "1e", std::nullopt },
        { "Hz", "1e+", std::nullopt },
        { "Hz", "e5", std::nullopt },
        { "Hz", "1e5e5", std::nullopt },
        { "Hz", "0x10", std::nullopt },
        { "Hz", "1 000", std::nullopt },
        { "Hz", "20abc", std::nullopt },
        { "Hz", "twenty", std::nullopt },
        { "Hz", "1e400", std::nullopt },
        { "Hz", "1e306 kHz", std::nullopt },

        // Units of another quantity, or none that is known.
        { "Hz", "20 s", std::nullopt },
        { "Hz", "20 dB", std::nullopt },
        { "Hz", "20 k", std::nullopt },
        { "Hz", "20 k Hz", std::nullopt },
        { "Hz", "20 Hz Hz", std::nullopt },
        { "Hz", "20 MHz", std::nullopt },
        { "s", "5 Hz", std::nullopt },
        { "s", "5 sec", std::nullopt },
        { "s", "5 min", std::nullopt },
        { "s", "5 dBFS", std::nullopt },
        { "dBFS", "-6 Hz", std::nullopt },
        { "dBFS", "-6 ms", std::nullopt },
        { "dBFS", "-6 dBu", std::nullopt },
        { "%", "50 Hz", std::nullopt },
    };
} // namespace

TEST (TypedValue, ReadsNumbersWithTheUnitsOfTheirBoxAndRefusesEverythingElse)
{
    for (const auto& c : typedCases)
    {
        SCOPED_TRACE ("\"" + c.text.toStdString() + "\" in " + c.shownUnit.toStdString());
        const auto value = parseTypedValue (c.text, c.shownUnit);

        ASSERT_EQ (value.has_value(), c.expected.has_value());
        EXPECT_DOUBLE_EQ (value.value_or (0.0), c.expected.value_or (0.0));
    }
}
