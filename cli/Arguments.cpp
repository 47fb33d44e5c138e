#include "cli/Arguments.h"

#include <CLI/CLI.hpp>

#include <charconv>
#include <cmath>
#include <string>

namespace
{
constexpr int helpWidth = 80;
constexpr int descriptionColumn = 28;

bool isFlag (const CLI::Option& option) { return option.get_items_expected_max() == 0; }

/** "  -o, --output=FILE" */
std::string optionSynopsis (const CLI::Option& option)
{
    const auto shortNames = option.get_snames();
    std::string synopsis = shortNames.empty() ? "      " : "  -" + shortNames.front() + ", ";
    synopsis += "--" + option.get_lnames().front();

    if (! isFlag (option))
        synopsis += "=" + option.get_type_name();

    return synopsis;
}

/** Option help in the layout that help2man reads: the synopsis, then the description from
    column 28, wrapped at 80 columns, with the default at its end. */
class HelpLayout : public CLI::Formatter
{
public:
    std::string make_option (const CLI::Option* option, bool) const override
    {
        auto description = juce::String::fromUTF8 (option->get_description().c_str());

        if (! option->get_default_str().empty())
            description << " (default: " << juce::String::fromUTF8 (option->get_default_str().c_str()) << ")";

        auto line = juce::String::fromUTF8 (optionSynopsis (*option).c_str());

        // A long synopsis gets the description on the lines below it.
        if (line.length() + 2 > descriptionColumn)
            line << "\n" << juce::String::repeatedString (" ", descriptionColumn);
        else
            line = line.paddedRight (' ', descriptionColumn);

        return (line + wrapText (description, descriptionColumn, descriptionColumn) + "\n").toStdString();
    }

