#include "cli/Arguments.h"
#include "cli/SweepControls.h"

#include <gtest/gtest.h>

namespace
{
const std::vector<OptionSection> sections { { "Test",
                                              { { "start", {}, "HZ", "Start", {} },
                                                { "output", "o", "DIR", "Folder", {} },
                                                { "quiet", "q", {}, "Quiet", {} } } } };

struct ParseCase
{
    juce::StringArray arguments;
    juce::String option;            // whose value is checked; empty: none
    juce::String expectedValue;
    juce::StringArray expectedOperands;
};

class ParseTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P (ParseTest, ReadsOptionsAndOperands)
{
    const auto& c = GetParam();
    const auto parsed = ParsedArguments::parse (c.arguments, sections);

    if (c.option.isNotEmpty())
    {
        ASSERT_TRUE (parsed.has (c.option));
        EXPECT_EQ (parsed.value (c.option).value_or ("<none>"), c.expectedValue);
    }

    EXPECT_EQ (parsed.operands(), c.expectedOperands);
}

INSTANTIATE_TEST_SUITE_P (Forms, ParseTest, ::testing::Values (
    ParseCase { { "--start", "20" }, "start", "20", {} },
    ParseCase { { "--start=20" }, "start", "20", {} },
    ParseCase { { "--start", "-6" }, "start", "-6", {} },
    ParseCase { { "-o", "dir" }, "output", "dir", {} },
    ParseCase { { "-odir" }, "output", "dir", {} },
    ParseCase { { "--start", "1", "--start", "2" }, "start", "2", {} },
    ParseCase { { "-q", "rec.wav" }, "quiet", "", { "rec.wav" } },
    ParseCase { { "--", "--start" }, {}, {}, { "--start" } },
    ParseCase { { "-" }, {}, {}, { "-" } }));

class ParseFailureTest : public ::testing::TestWithParam<std::pair<juce::StringArray, std::string>> {};

TEST_P (ParseFailureTest, IsAUsageErrorThatSaysWhy)
{
    const auto& [arguments, expectedText] = GetParam();

    try
    {
        ParsedArguments::parse (arguments, sections);
        FAIL() << "no usage error";
    }
    catch (const UsageError& error)
    {
        EXPECT_NE (std::string (error.what()).find (expectedText), std::string::npos) << error.what();
    }
}

INSTANTIATE_TEST_SUITE_P (Forms, ParseFailureTest, ::testing::Values (
    std::make_pair (juce::StringArray { "--end", "1" }, std::string ("unknown option '--end'")),
    std::make_pair (juce::StringArray { "-x" }, std::string ("unknown option '-x'")),
    std::make_pair (juce::StringArray { "--start" }, std::string ("'--start' needs a value (HZ)")),
    std::make_pair (juce::StringArray { "--quiet=yes" }, std::string ("'--quiet' takes no value"))));

struct NumberCase
{
    juce::String text;
    std::optional<double> expected;
};

class NumberTest : public ::testing::TestWithParam<NumberCase> {};

TEST_P (NumberTest, ReadsWholeNumbersOnly)
{
    EXPECT_EQ (parseNumber (GetParam().text), GetParam().expected) << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P (Texts, NumberTest, ::testing::Values (
    NumberCase { "20", 20.0 }, NumberCase { "-6.5", -6.5 }, NumberCase { "+3", 3.0 }, NumberCase { "1e3", 1000.0 },
    NumberCase { "", std::nullopt }, NumberCase { "20Hz", std::nullopt }, NumberCase { "1,5", std::nullopt },
    NumberCase { "nan", std::nullopt }, NumberCase { "inf", std::nullopt }, NumberCase { "1e999", std::nullopt }));

TEST (NumberInUnit, TakesTheUnitsOfItsQuantity)
{
    const UnitScales hz { { "kHz", 1000.0 }, { "Hz", 1.0 } };
    EXPECT_EQ (numberInUnit ("20kHz", hz), 20000.0);
    EXPECT_EQ (numberInUnit ("440 Hz", hz), 440.0);
    EXPECT_EQ (numberInUnit ("440", hz), 440.0);
    EXPECT_EQ (numberInUnit ("20 s", hz), std::nullopt);
}

/** The parser hands on a value with a unit as the plain number in the option's unit, and
    refuses one that is no number. */
TEST (UnitOptions, AreReadIntoTheOptionsOwnUnit)
{
    const std::vector<OptionSection> withUnits { { "Test", { { "time", {}, "SECONDS", "Time", {}, { { "ms", 0.001 }, { "s", 1.0 } } } } } };

    EXPECT_EQ (ParsedArguments::parse ({ "--time=500ms" }, withUnits).value ("time"), juce::String ("0.5"));
    EXPECT_EQ (ParsedArguments::parse ({ "--time", "2 s" }, withUnits).value ("time"), juce::String ("2"));

    try
    {
        ParsedArguments::parse ({ "--time", "soon" }, withUnits);
        FAIL() << "no usage error";
    }
    catch (const UsageError& error)
    {
        EXPECT_STREQ (error.what(), "option '--time': 'soon' is not a number");
    }
}

//==============================================================================
struct ControlCase
{
    juce::String option;
    double value;
    juce::String expectedProblem; // empty: taken
};

const NumericControl& control (const juce::String& option)
{
    for (const auto& c : numericControls())
        if (c.option == option)
            return c;

    throw std::logic_error ("no control " + option.toStdString());
}

class ControlTest : public ::testing::TestWithParam<ControlCase> {};

TEST_P (ControlTest, TakesWhatTheWindowsControlTakes)
{
    const auto& c = GetParam();
    EXPECT_EQ (control (c.option).problemWith (c.value), c.expectedProblem);
}

// The window's ranges and steps (MainComponent::buildSettingsPanel).
INSTANTIATE_TEST_SUITE_P (Ranges, ControlTest, ::testing::Values (
    ControlCase { "start", 1.0, {} }, ControlCase { "start", 20000.0, {} },
    ControlCase { "start", 0.0, "0 Hz is outside 1 to 20000 Hz" },
    ControlCase { "start", 20.5, "20.5 Hz is not a multiple of 1 Hz" },
    ControlCase { "end", 100000.0, {} }, ControlCase { "end", 99.0, "99 Hz is outside 100 to 100000 Hz" },
    ControlCase { "time", 0.3, {} }, ControlCase { "time", 60.1, "60.1 s is outside 0.1 to 60 s" },
    ControlCase { "time", 2.35, "2.35 s is not a multiple of 0.1 s" },
    ControlCase { "pre", 10.0, {} }, ControlCase { "post", 30.0, {} }, ControlCase { "post", -0.1, "-0.1 s is outside 0 to 30 s" },
    ControlCase { "fade-in", 0.001, {} }, ControlCase { "fade-out", 2.001, "2.001 s is outside 0 to 2 s" },
    ControlCase { "level", -60.0, {} }, ControlCase { "level", 0.5, "0.5 dBFS is outside -60 to 0 dBFS" }));

TEST (Controls, SnapLikeTheWindowsControls)
{
    // A slider holds min + step * round ((v - min) / step), which for 3 s is not 3.0 exactly.
    EXPECT_EQ (control ("time").snapped (3.0), 0.1 + 0.1 * 29.0);
    EXPECT_EQ (control ("fade-in").snapped (0.05), 0.05);
    EXPECT_EQ (control ("level").snapped (-3.0), -3.0);
}
} // namespace
