#include "cli/Arguments.h"

#include <charconv>
#include <cmath>
#include <string>

namespace
{
constexpr int helpWidth = 80;
constexpr int descriptionColumn = 28;

const CommandOption* findOption (const std::vector<OptionSection>& sections, const juce::String& name, bool isShort)
{
    for (const auto& section : sections)
        for (const auto& option : section.options)
            if ((isShort ? option.shortName : option.name) == name)
                return &option;

    return nullptr;
}

/** The value written into the argument itself: "-oDIR" or "--output=DIR". */
std::optional<juce::String> attachedValue (const juce::String& body, bool isShort)
{
    if (isShort && body.length() > 1)
        return body.substring (1);

    if (! isShort && body.containsChar ('='))
        return body.fromFirstOccurrenceOf ("=", false, false);

    return {};
}

juce::String optionSynopsis (const CommandOption& option)
{
    auto synopsis = option.shortName.isNotEmpty() ? "  -" + option.shortName + ", " : juce::String ("      ");
    synopsis << "--" << option.name;

    if (option.takesValue())
        synopsis << "=" << option.valueName;

    return synopsis;
}

juce::String optionHelp (const CommandOption& option)
{
    auto description = option.description;

    if (option.defaultText.isNotEmpty())
        description << " (default: " << option.defaultText << ")";

    auto line = optionSynopsis (option);

    // A long synopsis gets the description on the lines below it.
    if (line.length() + 2 > descriptionColumn)
        line << "\n" << juce::String::repeatedString (" ", descriptionColumn);
    else
        line = line.paddedRight (' ', descriptionColumn);

    return line + wrapText (description, descriptionColumn, descriptionColumn) + "\n";
}

} // namespace

//==============================================================================
std::optional<juce::String> ParsedArguments::value (const juce::String& name) const
{
    if (const auto found = values.find (name); found != values.end())
        return found->second;

    return {};
}

ParsedArguments ParsedArguments::parse (const juce::StringArray& arguments, const std::vector<OptionSection>& sections)
{
    ParsedArguments parsed;
    bool optionsEnded = false;

    for (int i = 0; i < arguments.size(); ++i)
    {
        const auto& argument = arguments[i];

        if (optionsEnded || ! argument.startsWithChar ('-') || argument == "-")
        {
            parsed.operandList.add (argument);
            continue;
        }

        if (argument == "--")
        {
            optionsEnded = true;
            continue;
        }

        const auto isShort = ! argument.startsWith ("--");
        const auto body = argument.substring (isShort ? 1 : 2);
        const auto name = isShort ? body.substring (0, 1) : body.upToFirstOccurrenceOf ("=", false, false);
        const auto* option = findOption (sections, name, isShort);

        if (option == nullptr)
            throw UsageError ("unknown option '" + juce::String (isShort ? "-" : "--") + name + "'");

        const auto attached = attachedValue (body, isShort);

        if (! option->takesValue() && attached.has_value())
            throw UsageError ("option '" + optionLabel (option->name) + "' takes no value");

        if (option->takesValue() && ! attached.has_value() && i + 1 >= arguments.size())
            throw UsageError ("option '" + optionLabel (option->name) + "' needs a value (" + option->valueName + ")");

        parsed.values[option->name] = ! option->takesValue() ? juce::String() : attached.value_or (arguments[++i]);
    }

    return parsed;
}

//==============================================================================
juce::String wrapText (const juce::String& text, int indent, int firstLineUsed)
{
    juce::StringArray words;
    words.addTokens (text, " ", "");
    words.removeEmptyStrings();

    juce::String wrapped;
    auto column = firstLineUsed;

    for (const auto& word : words)
    {
        if (column > indent && column + 1 + word.length() > helpWidth)
        {
            wrapped << "\n" << juce::String::repeatedString (" ", indent);
            column = indent;
        }
        else if (column > indent)
        {
            wrapped << " ";
            ++column;
        }

        wrapped << word;
        column += word.length();
    }

    return wrapped;
}

juce::String formatOptionSections (const std::vector<OptionSection>& sections)
{
    juce::String help;

    for (const auto& section : sections)
    {
        help << section.heading << ":\n";

        for (const auto& option : section.options)
            help << optionHelp (option);

        help << "\n";
    }

    return help;
}

//==============================================================================
juce::String numberText (double value)
{
    char text[400] {}; // room for any double in fixed notation
    const auto result = std::to_chars (std::begin (text), std::end (text), value, std::chars_format::fixed);
    return juce::String (text, (size_t) (result.ptr - text));
}

juce::String outsideRangeText (double value, double minimum, double maximum, const juce::String& unit)
{
    const auto withUnit = [&unit] (double v) { return numberText (v) + (unit.isEmpty() ? "" : " " + unit); };
    return withUnit (value) + " is outside " + numberText (minimum) + " to " + withUnit (maximum);
}

juce::String listOfChoices (const juce::StringArray& names)
{
    return names.joinIntoString (", ", 0, names.size() - 1) + " or " + names[names.size() - 1];
}

std::optional<double> parseNumber (const juce::String& text)
{
    const auto number = text.toStdString();
    const auto* end = number.data() + number.size();
    double value = 0.0;

    // from_chars takes no leading '+', which people do type.
    const auto* begin = number.data() + (number.rfind ('+', 0) == 0 ? 1 : 0);
    const auto [stop, error] = std::from_chars (begin, end, value);

    if (error != std::errc() || stop != end || begin == end || ! std::isfinite (value))
        return {};

    return value;
}

double numberOption (const juce::String& option, const juce::String& text, const UnitScales& unitScales)
{
    const auto trimmed = text.trim();

    for (const auto& [unit, scale] : unitScales)
        if (trimmed.endsWithIgnoreCase (unit))
            if (const auto number = parseNumber (trimmed.dropLastCharacters (unit.length()).trimEnd()))
                return *number * scale;

    if (const auto number = parseNumber (trimmed))
        return *number;

    throw UsageError ("option '" + optionLabel (option) + "': '" + text + "' is not a number");
}

double rangedNumberOption (const ParsedArguments& arguments, const juce::String& name, double minimum, double maximum,
                           const juce::String& unit, const UnitScales& unitScales)
{
    const auto value = numberOption (name, *arguments.value (name), unitScales);

    if (value < minimum || value > maximum)
        throw UsageError ("option '" + optionLabel (name) + "': " + outsideRangeText (value, minimum, maximum, unit));

    return value;
}

int integerOption (const ParsedArguments& arguments, const juce::String& name, int minimum, int maximum)
{
    const auto text = arguments.value (name)->trim();
    const auto value = parseNumber (text);

    if (! value.has_value() || *value != std::floor (*value))
        throw UsageError ("option '" + optionLabel (name) + "': '" + text + "' is not a whole number");

    if (*value < minimum || *value > maximum)
        throw UsageError ("option '" + optionLabel (name) + "': " + outsideRangeText (*value, minimum, maximum, {}));

    return (int) *value;
}

UsageError notAChoice (const juce::String& option, const juce::String& text, const juce::StringArray& names)
{
    return UsageError ("option '" + optionLabel (option) + "': '" + text + "' is not " + listOfChoices (names));
}
