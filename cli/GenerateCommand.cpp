#include "cli/Command.h"

#include "cli/Progress.h"
#include "cli/Requests.h"
#include "cli/SettingsFile.h"
#include "cli/StagedFiles.h"
#include "cli/SweepOptions.h"
#include "output/ExportPair.h"
#include "output/Interruption.h"

#include <optional>

namespace
{
std::vector<OptionSection> generateSections()
{
    auto sweep = sweepCommandOptions();
    sweep.push_back (formatCommandOption());
    sweep.push_back (settingsCommandOption());

    return { { "Sweep", sweep },
             { "Output",
               { { "name", "n", "NAME", "Name of the pair: NAME_sweep.wav and NAME_inverse.wav", SweepParameters::defaults().outputName },
                 { "output", "o", "DIR", "Folder to write the pair into, created when missing", "the current folder" },
                 { "save-settings", {}, "FILE", "Also write the settings as JSON to FILE, for 'deconvolve --settings'", {} },
                 { "overwrite", {}, {}, "Replace the settings file of --save-settings when it exists", {} } } } };
}

void printResult (const Console& console,
                  const ExportResult& exported,
                  const std::optional<juce::File>& settingsFile,
                  const SweepGenerator::Result& generated,
                  double sampleRate)
{
    if (console.wantsJson())
    {
        auto result = std::make_unique<juce::DynamicObject>();
        result->setProperty ("sweepFile", exported.sweepFile.getFullPathName());
        result->setProperty ("inverseFile", exported.inverseFile.getFullPathName());
        result->setProperty ("settingsFile", settingsFile.has_value() ? juce::var (settingsFile->getFullPathName()) : juce::var());
        result->setProperty ("sampleRate", sampleRate);
        result->setProperty ("sweepSamples", generated.sweep.getNumSamples());
        result->setProperty ("inverseSamples", generated.inverse.getNumSamples());
        console.printJson (juce::var (result.release()));
        return;
    }

    console.print ("Sweep:    " + exported.sweepFile.getFullPathName());
    console.print ("Inverse:  " + exported.inverseFile.getFullPathName());

    if (settingsFile.has_value())
        console.print ("Settings: " + settingsFile->getFullPathName());
}

/** The pair is numbered rather than replace anything, but the settings file has one name. */
void refuseToReplaceSettings (const GenerateRequest& request)
{
    if (request.settingsFile.has_value() && request.settingsFile->existsAsFile() && ! request.overwriteSettings)
        throw RunError (request.settingsFile->getFullPathName() + ": the settings file exists; give --overwrite to replace it");
}

void runGenerate (const ParsedArguments& arguments, const Console& console)
{
    const auto request = generateRequestFrom (arguments);
    refuseToReplaceSettings (request);

    const auto& parameters = request.parameters;
    const auto& settingsFile = request.settingsFile;
    SweepGenerator::Result generated;
    ExportResult exported;

    {
        ProgressBar progress ("Generating", console.wantsProgress());
        generated = generateSweep (parameters);

        // The settings file goes into place only once the pair is in place; an interruption
        // before then takes the pair away again.
        const interruption::SetInProgress wholeSetOrNothing;
        StagedFiles settings;

        if (settingsFile.has_value())
            settings.stage (*settingsFile, textWriter (settingsFileText (parameters)));

        progress.setLabel ("Writing");
        exported = exportSweepPair (parameters, generated.sweep, generated.inverse);

        if (! exported.success)
            throw RunError (exported.errorMessage);

        settings.commit();
    }

    printResult (console, exported, settingsFile, generated, parameters.sampleRate);
}
} // namespace

GenerateRequest generateRequestFrom (const ParsedArguments& arguments)
{
    if (! arguments.operands().isEmpty())
        throw UsageError ("unexpected operand '" + arguments.operands()[0] + "'");

    GenerateRequest request;
    auto& parameters = request.parameters;
    parameters = sweepParametersFrom (arguments, true);
    parameters.outputFolderPath = fileFromArgument (arguments.value ("output").value_or (".")).getFullPathName();

    if (const auto name = arguments.value ("name"))
    {
        if (name->isEmpty())
            throw UsageError ("option '--name' needs a name that is not empty");

        if (containsPathSeparator (*name))
            throw UsageError ("option '--name': '" + *name + "' holds a folder: give the name alone, and the folder with -o DIR");

        parameters.outputName = *name;
    }

    requireValidSweep (parameters);
    request.settingsFile = fileOption (arguments, "save-settings");
    request.overwriteSettings = arguments.has ("overwrite");
    return request;
}

Command generateCommand()
{
    return { "generate",
             "the sweep pair",
             "Write a swept-sine test signal and its inverse filter as two WAV files",
             {},
             { "Generates the sweep and its inverse filter exactly as the window's Export WAVs does, from "
               "the same settings with the same defaults, and writes them as mono WAV files NAME_sweep.wav and "
               "NAME_inverse.wav. Existing files are never replaced: the pair is numbered instead "
               "(NAME_sweep_1.wav, NAME_inverse_1.wav, ...). Each file is written under a temporary name and "
               "moved into place once complete. The paths of both files are printed. An existing settings file "
               "of --save-settings is replaced only with --overwrite.",
               "Every value is checked against the range of the window's control for it, and taken as that "
               "control takes it: rounded onto its step. Values may carry their unit: 1kHz (or 1k), 50ms, -6dBFS. "
               "Settings that fail the window's own checks (such as an end frequency at or above half the "
               "sample rate) are reported with the window's messages." },
             generateSections(),
             { "arvenstrom-cli generate",
               "Write Halvex_sweep.wav and Halvex_inverse.wav with the window's defaults into the current folder.",
               "arvenstrom-cli generate --start 20 --end 20k --time 5 --rate 96000 --format float32 -n room -o sweeps",
               "Write a 5 s sweep from 20 Hz to 20 kHz at 96 kHz as sweeps/room_sweep.wav and sweeps/room_inverse.wav.",
               "arvenstrom-cli generate --type linear --level -6 --save-settings lin.json",
               "Write a linear sweep at -6 dBFS peak and keep its settings in lin.json for 'deconvolve --settings lin.json'." },
             runGenerate };
}
