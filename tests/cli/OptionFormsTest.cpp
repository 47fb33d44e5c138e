#include "cli/Command.h"
#include "cli/DeconvolveRequest.h"
#include "cli/Requests.h"
#include "cli/SettingsFile.h"
#include "cli/SweepOptions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>

// Every option of the commands in every form it can be given, each followed by another option
// and the operand, read into the command's request: each value must land in its own field and
// leave every other field as it was.

namespace
{
using Fields = std::map<std::string, juce::var>;

juce::var relativeName (const std::optional<juce::File>& file)
{
    return file.has_value() ? juce::var (file->getRelativePathFrom (juce::File::getCurrentWorkingDirectory())) : juce::var();
}

void addSettings (Fields& fields, const SweepParameters& parameters, const std::string& prefix)
{
    const auto settings = settingsToJson (parameters);

    for (const auto& property : settings.getDynamicObject()->getProperties())
        fields[prefix + property.name.toString().toStdString()] = property.value;

    fields[prefix + "outputFolderPath"] = relativeName (juce::File (parameters.outputFolderPath));
}

Fields generateFields (const juce::StringArray& arguments)
{
    const auto request = generateRequestFrom (parseCommandArguments (generateCommand(), arguments));
    Fields fields;
    addSettings (fields, request.parameters, {});
    fields["settingsFile"] = relativeName (request.settingsFile);
    fields["overwrite"] = request.overwriteSettings;
    return fields;
}

void addDeconvolveFields (Fields& fields, const DeconvolveRequest& request)
{
    const auto& analysis = request.analysis;
    const auto& outputs = request.outputs;

    fields["recording"] = relativeName (request.recordingFile);
    fields["channel"] = request.channel;
    fields["method"] = toString (analysis.method);
    fields["preRoll"] = analysis.preRollSeconds;
    fields["length"] = analysis.lengthSeconds.has_value() ? juce::var (*analysis.lengthSeconds) : juce::var();
    fields["harmonics"] = analysis.harmonics;
    fields["smoothing"] = analysis.smoothingFraction;
    fields["drift"] = toString (analysis.drift);
    fields["loopbackChannel"] = analysis.loopbackChannel.has_value() ? juce::var (*analysis.loopbackChannel) : juce::var();
    fields["output"] = relativeName (outputs.impulseResponseFile);
    fields["format"] = responseFormatName (outputs.format);
    fields["harmonicFiles"] = outputs.harmonicFiles;
    fields["plot"] = outputs.plotPrefix;
    fields["distortionScale"] = (int) outputs.distortionScale;
    fields["report"] = relativeName (request.reportFile);
    fields["room"] = request.roomBands.has_value() ? juce::var (toString (*request.roomBands)) : juce::var();
}

Fields deconvolveFields (const juce::StringArray& arguments)
{
    const auto parsed = parseCommandArguments (deconvolveCommand(), arguments);
    Fields fields;
    addSettings (fields, sweepParametersFrom (parsed, false), "sweep.");
    addDeconvolveFields (fields, deconvolveRequestFrom (parsed));
    return fields;
}

juce::var channelList (const std::vector<int>& channels)
{
    juce::StringArray numbers;
    for (auto channel : channels)
        numbers.add (juce::String (channel + 1));

    return numbers.joinIntoString (",");
}

Fields measureFields (const juce::StringArray& arguments)
{
    const auto parsed = parseCommandArguments (measureCommand(), arguments);
    const auto request = measureRequestFrom (parsed);
    const auto& settings = request.settings;

    Fields fields;
    addSettings (fields, sweepParametersFrom (parsed, false), "sweep.");
    addDeconvolveFields (fields, request.outputs);
    fields["outputChannels"] = channelList (settings.outputChannels);
    fields["inputChannels"] = channelList (settings.inputChannels);
    fields["deviceLoopbackChannel"] = settings.loopbackChannel.has_value() ? juce::var (*settings.loopbackChannel + 1) : juce::var();
    fields["takes"] = settings.takes;
    fields["deviceType"] = request.device.typeName;
    fields["outputDevice"] = request.device.outputDevice;
    fields["inputDevice"] = request.device.inputDevice;
    fields["bufferSize"] = request.device.bufferSize;
    return fields;
}

Fields analyseFields (const juce::StringArray& arguments)
{
    const auto request = roomAnalysisRequestFrom (parseCommandArguments (analyseCommand(), arguments));
    Fields fields;
    fields["impulseResponse"] = relativeName (request.impulseResponseFile);
    fields["channel"] = request.channel;
    fields["bands"] = toString (request.bands);
    fields["report"] = relativeName (request.reportFile);
    fields["csv"] = relativeName (request.csvFile);
    fields["plot"] = request.plotPrefix;
    return fields;
}

/** How a command's arguments are read, and what follows the option under test. */
struct CommandUnderTest
{
    std::function<Fields (const juce::StringArray&)> read;
    juce::StringArray operands;
    // Another option with its value and the field it sets, and a second one for rows that test
    // the first.
    juce::StringArray next, nextInstead;
    std::string nextField, nextInsteadField;
    juce::var nextValue, nextInsteadValue;
};

const std::map<std::string, CommandUnderTest>& commandsUnderTest()
{
    static const std::map<std::string, CommandUnderTest> commands {
        { "generate", { generateFields, {}, { "--post=1.5" }, { "--pre=2" }, "postSilenceSeconds", "preSilenceSeconds", 1.5, 2.0 } },
        { "deconvolve", { deconvolveFields, { "rec.wav" }, { "--harmonics=3" }, { "--smoothing=6" }, "harmonics", "smoothing", 3, 6 } },
        { "measure", { measureFields, { "rec.wav" }, { "--takes=3" }, { "--buffer-size=256" }, "takes", "bufferSize", 3, 256 } },
        { "analyse", { analyseFields, { "ir.wav" }, { "--bands=third" }, { "--csv=t.csv" }, "bands", "csv", "third", "t.csv" } },
    };
    return commands;
}

struct OptionCase
{
    std::string command;
    juce::String longName;
    juce::String shortName; // empty when the option has none
    juce::String value;     // empty for a flag
    std::string field;
    juce::var expected;
};

void PrintTo (const OptionCase& c, std::ostream* os)
{
    *os << c.command << " --" << c.longName << " " << c.value;
}

/** "--name value", "--name=value" and, with a short name, "-n value" and "-nvalue"; a flag alone. */
std::vector<juce::StringArray> formsOf (const OptionCase& c)
{
    if (c.value.isEmpty())
        return { { "--" + c.longName } };

    std::vector<juce::StringArray> forms { { "--" + c.longName, c.value }, { "--" + c.longName + "=" + c.value } };

    if (c.shortName.isNotEmpty())
    {
        forms.push_back ({ "-" + c.shortName, c.value });
        forms.push_back ({ "-" + c.shortName + c.value });
    }

    return forms;
}

bool sameValue (const juce::var& a, const juce::var& b)
{
    if ((a.isDouble() || a.isInt()) && (b.isDouble() || b.isInt()))
        return std::abs ((double) a - (double) b) <= 1.0e-9 * juce::jmax (1.0, std::abs ((double) b));

    return a == b && a.isVoid() == b.isVoid();
}

class OptionFormsTest : public ::testing::TestWithParam<OptionCase> {};

TEST_P (OptionFormsTest, EveryFormSetsItsFieldAndTheNextOptionStillCounts)
{
    const auto& c = GetParam();
    const auto& command = commandsUnderTest().at (c.command);
    const auto nextIsTested = c.field == command.nextField;
    const auto& next = nextIsTested ? command.nextInstead : command.next;

    auto expected = command.read (command.operands);
    expected[c.field] = c.expected;
    expected[nextIsTested ? command.nextInsteadField : command.nextField] = nextIsTested ? command.nextInsteadValue : command.nextValue;

    for (const auto& form : formsOf (c))
    {
        auto arguments = form;
        arguments.addArray (next);
        arguments.addArray (command.operands);
        const auto fields = command.read (arguments);

        for (const auto& [name, value] : expected)
            EXPECT_TRUE (sameValue (fields.at (name), value))
                << arguments.joinIntoString (" ") << "\n  " << name << " is " << juce::JSON::toString (fields.at (name), true)
                << ", expected " << juce::JSON::toString (value, true);
    }
}

INSTANTIATE_TEST_SUITE_P (Generate, OptionFormsTest, ::testing::Values (
    OptionCase { "generate", "type", {}, "linear", "sweepType", "linear" },
    OptionCase { "generate", "start", {}, "1kHz", "startFrequencyHz", 1000.0 },
    OptionCase { "generate", "end", {}, "18k", "endFrequencyHz", 18000.0 },
    OptionCase { "generate", "time", {}, "500ms", "sweepTimeSeconds", 0.5 },
    OptionCase { "generate", "pre", {}, "1", "preSilenceSeconds", 1.0 },
    OptionCase { "generate", "post", {}, "1", "postSilenceSeconds", 1.0 },
    OptionCase { "generate", "fade-in", {}, "50ms", "fadeInSeconds", 0.05 },
    OptionCase { "generate", "fade-out", {}, "0.2s", "fadeOutSeconds", 0.2 },
    OptionCase { "generate", "fade-shape", {}, "linear", "fadeShape", "linear" },
    OptionCase { "generate", "level", {}, "-6dBFS", "levelDbfs", -6.0 },
    OptionCase { "generate", "rate", {}, "96000", "sampleRate", 96000 },
    OptionCase { "generate", "format", {}, "pcm16", "bitDepth", "pcm16" },
    OptionCase { "generate", "name", "n", "room", "outputName", "room" },
    OptionCase { "generate", "output", "o", "sweeps", "outputFolderPath", "sweeps" },
    OptionCase { "generate", "save-settings", {}, "s.json", "settingsFile", "s.json" },
    OptionCase { "generate", "overwrite", {}, {}, "overwrite", true }));

INSTANTIATE_TEST_SUITE_P (Deconvolve, OptionFormsTest, ::testing::Values (
    OptionCase { "deconvolve", "end", {}, "18k", "sweep.endFrequencyHz", 18000.0 },
    OptionCase { "deconvolve", "level", {}, "-6", "sweep.levelDbfs", -6.0 },
    OptionCase { "deconvolve", "method", {}, "inverse-filter", "method", "inverse-filter" },
    OptionCase { "deconvolve", "channel", "c", "2", "channel", 2 },
    OptionCase { "deconvolve", "channel", "c", "all", "channel", allChannels },
    OptionCase { "deconvolve", "pre-roll", {}, "50ms", "preRoll", 0.05 },
    OptionCase { "deconvolve", "length", {}, "2", "length", 2.0 },
    OptionCase { "deconvolve", "harmonics", {}, "4", "harmonics", 4 },
    OptionCase { "deconvolve", "smoothing", {}, "12", "smoothing", 12 },
    OptionCase { "deconvolve", "drift", {}, "off", "drift", "off" },
    OptionCase { "deconvolve", "drift", {}, "-20ppm", "drift", "-20 ppm" },
    OptionCase { "deconvolve", "loopback-channel", {}, "2", "loopbackChannel", 2 },
    OptionCase { "deconvolve", "output", "o", "ir.wav", "output", "ir.wav" },
    OptionCase { "deconvolve", "report", "r", "r.json", "report", "r.json" },
    OptionCase { "deconvolve", "plot", "p", "ir", "plot", "ir" },
    OptionCase { "deconvolve", "room", {}, {}, "room", "octave" }));

INSTANTIATE_TEST_SUITE_P (Measure, OptionFormsTest, ::testing::Values (
    OptionCase { "measure", "time", {}, "2000ms", "sweep.sweepTimeSeconds", 2.0 },
    OptionCase { "measure", "device-type", {}, "JACK", "deviceType", "JACK" },
    OptionCase { "measure", "output-device", {}, "system", "outputDevice", "system" },
    OptionCase { "measure", "input-device", {}, "USB Audio", "inputDevice", "USB Audio" },
    OptionCase { "measure", "buffer-size", {}, "512", "bufferSize", 512 },
    OptionCase { "measure", "output-channel", {}, "1,3", "outputChannels", "1,3" },
    OptionCase { "measure", "input-channel", {}, "2", "inputChannels", "2" },
    OptionCase { "measure", "loopback-channel", {}, "4", "deviceLoopbackChannel", 4 },
    OptionCase { "measure", "takes", {}, "8", "takes", 8 },
    OptionCase { "measure", "drift", {}, "12.5", "drift", "12.5 ppm" },
    OptionCase { "measure", "output", "o", "ir.wav", "output", "ir.wav" },
    OptionCase { "measure", "room", {}, {}, "room", "octave" }));

INSTANTIATE_TEST_SUITE_P (Analyse, OptionFormsTest, ::testing::Values (
    OptionCase { "analyse", "channel", "c", "3", "channel", 3 },
    OptionCase { "analyse", "bands", {}, "third", "bands", "third" },
    OptionCase { "analyse", "report", "r", "room.json", "report", "room.json" },
    OptionCase { "analyse", "csv", {}, "room.csv", "csv", "room.csv" },
    OptionCase { "analyse", "plot", "p", "room", "plot", "room" }));

/** The forms of the faults seen: each value given with "=" swallowed the next argument. */
TEST (OptionForms, AValueWithItsNameKeepsTheArgumentsAfterIt)
{
    const auto generate = generateFields ({ "--time=5", "--post=1" });
    EXPECT_TRUE (sameValue (generate.at ("sweepTimeSeconds"), 5.0));
    EXPECT_TRUE (sameValue (generate.at ("postSilenceSeconds"), 1.0));

    const auto deconvolve = deconvolveFields ({ "r.wav", "--channel=all", "-o", "ir.wav", "--room" });
    EXPECT_EQ (deconvolve.at ("recording"), juce::var ("r.wav"));
    EXPECT_EQ (deconvolve.at ("channel"), juce::var (allChannels));
    EXPECT_EQ (deconvolve.at ("output"), juce::var ("ir.wav"));
    EXPECT_EQ (deconvolve.at ("room"), juce::var ("octave"));
}
} // namespace
