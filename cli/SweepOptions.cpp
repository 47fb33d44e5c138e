#include "cli/SweepOptions.h"

#include "cli/SettingsFile.h"
#include "cli/SweepControls.h"

#include <algorithm>
#include <new>

namespace
{
CommandOption numericCommandOption (const NumericControl& control)
{
    return { control.option, {}, control.valueName,
             control.what + " in " + control.unit + ", " + numberText (control.minimum) + " to "
                 + numberText (control.maximum) + " in steps of " + numberText (control.step),
             numberText (SweepParameters::defaults().*control.field), control.acceptedUnits() };
}

CommandOption choiceCommandOption (const ChoiceControl& control)
{
    const auto* initial = control.findByValue (control.get (SweepParameters::defaults()));
    return { control.option, {}, control.valueName, control.what + ": " + listOfChoices (control.names()),
             initial != nullptr ? initial->name : juce::String() };
}

void applyNumeric (const ParsedArguments& arguments, const NumericControl& control, SweepParameters& parameters)
{
    const auto text = arguments.value (control.option);

    if (! text.has_value())
        return;

    const auto value = numberOption (control.option, *text);

    if (const auto problem = control.problemWith (value); problem.isNotEmpty())
        throw UsageError ("option '" + optionLabel (control.option) + "': " + problem);

    parameters.*control.field = control.snapped (value);
}

void applyChoice (const ParsedArguments& arguments, const ChoiceControl& control, SweepParameters& parameters)
{
    const auto text = arguments.value (control.option);

    if (! text.has_value())
        return;

    const auto* choice = control.findByName (text->trim());

    if (choice == nullptr)
        throw notAChoice (control.option, *text, control.names());

    control.set (parameters, choice->value);
}
} // namespace

std::vector<CommandOption> sweepCommandOptions()
{
    std::vector<CommandOption> options;

    for (const auto& control : numericControls())
        options.push_back (numericCommandOption (control));

    for (const auto& control : signalChoiceControls())
        options.push_back (choiceCommandOption (control));

    // Listed in the order of the window's controls.
    static const juce::StringArray windowOrder { "type", "start", "end", "time", "pre", "post",
                                                 "fade-in", "fade-out", "fade-shape", "level", "rate" };
    std::sort (options.begin(), options.end(), [] (const CommandOption& a, const CommandOption& b)
    {
        return windowOrder.indexOf (a.name) < windowOrder.indexOf (b.name);
    });

    return options;
}

CommandOption formatCommandOption()
{
    return choiceCommandOption (formatControl());
}

CommandOption settingsCommandOption()
{
    return { "settings", {}, "FILE",
             "Start from the settings in FILE, as written by 'generate --save-settings'; options given as well "
             "override them",
             {} };
}

void applySweepOptions (const ParsedArguments& arguments, SweepParameters& parameters)
{
    for (const auto& control : signalChoiceControls())
        applyChoice (arguments, control, parameters);

    for (const auto& control : numericControls())
        applyNumeric (arguments, control, parameters);
}

SweepParameters sweepParametersFrom (const ParsedArguments& arguments, bool withFormat)
{
    auto parameters = SweepParameters::defaults();

    if (const auto settingsFile = arguments.value ("settings"))
        readSettingsFile (juce::File::getCurrentWorkingDirectory().getChildFile (*settingsFile), parameters);

    applySweepOptions (arguments, parameters);

    if (withFormat)
        applyChoice (arguments, formatControl(), parameters);

    return parameters;
}

void requireValidSweep (const SweepParameters& parameters)
{
    if (const auto problems = parameters.validate(); ! problems.isEmpty())
        throw UsageError ("these settings make no valid sweep:\n  " + problems.joinIntoString ("\n  "));
}

SweepGenerator::Result generateSweep (const SweepParameters& parameters)
{
    try
    {
        return SweepGenerator::generate (parameters);
    }
    catch (const std::bad_alloc&)
    {
        throw RunError ("the sweep is too large for the available memory");
    }
}
