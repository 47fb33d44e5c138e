#include "cli/Command.h"

#include "cli/AudioLibraries.h"
#include "cli/DeconvolveReport.h"
#include "cli/DeconvolveRequest.h"
#include "cli/GatedFigures.h"
#include "cli/Progress.h"
#include "cli/Requests.h"
#include "cli/RoomFigures.h"
#include "cli/SweepOptions.h"
#include "measurement/DeviceManager.h"
#include "measurement/DeviceSetup.h"
#include "output/FileWriter.h"

namespace
{
// The one option of deconvolve that does not apply here: the inputs are chosen with --input-channel.
const juce::StringArray deconvolveOnlyOptions { "channel" };

std::vector<OptionSection> measureSections()
{
    auto sweep = sweepCommandOptions();
    sweep.push_back (settingsCommandOption());

    std::vector<OptionSection> sections {
        { "Sweep (default: the window's default sweep)", sweep },
        { "Device",
          { { "device-type", {}, "TYPE", "Audio device type, as 'devices' lists them: ALSA or JACK", "the first type" },
            { "output-device", {}, "NAME", "Device that plays the sweep", "the type's default" },
            { "input-device", {}, "NAME", "Device that records the answer", "the type's default" },
            { "buffer-size", {}, "SAMPLES", "Block size to open the devices with, 0 for their default", "0" } } },
        { "Measurement",
          { { "output-channel", {}, "N[,N]...", "Output channels that play the sweep, counted from 1", "1" },
            { "input-channel", {}, "N[,N]...", "Input channels to record and analyse, each on its own, counted from 1", "1" },
            { "loopback-channel", {}, "N",
              "Output N is wired to input N: its recording puts time zero in place; without it, the latencies "
              "that the device reports do",
              {} },
            { "takes", {}, "N", "Sweeps played back to back and averaged, 1 to " + juce::String (MeasurementSettings::maximumTakes), "1" } } }
    };

    for (auto section : deconvolveOptionSections())
    {
        auto& options = section.options;
        options.erase (std::remove_if (options.begin(), options.end(), [] (const CommandOption& option)
                                       { return deconvolveOnlyOptions.contains (option.name); }),
                       options.end());
        sections.push_back (section);
    }

    return sections;
}

/** "1,3" as channels counted from 0. */
std::vector<int> channelsFrom (const ParsedArguments& arguments, const juce::String& name)
{
    const auto text = arguments.value (name).value_or ("1");
    std::vector<int> channels;

    for (const auto& item : juce::StringArray::fromTokens (text, ",", {}))
    {
        const auto number = parseNumber (item.trim());

        if (! number.has_value() || *number != std::floor (*number) || *number < 1.0 || *number > 256.0)
            throw UsageError ("option '" + optionLabel (name) + "': '" + item + "' is not a channel number from 1 to 256");

        channels.push_back ((int) *number - 1);
    }

    return channels;
}

MeasurementSettings measurementSettingsFrom (const ParsedArguments& arguments, const AnalysisOptions& analysis)
{
    MeasurementSettings settings;
    settings.outputChannels = channelsFrom (arguments, "output-channel");
    settings.inputChannels = channelsFrom (arguments, "input-channel");

    if (arguments.has ("loopback-channel"))
        settings.loopbackChannel = integerOption (arguments, "loopback-channel", 1, 256) - 1;

    if (arguments.has ("takes"))
        settings.takes = integerOption (arguments, "takes", 1, MeasurementSettings::maximumTakes);

    settings.analysis = analysis;

    if (const auto problems = settings.validate(); ! problems.isEmpty())
        throw UsageError (problems.joinIntoString ("\n"));

    return settings;
}

DeviceChoice deviceChoiceFrom (const ParsedArguments& arguments)
{
    DeviceChoice choice;
    choice.typeName = arguments.value ("device-type").value_or ("");
    choice.outputDevice = arguments.value ("output-device").value_or ("");
    choice.inputDevice = arguments.value ("input-device").value_or ("");

    if (arguments.has ("buffer-size"))
        choice.bufferSize = integerOption (arguments, "buffer-size", 0, 65536);

    return choice;
}

MeasurementResult measure (const DeviceChoice& choice, const SweepReference& reference, const MeasurementSettings& settings, const Console& console)
{
    silenceAudioLibraries();

    if (choice.typeName.equalsIgnoreCase ("JACK") && ! isJackServerRunning())
        throw RunError ("JACK: no server running");

    // Device types report changes through the message thread.
    const juce::ScopedJuceInitialiser_GUI juceInitialiser;
    MeasurementDeviceManager manager;

    if (const auto error = openForMeasurement (manager, choice, settings, reference.sampleRate); error.isNotEmpty())
        throw RunError (error);

    ProgressBar progress ("Measuring", console.wantsProgress());
    Measurement measurement (manager, reference, settings);

    return measurement.run ([&progress] (MeasurementProgress step)
    {
        progress.setLabel (step.take > 0 ? "Take " + juce::String (step.take) + " of " + juce::String (step.takes) : juce::String ("Analysing"));
        progress.setProgress (step.fraction);
    });
}

/** The averaged recordings as the report describes them: one channel per input. */
Recording recordingOf (const MeasurementResult& result, double sampleRate)
{
    Recording recording;
    recording.sampleRate = sampleRate;
    recording.numChannelsInFile = (int) result.channels.size();
    recording.isFloat = true;
    recording.bitsPerSample = 32;

    for (const auto& channel : result.channels)
    {
        recording.channelNumbers.push_back (channel.inputChannel + 1);
        recording.channels.push_back (channel.averagedRecording);
    }

    return recording;
}

/** RECORDING itself for one input; RECORDING_in2.wav and so on for several. */
juce::File recordingFileOf (const juce::File& file, int inputNumber, size_t inputCount)
{
    if (inputCount == 1)
        return file;

    return file.getSiblingFile (file.getFileNameWithoutExtension() + "_in" + juce::String (inputNumber) + file.getFileExtension());
}

void printResult (const Console& console, const DeconvolveRequest& request, const SweepSource& source, const MeasurementResult& result,
                  const std::vector<ChannelAnalysis>& analysed, const juce::Array<juce::File>& written)
{
    console.print ("Takes: " + juce::String (result.takes) + ", time zero from the " + toString (result.timeReference)
                   + " (" + juce::String (result.timeZeroShiftSamples) + " samples)");

    for (const auto& line : calibrationLines (request))
        console.print (line);

    for (size_t i = 0; i < result.channels.size(); ++i)
    {
        const auto& channel = result.channels[i];
        const auto& figures = channel.analysis.figures;
        const auto& room = analysed[i].room;
        juce::StringArray peaks;

        for (auto peak : channel.takePeaksDbfs)
            peaks.add (fixedText (peak, 1));

        console.print ("Input " + juce::String (channel.inputChannel + 1) + ":");
        console.print ("  Latency:        " + fixedText (figures.latencyMs, 3) + " ms (" + fixedText (figures.latencySamples, 1) + " samples)");
        console.print ("  Peak-to-noise:  " + fixedText (figures.peakToNoiseDb, 1) + " dB");
        console.print ("  Input peaks:    " + peaks.joinIntoString (", ") + " dBFS");
        console.print ("  Clock drift:    " + clockDriftText (figures));

        if (analysed[i].gated.has_value())
            for (const auto& line : gatedResponseLines (*analysed[i].gated))
                console.print ("  " + line);
        for (const auto& line : soundLevelLines (request, source, analysed[i]))
            console.print (line);

        if (room.has_value())
            for (const auto& line : roomTableLines (*room))
                console.print ("  " + line);
    }

    for (const auto& file : written)
        console.print ("Wrote " + file.getFullPathName());
}

/** Every file the measurement writes, checked before the sweep is played: a missing folder or
    a read-only file system must not cost a measurement. */
void checkMeasurementOutputs (const DeconvolveRequest& request, const ParsedArguments& arguments)
{
    std::vector<NamedFile> outputs { { "the recording", request.recordingFile } };

    for (const auto& output : outputFilesOf (request))
        outputs.push_back (output);

    auto inputs = sweepInputFiles (arguments);

    for (const auto& calibration : calibrationFilesOf (request))
        inputs.push_back (calibration);

    refuseClashingFiles (inputs, outputs);

    requireWavName (outputs.front());

    if (request.outputs.impulseResponseFile.has_value())
        requireWavName (outputs[1]);

    for (const auto& output : outputs)
        requireWritable (output.file);
}

/** Writes the averaged recordings under new names, beside the folder chosen for them or else
    in the system's temporary folder, when their own files could not be written: a measurement
    is not to be lost to a full disc. Returns the paths written, or nothing. */
juce::StringArray keepUnsavedRecordings (const MeasurementResult& result, const juce::File& recordingFile, double sampleRate)
{
    const juce::Array<juce::File> folders { recordingFile.getParentDirectory().getParentDirectory(),
                                            juce::File::getSpecialLocation (juce::File::tempDirectory) };
    juce::StringArray kept;

    for (const auto& channel : result.channels)
    {
        const auto name = recordingFile.getFileNameWithoutExtension() + "-unsaved-in" + juce::String (channel.inputChannel + 1) + "-"
                        + juce::String::toHexString (juce::Random::getSystemRandom().nextInt()) + ".wav";

        for (const auto& folder : folders)
        {
            const auto file = folder.getChildFile (name);

            if (monoWavWriter (channel.averagedRecording, sampleRate, BitDepth::Float32) (file).wasOk())
            {
                kept.add (file.getFullPathName());
                break;
            }

            file.deleteFile();
        }
    }

    return kept;
}

void runMeasure (const ParsedArguments& arguments, const Console& console)
{
    const auto measureRequest = measureRequestFrom (arguments);
    const auto& request = measureRequest.outputs;
    const auto source = sweepSourceFrom (arguments);
    checkMeasurementOutputs (request, arguments);
    const auto result = measure (measureRequest.device, source.reference, measureRequest.settings, console);

    if (! result.succeeded())
        throw RunError (result.error);

    const auto recording = recordingOf (result, source.reference.sampleRate);
    std::vector<ChannelAnalysis> channels;

    for (const auto& channel : result.channels)
        channels.push_back ({ channel.inputChannel + 1, channel.analysis, {}, {} });

    if (request.roomBands.has_value())
    {
        ProgressBar progress ("Room acoustics", console.wantsProgress());
        const auto strength = requestedStrengthReference (request, source);
        analyseRooms (channels, *request.roomBands, strength ? &*strength : nullptr, "input", progress);
    }

    StagedFiles staged;
    MeasurementFiles files;

    try
    {
        for (const auto& channel : result.channels)
            staged.stage (recordingFileOf (request.recordingFile, channel.inputChannel + 1, result.channels.size()),
                          monoWavWriter (channel.averagedRecording, recording.sampleRate, BitDepth::Float32));

        // Gated here, so that a gate that does not fit the response still leaves the recording kept.
        if (request.gate.has_value())
            gateChannels (channels, *request.gate, request.analysis.smoothingFraction, "input");

        files = stageMeasurementFiles (staged, request.outputs, channels, request.recordingFile);

        if (request.reportFile.has_value())
            staged.stage (*request.reportFile, jsonWriter (reportJson ({ request, source, recording, channels, files })));

        staged.commit();
    }
    catch (const RunError& error)
    {
        const auto kept = keepUnsavedRecordings (result, request.recordingFile, recording.sampleRate);
        throw RunError (juce::String::fromUTF8 (error.what())
                        + (kept.isEmpty() ? "; the recording could not be kept anywhere either"
                                          : "; the recording is kept as " + kept.joinIntoString (", ")));
    }

    const DeconvolveOutcome outcome { request, source, recording, channels, files };

    for (const auto& warning : result.warnings)
        console.warn (warning);

    for (const auto& channel : channels)
    {
        for (const auto& warning : channel.analysis.warnings)
            console.warn ("input " + juce::String (channel.channelNumber) + ": " + warning);

        if (channel.room.has_value())
            for (const auto& warning : channel.room->warnings)
                console.warn ("input " + juce::String (channel.channelNumber) + ": room acoustics: " + warning);
    }

    if (console.wantsJson())
    {
        auto summary = summaryJson (outcome);
        summary.getDynamicObject()->setProperty ("takes", result.takes);
        summary.getDynamicObject()->setProperty ("timeReference", toString (result.timeReference));
        summary.getDynamicObject()->setProperty ("timeZeroShiftSamples", result.timeZeroShiftSamples);
        console.printJson (summary);
    }
    else
    {
        printResult (console, request, source, result, channels, staged.targets());
    }
}
} // namespace

