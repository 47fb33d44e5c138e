#include "cli/CommandLine.h"

#include "cli/Command.h"
#include "output/Interruption.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <iostream>
#include <limits>

namespace
{
enum ExitStatus
{
    success = 0,
    failure = 1,
    badUsage = 2
};

const juce::String exitStatusHelp = "Exit status:\n"
                                    "  0  success\n"
                                    "  1  failure: an input that cannot be read or used, an output that cannot be\n"
                                    "     written\n"
                                    "  2  bad usage: an unknown command or option, a missing or malformed value, a\n"
                                    "     value outside its range, settings that make no valid sweep\n"
                                    "  128 + N  interrupted by signal N (SIGINT, SIGTERM or SIGHUP): the run's\n"
                                    "     temporary files are removed, and no set of outputs is left half in place\n";

const std::vector<Command>& allCommands()
{
    static const std::vector<Command> commands { generateCommand(), deconvolveCommand(), analyseCommand(),
                                                  devicesCommand(), measureCommand(), calibrateCommand() };
    return commands;
}

const Command* findCommand (const juce::String& name)
{
    for (const auto& command : allCommands())
        if (command.name == name)
            return &command;

    return nullptr;
}

std::vector<CommandOption> helpAndVersionOptions()
{
    return { { "help", "h", {}, "Show this help and exit", {} },
             { "version", {}, {}, "Show the version and exit", {} } };
}

OptionSection generalOptions()
{
    OptionSection section { "General options",
                            { { "quiet", "q", {}, "Print nothing but errors and warnings, and no progress bar", {} },
                              { "json", {}, {}, "Print the results as one JSON object on standard output, also with --quiet", {} } } };

    for (const auto& option : helpAndVersionOptions())
        section.options.push_back (option);

    return section;
}

juce::String paragraphs (const juce::StringArray& texts)
{
    juce::String text;
    for (const auto& paragraph : texts)
        text << wrapText (paragraph, 0, 0) << "\n\n";

    return text;
}

juce::String examplesHelp (const juce::StringArray& examples)
{
    juce::String text = "Examples:\n";

    for (int i = 0; i + 1 < examples.size(); i += 2)
        text << "  " << examples[i] << "\n      " << wrapText (examples[i + 1], 6, 6) << "\n";

    return text + "\n";
}

std::vector<OptionSection> sectionsOf (const Command& command)
{
    auto sections = command.sections;
    sections.push_back (generalOptions());
    return sections;
}

juce::String commandHelp (const Command& command)
{
    return "Usage: " + juce::String (programName) + " " + command.name + " [OPTION]..."
         + (command.operands.isNotEmpty() ? " " + command.operands : juce::String()) + "\n"
         + command.summary + ".\n\n"
         + paragraphs (command.description)
         + formatOptionSections (sectionsOf (command))
         + examplesHelp (command.examples)
         + exitStatusHelp;
}

juce::String programHelp()
{
    juce::String commandList;
    juce::StringArray examples;

    for (const auto& command : allCommands())
    {
        commandList << "  " << command.name.paddedRight (' ', 13) << command.summary << "\n";
        examples.addArray (command.examples, 0, 2);
    }

    return "Usage: " + juce::String (programName) + " COMMAND [OPTION]...\n"
         + "Generate the swept-sine test signal pair, turn recordings of it into impulse\n"
         + "responses and measure their room acoustics.\n\n"
         + "Commands:\n" + commandList + "\n"
         + wrapText ("'" + juce::String (programName) + " COMMAND --help' describes a command and its options.", 0, 0) + "\n\n"
         + formatOptionSections ({ { "Options", helpAndVersionOptions() } })
         + examplesHelp (examples)
         + exitStatusHelp;
}

/** Results that went nowhere (a full disc, a closed pipe) are a failure, not a success. */
int requireStandardOutputWritten (const juce::String& prefix)
{
    if (std::cout.flush())
        return success;

    Console::printError (prefix, "cannot write to standard output: " + Console::outputError());
    return failure;
}

int usageFailure (const juce::String& prefix, const juce::String& message, const juce::String& helpCommand)
{
    Console::printError (prefix, message);
    std::cerr << "Try '" << helpCommand << " --help' for more information." << std::endl;
    return badUsage;
}

int runCommand (const Command& command, const juce::StringArray& arguments)
{
    const auto prefix = juce::String (programName) + " " + command.name;
    interruption::installHandlers (prefix);

    try
    {
        const auto parsed = parseCommandArguments (command, arguments);

        if (parsed.has ("help"))
            std::cout << commandHelp (command);
        else if (parsed.has ("version"))
            std::cout << versionText() << std::endl;
        else
            command.run (parsed, Console (prefix, parsed.has ("quiet"), parsed.has ("json")));

        return requireStandardOutputWritten (prefix);
    }
    catch (const UsageError& error)
    {
        return usageFailure (prefix, juce::String::fromUTF8 (error.what()), prefix);
    }
    catch (const RunError& error)
    {
        Console::printError (prefix, juce::String::fromUTF8 (error.what()));
    }
    catch (const std::bad_alloc&)
    {
        Console::printError (prefix, "not enough memory for " + command.work);
    }
    catch (const std::exception& error)
    {
        Console::printError (prefix, juce::String::fromUTF8 (error.what()));
    }

    return failure;
}
} // namespace

