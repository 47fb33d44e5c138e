#pragma once

#include "analysis/Report.h" // fixedText

#include <juce_core/juce_core.h>

#include <map>
#include <optional>
#include <stdexcept>
#include <vector>

/** A command line that cannot be run as given: an unknown command or option, a missing or
    malformed value, a value outside its range. Ends the program with exit status 2. */
struct UsageError : std::runtime_error
{
    explicit UsageError (const juce::String& message) : std::runtime_error (message.toStdString()) {}
};

/** Work that failed: unreadable input, a file that cannot be written. Ends the program with
    exit status 1. */
struct RunError : std::runtime_error
{
    explicit RunError (const juce::String& message) : std::runtime_error (message.toStdString()) {}
};

/** Units a number may carry, each with its size in the option's own unit: { "ms", 0.001 }. */
using UnitScales = std::vector<std::pair<juce::String, double>>;

/** One option as the parser reads it and the help lists it. */
struct CommandOption
{
    juce::String name;        // long name without the dashes: "start" for --start
    juce::String shortName;   // one letter without the dash, or empty
    juce::String valueName;   // "HZ" for --start=HZ; empty for an option that takes no value
    juce::String description; // one sentence or more; the help wraps it
    juce::String defaultText; // listed as "(default: ...)"; empty when there is none
    UnitScales units = {};    // for a number that may carry a unit: the parser hands it on in the option's own unit

    bool takesValue() const { return valueName.isNotEmpty(); }
};

/** Options listed together under a heading in the help. */
struct OptionSection
{
    juce::String heading;
    std::vector<CommandOption> options;
};

/** The options and operands of one command line, as given. */
class ParsedArguments
{
public:
    bool has (const juce::String& name) const { return values.count (name) > 0; }

    /** The value of the option, the last one given when it was given more than once. */
    std::optional<juce::String> value (const juce::String& name) const;

    const juce::StringArray& operands() const { return operandList; }

    /** Reads "--name value", "--name=value", "-n value", "-nvalue", flags given alone, and
        operands, with CLI11; "--" ends the options. Throws UsageError for an option the
        sections do not list, one that lacks its value and a flag given one. */
    static ParsedArguments parse (const juce::StringArray& arguments, const std::vector<OptionSection>& sections);

private:
    std::map<juce::String, juce::String> values;
    juce::StringArray operandList;
};

/** The sections as CLI11 lists them in the help, in the layout that help2man reads:
    "  -o, --output=FILE   description (default: x)", wrapped at 80 columns. */
juce::String formatOptionSections (const std::vector<OptionSection>& sections);

/** Words of text laid out in lines of at most 80 columns, the first continuing from column
    firstLineUsed, the others indented by indent spaces. */
juce::String wrapText (const juce::String& text, int indent, int firstLineUsed);

/** The shortest text that reads back as exactly this number, never in exponent form: 20,
    0.05, 100000, 2.3000000000000003. */
juce::String numberText (double value);

/** "0 Hz is outside 1 to 20000 Hz"; unit may be empty. */
juce::String outsideRangeText (double value, double minimum, double maximum, const juce::String& unit);

/** "a, b or c" */
juce::String listOfChoices (const juce::StringArray& names);

/** A whole decimal number as "--level -6.5" or "1e3" gives it, in C-locale form; nothing for
    anything else, for text that only starts with a number and for values that are not finite. */
std::optional<double> parseNumber (const juce::String& text);

/** text read as a number followed by an optional unit from unitScales, in the option's own
    unit: "20k" gives 20000 with { "k", 1000 }; nothing when it is no such number. */
std::optional<double> numberInUnit (const juce::String& text, const UnitScales& unitScales);

/** The option's value read as a number (any unit already taken off by the parser);
    UsageError when it is not one. */
double numberOption (const juce::String& option, const juce::String& text);

/** The given option's number, in unit, checked against the range; UsageError naming the
    option and the range when it is outside. */
double rangedNumberOption (const ParsedArguments& arguments, const juce::String& name, double minimum, double maximum,
                           const juce::String& unit);

/** The given option's whole number, checked against the range. */
int integerOption (const ParsedArguments& arguments, const juce::String& name, int minimum, int maximum);

/** The error for a value that names none of the choices: "'x' is not a, b or c". */
UsageError notAChoice (const juce::String& option, const juce::String& text, const juce::StringArray& names);

/** The value that the option's text names among choices, in any letter case; fallback when
    the option is not given. */
template <typename Value>
Value choiceOption (const ParsedArguments& arguments,
                    const juce::String& name,
                    const std::vector<std::pair<juce::String, Value>>& choices,
                    Value fallback)
{
    const auto text = arguments.value (name);

    if (! text.has_value())
        return fallback;

    juce::StringArray names;

    for (const auto& [choiceName, value] : choices)
    {
        if (text->trim().equalsIgnoreCase (choiceName))
            return value;

        names.add (choiceName);
    }

    throw notAChoice (name, *text, names);
}

/** Whether text names a path rather than a file alone: it holds a separator of any system. */
inline bool containsPathSeparator (const juce::String& text) { return text.containsAnyOf ("/\\"); }

/** "--name" for messages. */
inline juce::String optionLabel (const juce::String& name) { return "--" + name; }
