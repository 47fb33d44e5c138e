#include "cli/SweepSource.h"

#include "cli/Command.h"
#include "cli/SettingsFile.h"
#include "cli/SweepOptions.h"

#include <algorithm>

namespace
{
// With the pair read from files, only the law can still be given: the files hold the rest.
const juce::StringArray lawOptions { "start", "end", "time" };
const juce::StringArray optionsAllowedWithFiles { "type", "start", "end", "time" };

bool usesFiles (const ParsedArguments& arguments)
{
    return arguments.has ("sweep") || arguments.has ("inverse");
}

void checkFileOptions (const ParsedArguments& arguments)
{
    if (! arguments.has ("sweep") || ! arguments.has ("inverse"))
        throw UsageError ("options '--sweep' and '--inverse' go together: give both files of the pair");

    if (arguments.has ("settings"))
        throw UsageError ("option '--settings' does not go with '--sweep' and '--inverse': give the sweep one way");

    for (const auto& option : sweepCommandOptions())
        if (arguments.has (option.name) && ! optionsAllowedWithFiles.contains (option.name))
            throw UsageError ("option '" + optionLabel (option.name) + "' does not apply with '--sweep': the files hold it");

    const auto lawOptionsGiven = std::count_if (lawOptions.begin(), lawOptions.end(), [&] (const juce::String& name)
    {
        return arguments.has (name);
    });

    if ((lawOptionsGiven != 0 || arguments.has ("type")) && lawOptionsGiven != lawOptions.size())
        throw UsageError ("options '--start', '--end' and '--time' go together: with '--sweep', give all three (and "
                          "'--type' for a linear sweep) for the harmonic analysis, or none");
}

SweepLaw lawOf (const SweepParameters& parameters)
{
    return { parameters.sweepType, parameters.startFrequencyHz, parameters.endFrequencyHz, parameters.sweepTimeSeconds };
}

juce::var lawDescription (const SweepLaw& law)
{
    auto object = std::make_unique<juce::DynamicObject>();
    object->setProperty ("sweepType", law.type == SweepType::Linear ? "linear" : "exponential");
    object->setProperty ("startFrequencyHz", law.startFrequencyHz);
    object->setProperty ("endFrequencyHz", law.endFrequencyHz);
    object->setProperty ("sweepTimeSeconds", law.activeSeconds);
    return juce::var (object.release());
}

SweepSource sourceFromFiles (const ParsedArguments& arguments)
{
    checkFileOptions (arguments);

    auto parameters = SweepParameters::defaults();
    applySweepOptions (arguments, parameters);

    const auto lawGiven = arguments.has ("start");
    const auto sweepFile = fileFromArgument (*arguments.value ("sweep"));
    const auto inverseFile = fileFromArgument (*arguments.value ("inverse"));
    refuseFolder (sweepFile, "a sweep");
    refuseFolder (inverseFile, "an inverse filter");
    auto loaded = loadSweepReference (sweepFile, inverseFile, lawGiven ? std::optional<SweepLaw> (lawOf (parameters)) : std::nullopt);

    if (! loaded.reference.has_value())
        throw RunError (loaded.error);

    // The law must make a sweep the window could have made at the files' rate.
    parameters.sampleRate = loaded.reference->sampleRate;

    if (lawGiven)
        requireValidSweep (parameters);

    auto description = std::make_unique<juce::DynamicObject>();
    description->setProperty ("sweepFile", sweepFile.getFullPathName());
    description->setProperty ("inverseFile", inverseFile.getFullPathName());
    description->setProperty ("law", lawGiven ? lawDescription (lawOf (parameters)) : juce::var());

    return { std::move (*loaded.reference), juce::var (description.release()) };
}

SweepSource sourceFromSettings (const ParsedArguments& arguments)
{
    const auto parameters = sweepParametersFrom (arguments, false);
    requireValidSweep (parameters);

    const auto generated = generateSweep (parameters);
    return { makeSweepReference (parameters, generated), settingsToJson (parameters) };
}
} // namespace

std::vector<CommandOption> sweepFileCommandOptions()
{
    return { { "sweep", {}, "FILE", "The sweep as exported (NAME_sweep.wav), instead of settings; needs --inverse", {} },
             { "inverse", {}, "FILE", "Its inverse filter as exported (NAME_inverse.wav)", {} } };
}

std::vector<NamedFile> sweepInputFiles (const ParsedArguments& arguments)
{
    std::vector<NamedFile> inputs;

    for (const auto& [option, what] : { std::pair { "settings", "the settings file" },
                                        std::pair { "sweep", "the sweep" },
                                        std::pair { "inverse", "the inverse filter" } })
        if (const auto file = fileOption (arguments, option))
            inputs.push_back ({ what, *file });

    return inputs;
}

SweepSource sweepSourceFrom (const ParsedArguments& arguments)
{
    return usesFiles (arguments) ? sourceFromFiles (arguments) : sourceFromSettings (arguments);
}