MeasureRequest measureRequestFrom (const ParsedArguments& arguments)
{
    MeasureRequest request;
    request.outputs = deconvolveRequestFrom (arguments, LoopbackChannelOf::device);
    request.settings = measurementSettingsFrom (arguments, request.outputs.analysis);
    request.device = deviceChoiceFrom (arguments);
    return request;
}

Command measureCommand()
{
    return { "measure",
             "the measurement",
             "Play the sweep, record the answer and turn it into an impulse response",
             "RECORDING",
             { "Plays the sweep on one full-duplex audio device and records the chosen inputs from the same "
               "callbacks, sample-aligned, then analyses each input as deconvolve does. The device must run at "
               "the sweep's sample rate: nothing is resampled. With --takes N the sweep is played N times back "
               "to back, its tail the gap, and the takes are averaged before the deconvolution.",
               "Every take must be clean: a dropout (xrun), a stopped device, a clipped input (with how far to "
               "turn it down) or a silent one ends the measurement with exit status 1 and writes nothing. A "
               "peak-to-noise ratio below 20 dB is a warning.",
               "The averaged recording, time zero in place, is written to RECORDING as 32-bit float WAV "
               "(RECORDING_in2.wav, ... for several inputs), so that deconvolve and analyse can take it up again.",
               "Every output is checked before the sweep is played: a missing folder, a read-only file system or "
               "an output that names another ends the command at once. Should writing still fail at the end, "
               "the recording is kept under a new name (RECORDING-unsaved-in1-XXXX.wav) beside the folder chosen "
               "for it or in the system's temporary folder, and the message says where." },
             measureSections(),
             { "arvenstrom-cli measure rec.wav --device-type JACK --output-device system --input-device system --takes 4 -o ir.wav",
               "Measure through JACK's system ports with four takes; write the averaged recording and the impulse response.",
               "arvenstrom-cli measure rec.wav --settings room.json --loopback-channel 2 --plot ir",
               "Play the saved sweep, take time zero from output 2 wired to input 2, and draw the plots." },
             runMeasure };
}