    /** Only the options, under their sections' headings: the commands lay out the rest. */
    std::string make_help (const CLI::App* app, std::string, CLI::AppFormatMode) const override
    {
        std::string help;

        for (const auto& group : app->get_groups())
        {
            const auto options = app->get_options ([&group] (const CLI::Option* option)
            {
                return option->get_group() == group && option->nonpositional();
            });

            if (options.empty())
                continue;

            help += group + ":\n";

            for (const auto* option : options)
                help += make_option (option, false);

            help += "\n";
        }

        return help;
    }
};

/** Takes "20k", "500ms" or "-6dBFS" and hands on the plain number in the option's own unit. */
std::function<std::string (std::string&)> unitTransform (const UnitScales& units)
{
    return [units] (std::string& value) -> std::string
    {
        const auto number = numberInUnit (juce::String::fromUTF8 (value.c_str()), units);

        if (! number.has_value())
            return "'" + value + "' is not a number";

        value = numberText (*number).toStdString();
        return {};
    };
}

std::string cliNames (const CommandOption& option)
{
    return (option.shortName.isNotEmpty() ? "-" + option.shortName + ",--" : juce::String ("--")).toStdString() + option.name.toStdString();
}

/** The parser of the sections' options; each option given puts its value into values. */
std::unique_ptr<CLI::App> makeParser (const std::vector<OptionSection>& sections, std::map<juce::String, juce::String>& values)
{
    auto parser = std::make_unique<CLI::App>();
    parser->set_help_flag(); // --help is one of the sections' options
    parser->formatter (std::make_shared<HelpLayout>());

    for (const auto& section : sections)
    {
        for (const auto& option : section.options)
        {
            const auto name = option.name;
            CLI::Option* added = nullptr;

            if (option.takesValue())
            {
                added = parser->add_option_function<std::string> (cliNames (option), [&values, name] (const std::string& value)
                {
                    values[name] = juce::String::fromUTF8 (value.c_str());
                });
                added->type_name (option.valueName.toStdString())->multi_option_policy (CLI::MultiOptionPolicy::TakeLast);
            }
            else
            {
                added = parser->add_flag_function (cliNames (option), [&values, name] (std::int64_t) { values[name] = {}; });
                added->disable_flag_override();
            }

            if (! option.units.empty())
                added->transform (CLI::Validator (unitTransform (option.units), {}, "unit"));

            added->description (option.description.toStdString())->default_str (option.defaultText.toStdString());
            added->group (section.heading.toStdString());
        }
    }

    return parser;
}

const CommandOption* findOption (const std::vector<OptionSection>& sections, const std::function<bool (const CommandOption&)>& matches)
{
    for (const auto& section : sections)
        for (const auto& option : section.options)
            if (matches (option))
                return &option;

    return nullptr;
}

/** CLI11's word for a value that is missing or given to a flag, in the program's words. */
UsageError mismatchError (const std::vector<OptionSection>& sections, const juce::String& message)
{
    // CLI11 starts the message with the option: "--start: 1 required HZ missing" or
    // "quiet was given a disallowed flag override".
    const auto* option = findOption (sections, [&message] (const CommandOption& candidate)
    {
        return message.startsWith ("--" + candidate.name + ":") || message.startsWith (candidate.name + " was given");
    });

    if (option == nullptr)
        return UsageError (message);

    if (! option->takesValue())
        return UsageError ("option '" + optionLabel (option->name) + "' takes no value");

    return UsageError ("option '" + optionLabel (option->name) + "' needs a value (" + option->valueName + ")");
}

/** An argument that CLI11 left over: an option that no section lists. */
void rejectUnknownOptions (const std::vector<std::string>& remaining)
{
    for (const auto& argument : remaining)
    {
        const auto text = juce::String::fromUTF8 (argument.c_str());

        if (text != "--" && text.startsWithChar ('-'))
            throw UsageError ("unknown option '"
                              + (text.startsWith ("--") ? text.upToFirstOccurrenceOf ("=", false, false) : text.substring (0, 2)) + "'");
    }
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
    std::vector<std::string> operands;

    auto parser = makeParser (sections, parsed.values);
    parser->add_option ("operands", operands);
    parser->allow_extras();

    std::vector<std::string> reversed;

    for (int i = arguments.size(); --i >= 0;)
        reversed.push_back (arguments[i].toStdString());

    try
    {
        parser->parse (reversed);
    }
    catch (const CLI::ArgumentMismatch& error)
    {
        throw mismatchError (sections, juce::String::fromUTF8 (error.what()));
    }
    catch (const CLI::ValidationError& error)
    {
        // CLI11 gives "--start: 'x' is not a number".
        const auto message = juce::String::fromUTF8 (error.what());
        throw UsageError ("option '" + message.upToFirstOccurrenceOf (": ", false, false) + "': "
                          + message.fromFirstOccurrenceOf (": ", false, false));
    }
    catch (const CLI::ParseError& error)
    {
        throw UsageError (juce::String::fromUTF8 (error.what()));
    }

    rejectUnknownOptions (parser->remaining());

    for (const auto& operand : operands)
        parsed.operandList.add (juce::String::fromUTF8 (operand.c_str()));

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
    std::map<juce::String, juce::String> unused;
    return juce::String::fromUTF8 (makeParser (sections, unused)->help().c_str());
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

std::optional<double> numberInUnit (const juce::String& text, const UnitScales& unitScales)
{
    const auto trimmed = text.trim();

    for (const auto& [unit, scale] : unitScales)
        if (trimmed.endsWithIgnoreCase (unit))
            if (const auto number = parseNumber (trimmed.dropLastCharacters (unit.length()).trimEnd()))
                return *number * scale;

    return parseNumber (trimmed);
}

double numberOption (const juce::String& option, const juce::String& text)
{
    if (const auto number = parseNumber (text.trim()))
        return *number;

    throw UsageError ("option '" + optionLabel (option) + "': '" + text + "' is not a number");
}

double rangedNumberOption (const ParsedArguments& arguments, const juce::String& name, double minimum, double maximum,
                           const juce::String& unit)
{
    const auto value = numberOption (name, *arguments.value (name));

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