ParsedArguments parseCommandArguments (const Command& command, const juce::StringArray& arguments)
{
    return ParsedArguments::parse (arguments, sectionsOf (command));
}

juce::String versionText()
{
    return juce::String (programName) + " " + ARVENSTROM_VERSION_STRING;
}

juce::File fileFromArgument (const juce::String& path)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile (path);
}

std::optional<juce::File> fileOption (const ParsedArguments& arguments, const juce::String& name)
{
    if (const auto path = arguments.value (name))
        return fileFromArgument (*path);

    return {};
}

juce::File fileOperand (const ParsedArguments& arguments, const juce::String& what)
{
    const auto& operands = arguments.operands();

    if (operands.isEmpty())
        throw UsageError ("no " + what + " given");

    if (operands.size() > 1)
        throw UsageError ("unexpected operand '" + operands[1] + "': give one " + what);

    return fileFromArgument (operands[0]);
}

juce::String filePrefixFrom (const ParsedArguments& arguments, const juce::String& option, const juce::File& namingFile)
{
    const auto prefix = arguments.value (option).value_or ("");

    if (arguments.has (option) && prefix.isEmpty())
        throw UsageError ("option '" + optionLabel (option) + "' needs a prefix that is not empty");

    if (prefix.isNotEmpty() && (containsPathSeparator (prefix.getLastCharacters (1)) || fileFromArgument (prefix).isDirectory()))
        return fileFromArgument (prefix).getChildFile (namingFile.getFileNameWithoutExtension()).getFullPathName();

    return prefix;
}

int channelOption (const ParsedArguments& arguments, const juce::String& name, const juce::File& file, const juce::String& what)
{
    const auto channel = integerOption (arguments, name, std::numeric_limits<int>::min(), std::numeric_limits<int>::max());

    if (channel >= 1)
        return channel;

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    const std::unique_ptr<juce::AudioFormatReader> reader (file.existsAsFile() ? formats.createReaderFor (file) : nullptr);

    throw UsageError ("option '" + optionLabel (name) + "': channels are counted from 1"
                      + (reader != nullptr ? "; the " + what + " has " + juce::String (reader->numChannels) : juce::String()));
}

void refuseFolder (const juce::File& file, const juce::String& what)
{
    if (file.isDirectory())
        throw RunError (file.getFullPathName() + ": is a folder, not " + what + " file");
}

Recording readRecordingOrFail (const juce::File& file, int channel, const juce::String& what, bool roomToDeconvolve)
{
    refuseFolder (file, what);

    auto read = readRecording (file, channel, roomToDeconvolve);

    if (! read.recording.has_value())
        throw RunError (read.error);

    return std::move (*read.recording);
}

int runCommandLine (const juce::StringArray& arguments)
{
    const auto first = arguments[0];

    if (first == "--help" || first == "-h")
    {
        std::cout << programHelp();
        return requireStandardOutputWritten (programName);
    }

    if (first == "--version")
    {
        std::cout << versionText() << std::endl;
        return requireStandardOutputWritten (programName);
    }

    if (const auto* command = findCommand (first))
        return runCommand (*command, juce::StringArray (arguments.begin() + 1, arguments.size() - 1));

    return usageFailure (programName, first.isEmpty() ? "no command given" : "unknown command '" + first + "'", programName);
}
