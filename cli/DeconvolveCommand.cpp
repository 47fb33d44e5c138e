#include "cli/Command.h"

#include "cli/DeconvolveReport.h"
#include "cli/DeconvolveRequest.h"
#include "cli/GatedFigures.h"
#include "cli/OrderedJobs.h"
#include "cli/Progress.h"
#include "cli/RoomFigures.h"
#include "cli/SweepOptions.h"

#include <future>
#include <limits>

namespace
{
constexpr const char* deconvolutionWork = "the deconvolution";

std::vector<OptionSection> deconvolveSections()
{
    auto sweep = sweepCommandOptions();
    sweep.push_back (settingsCommandOption());

    for (const auto& option : sweepFileCommandOptions())
        sweep.push_back (option);

    auto sections = deconvolveOptionSections();
    sections.front().options.insert (sections.front().options.begin() + 2,
                                     { "loopback-channel", {}, "N",
                                       "Channel N of the recording holds the output wired straight back to an input: "
                                       "its response puts time zero in place, and its clock drift is taken for all",
                                       {} });
    sections.back().options.push_back ({ "average", {}, "power|vector",
                                         "With more than one recording, also write the average of the responses of those that "
                                         "succeeded, every analysed channel one response, as average_ir.wav, average_report.json "
                                         "and average_etc.png, ...: power is the minimum-phase response of their RMS magnitude "
                                         "(for responses whose timing differs, such as seats of a hall), vector the mean of the "
                                         "responses with their peaks aligned, in which what differs in phase cancels",
                                         {} });
    sections.insert (sections.begin(), { "Sweep (as played; default: the window's default sweep)", sweep });
    return sections;
}

/** "channel 2: " before a channel's messages, when there is more than one. */
juce::String channelText (int channelNumber, size_t count)
{
    return count > 1 ? "channel " + juce::String (channelNumber) + ": " : juce::String();
}

/** The channel asked for, or every one; never the loopback channel, which gives time zero. */
bool isAnalysed (int channelNumber, const DeconvolveRequest& request)
{
    return (request.channel == allChannels || request.channel == channelNumber) && request.analysis.loopbackChannel != channelNumber;
}

std::vector<ChannelAnalysis> analyseChannels (Recording& recording,
                                              const SweepReference& reference,
                                              const DeconvolveRequest& request,
                                              ProgressBar& progress)
{
    const auto& options = request.analysis;
    std::vector<ChannelAnalysis> results;
    const auto count = (int) recording.channels.size();

    for (int i = 0; i < count; ++i)
    {
        const auto channelNumber = recording.channelNumbers[(size_t) i];

        if (! isAnalysed (channelNumber, request))
            continue;

        // The channel's samples are given up to the deconvolution, which keeps them from lying in
        // memory twice; the file has them again, should a clock drift ask for them.
        const auto readAgain = [&request, channelNumber] { return std::move (readRecordingOrFail (request.recordingFile, channelNumber, "a recording").channels.front()); };
        auto analysed = analyseReleasingChannel (recording, i, reference, options, readAgain, [&progress, i, count] (double fraction)
        {
            progress.setProgress ((i + fraction) / count);
        });

        if (! analysed.analysis.has_value())
            throw RunError (channelText (channelNumber, (size_t) count) + analysed.error);

        results.push_back ({ channelNumber, std::move (*analysed.analysis), {}, {} });
    }

    return results;
}

//==============================================================================
/** What the deconvolution of one recording leaves for the console. */
struct RecordingReport
{
    juce::StringArray warnings;
    juce::StringArray figureLines; // for people
    juce::var summary;             // for --json
    juce::String error;            // in a batch, why the recording failed; empty when it did not
    std::vector<ResponseToAverage> responses; // for an average: the impulse response of each channel
    FrequencyBand validBand;                   // where every channel's figures hold
};

juce::String channelPrefix (const DeconvolveOutcome& outcome, const ChannelAnalysis& channel)
{
    return channelText (channel.channelNumber, outcome.channels.size());
}

juce::StringArray warningsOf (const DeconvolveOutcome& outcome)
{
    juce::StringArray warnings;

    for (const auto& channel : outcome.channels)
    {
        for (const auto& warning : channel.analysis.warnings)
            warnings.add (channelPrefix (outcome, channel) + warning);

        if (channel.room.has_value())
            for (const auto& warning : channel.room->warnings)
                warnings.add (channelPrefix (outcome, channel) + "room acoustics: " + warning);
    }

    return warnings;
}

juce::StringArray figureLinesOf (const DeconvolveOutcome& outcome, const juce::Array<juce::File>& written)
{
    juce::StringArray lines;
    lines.add ("Recording: " + outcome.request.recordingFile.getFullPathName() + " (" + juce::String (outcome.recording.sampleRate, 0)
               + " Hz, " + juce::String (outcome.recording.numChannelsInFile) + " channel"
               + (outcome.recording.numChannelsInFile == 1 ? ")" : "s)"));

    for (const auto& line : calibrationLines (outcome.request))
        lines.add (line);

    for (const auto& channel : outcome.channels)
    {
        const auto& figures = channel.analysis.figures;
        lines.add ("Channel " + juce::String (channel.channelNumber) + ":");
        lines.add ("  Latency:        " + fixedText (figures.latencyMs, 3) + " ms (" + fixedText (figures.latencySamples, 1) + " samples)");
        lines.add ("  Peak-to-noise:  " + fixedText (figures.peakToNoiseDb, 1) + " dB");
        lines.add ("  Recording peak: " + fixedText (figures.recordingPeakDbfs, 1) + " dBFS");
        lines.add ("  Clock drift:    " + clockDriftText (figures));

        for (const auto& line : soundLevelLines (outcome.request, outcome.source, channel))
            lines.add (line);

        for (const auto& note : channel.analysis.notes)
            lines.add ("  Note: " + note);

        if (channel.gated.has_value())
            for (const auto& line : gatedResponseLines (*channel.gated))
                lines.add ("  " + line);

        if (channel.room.has_value())
            for (const auto& line : roomTableLines (*channel.room))
                lines.add ("  " + line);
    }

    if (outcome.request.outputs.impulseResponseFile.has_value() && outcome.request.outputs.format != BitDepth::Float32)
        lines.add ("Gain of the PCM responses: " + fixedText (outcome.files.gainDb, 2) + " dB (loudest peak at -1 dBFS)");

    for (const auto& file : written)
        lines.add ("Wrote " + file.getFullPathName());

    return lines;
}

void showReport (const Console& console, const RecordingReport& report)
{
    for (const auto& warning : report.warnings)
        console.warn (warning);

    if (console.wantsJson())
        console.printJson (report.summary);
    else
        for (const auto& line : report.figureLines)
            console.print (line);
}

/** The staged files of the outcome: the responses, the plots and the report. */
void stageOutputs (StagedFiles& staged, const DeconvolveRequest& request, const SweepSource& source,
                   const Recording& recording, const std::vector<ChannelAnalysis>& channels, MeasurementFiles& files)
{
    files = stageMeasurementFiles (staged, request.outputs, channels, request.recordingFile);

    if (request.reportFile.has_value())
        staged.stage (*request.reportFile,
                      jsonWriter (reportJson ({ request, source, recording, channels, files })));
}

int channelsToRead (const DeconvolveRequest& request)
{
    // The loopback channel comes along with the one analysed.
    return request.analysis.loopbackChannel ? allChannels : request.channel;
}

/** Deconvolves the recording, writes what the request asks for and tells what there is to
    print. Throws RunError. */
RecordingReport deconvolveRecording (const DeconvolveRequest& request, const SweepSource& source, Recording recording, ProgressBar& progress,
                                     bool keepResponses = false)
{
    if (request.analysis.loopbackChannel > recording.numChannelsInFile)
        throw RunError ("the recording has no channel " + juce::String (*request.analysis.loopbackChannel)
                        + " to take as the loopback channel (it has " + juce::String (recording.numChannelsInFile) + ")");

    progress.setLabel ("Deconvolving");
    auto channels = analyseChannels (recording, source.reference, request, progress);

    if (channels.empty())
        throw RunError (request.channel == request.analysis.loopbackChannel
                            ? "channel " + juce::String (request.channel) + " is the loopback channel, which gives time zero: choose another one to analyse"
                            : "the recording has no channel " + juce::String (request.channel) + " (it has " + juce::String (recording.numChannelsInFile) + ")");

    if (request.gate.has_value())
        gateChannels (channels, *request.gate, request.analysis.smoothingFraction, "channel");

    if (request.roomBands.has_value())
    {
        progress.setLabel ("Room acoustics");
        const auto strength = requestedStrengthReference (request, source);
        analyseRooms (channels, *request.roomBands, strength ? &*strength : nullptr, "channel", progress);
    }

    progress.setLabel ("Writing");
    StagedFiles staged;
    MeasurementFiles files;
    stageOutputs (staged, request, source, recording, channels, files);
    staged.commit();

    const DeconvolveOutcome outcome { request, source, recording, channels, files };
    RecordingReport report { warningsOf (outcome), figureLinesOf (outcome, staged.targets()), summaryJson (outcome), {}, {}, source.reference.band };

    if (keepResponses)
        for (auto& channel : channels)
        {
            report.validBand = commonBand (report.validBand, channel.analysis.validBand);
            report.responses.push_back ({ std::move (channel.analysis.impulseResponse), channel.analysis.timeZeroIndex });
        }

    return report;
}

//==============================================================================
void checkDeconvolveOutputs (const DeconvolveRequest& request, const ParsedArguments& arguments)
{
    auto inputs = sweepInputFiles (arguments);
    inputs.push_back ({ "the recording", request.recordingFile });

    for (const auto& calibration : calibrationFilesOf (request))
        inputs.push_back (calibration);

    refuseClashingFiles (inputs, outputFilesOf (request));

    if (request.outputs.impulseResponseFile.has_value())
        requireWavName ({ "option '--output'", *request.outputs.impulseResponseFile });
}

/** The recording, read while the sweep is being made: a bad sweep is still reported before a
    bad recording, as when the one was made before the other was read. */
Recording readWhileMaking (std::future<SweepSource>& sweep, const DeconvolveRequest& request)
{
    try
    {
        return readRecordingOrFail (request.recordingFile, channelsToRead (request), "a recording", true);
    }
    catch (...)
    {
        sweep.get();
        throw;
    }
}

void runSingleDeconvolve (const ParsedArguments& arguments, const Console& console)
{
    const auto request = deconvolveRequestFrom (arguments);
    checkDeconvolveOutputs (request, arguments);
    // Made on a core of its own while the recording is read.
    auto sweepBeingMade = std::async (std::launch::async, [&arguments] { return sweepSourceFrom (arguments); });
    RecordingReport report;

    {
        ProgressBar progress ("Reading", console.wantsProgress());
        auto recording = readWhileMaking (sweepBeingMade, request);
        report = deconvolveRecording (request, sweepBeingMade.get(), std::move (recording), progress);
    }

    showReport (console, report);
}

//==============================================================================
/** Refuses, before any work, outputs that would replace an input or each other, and makes the
    folder of the outputs. */
void prepareBatchOutputs (const DeconvolveBatch& batch, const ParsedArguments& arguments)
{
    auto inputs = sweepInputFiles (arguments);
    std::vector<NamedFile> outputs;

    const auto addOutputs = [&outputs] (const DeconvolveRequest& request, const juce::String& of)
    {
        for (const auto& output : outputFilesOf (request))
            outputs.push_back ({ "the output " + output.file.getFileName() + " of " + of, output.file });
    };

    for (const auto& request : batch.recordings)
    {
        const auto name = request.recordingFile.getFileName();
        inputs.push_back ({ "the recording " + name, request.recordingFile });
        addOutputs (request, name);
    }

    if (batch.average.has_value())
        addOutputs (batch.averageRequest, "the average");

    for (const auto& calibration : calibrationFilesOf (batch.recordings.front()))
        inputs.push_back (calibration);

    refuseClashingFiles (inputs, outputs);

    if (! batch.folder.has_value())
        return;

    if (batch.folder->existsAsFile())
        throw UsageError ("option '--output': " + batch.folder->getFullPathName()
                          + " is a file: with more than one recording, give the folder that their outputs go into");

    if (const auto made = batch.folder->createDirectory(); made.failed())
        throw RunError (batch.folder->getFullPathName() + ": " + made.getErrorMessage());
}

RecordingReport failedReport (const juce::String& error)
{
    RecordingReport report;
    report.error = error;
    return report;
}

/** The recording's report, with the reason in it, naming the recording, when it failed. */
RecordingReport deconvolveInBatch (const DeconvolveRequest& request, const SweepSource& source, bool keepResponses)
{
    const auto name = request.recordingFile.getFileName() + ": ";
    // Each of the jobs running at once would draw its own bar over the others'.
    ProgressBar noProgress ({}, false);

    try
    {
        Recording recording;

        try
        {
            recording = readRecordingOrFail (request.recordingFile, channelsToRead (request), "a recording", true);
        }
        catch (const RunError& error)
        {
            return failedReport (juce::String::fromUTF8 (error.what())); // which names the file already
        }

        return deconvolveRecording (request, source, std::move (recording), noProgress, keepResponses);
    }
    catch (const std::bad_alloc&)
    {
        return failedReport (name + "not enough memory for " + deconvolutionWork);
    }
    catch (const std::exception& error)
    {
        return failedReport (name + juce::String::fromUTF8 (error.what()));
    }
}

/** The average of the responses of the recordings that succeeded, gathered as they come. */
struct BatchAverage
{
    explicit BatchAverage (ResponseAveraging averaging) : responses (averaging) {}

    RunningResponseAverage responses;
    FrequencyBand validBand { 0.0, std::numeric_limits<double>::max() };
    juce::StringArray recordings;
};

/** Writes and prints the average of the responses. Throws RunError. */
void averageAll (const DeconvolveBatch& batch, const BatchAverage& averaged, const SweepSource& source, const Console& console)
{
    const auto& request = batch.averageRequest;
    const auto result = averaged.responses.result();

    if (! result.response.has_value())
        throw RunError (result.error);

    std::vector<ChannelAnalysis> channels (1);
    channels.front().analysis = analysisOfAverage (*result.response, source.reference.sampleRate, averaged.validBand,
                                                   request.analysis.smoothingFraction);

    if (request.roomBands.has_value())
    {
        ProgressBar noProgress ({}, false);
        const auto strength = requestedStrengthReference (request, source);
        analyseRooms (channels, *request.roomBands, strength ? &*strength : nullptr, "channel", noProgress);

        for (const auto& warning : channels.front().room->warnings)
            console.warn ("the average: room acoustics: " + warning);
    }

    StagedFiles staged;
    const auto files = stageMeasurementFiles (staged, request.outputs, channels, request.outputs.impulseResponseFile.value_or (juce::File()));
    const AverageOutcome outcome { *batch.average, averaged.recordings, averaged.responses.numResponses(), source, channels.front(), files };

    if (request.reportFile.has_value())
        staged.stage (*request.reportFile, jsonWriter (averageReportJson (outcome)));

    staged.commit();

    if (console.wantsJson())
    {
        console.printJson (averageSummaryJson (outcome));
        return;
    }

    console.print ({});
    console.print ("Average (" + toString (*batch.average) + ") of " + juce::String (averaged.responses.numResponses()) + " responses of "
                   + juce::String (averaged.recordings.size()) + " recordings:");

    if (channels.front().room.has_value())
        for (const auto& line : roomTableLines (*channels.front().room))
            console.print ("  " + line);

    for (const auto& file : staged.targets())
        console.print ("Wrote " + file.getFullPathName());
}

void runBatchDeconvolve (const DeconvolveBatch& batch, const ParsedArguments& arguments, const Console& console)
{
    prepareBatchOutputs (batch, arguments);
    const auto source = sweepSourceFrom (arguments);
    std::optional<BatchAverage> averaged;

    if (batch.average.has_value())
        averaged.emplace (*batch.average);

    const auto keepResponses = averaged.has_value();
    int failures = 0;

    runJobsInOrder (batch.recordings.size(),
                    [&] (size_t i) { return deconvolveInBatch (batch.recordings[i], source, keepResponses); },
                    [&] (size_t i, RecordingReport& report)
                    {
                        if (report.error.isNotEmpty())
                        {
                            ++failures;
                            console.error (report.error);
                            return;
                        }

                        if (i > 0)
                            console.print ({});

                        showReport (console, report);

                        if (! averaged.has_value())
                            return;

                        // Added now, each response leaves memory with its report.
                        for (const auto& response : report.responses)
                            averaged->responses.add (response);

                        averaged->validBand = commonBand (averaged->validBand, report.validBand);
                        averaged->recordings.add (batch.recordings[i].recordingFile.getFullPathName());
                    });

    juce::String averageError;

    if (averaged.has_value() && ! averaged->recordings.isEmpty())
    {
        try
        {
            averageAll (batch, *averaged, source, console);
        }
        catch (const RunError& error)
        {
            averageError = "the average: " + juce::String::fromUTF8 (error.what());
        }
    }

    if (failures > 0)
    {
        if (averageError.isNotEmpty())
            console.error (averageError);

        throw RunError (juce::String (failures) + " of " + juce::String (batch.recordings.size()) + " recordings failed");
    }

    if (averageError.isNotEmpty())
        throw RunError (averageError);
}

void runDeconvolve (const ParsedArguments& arguments, const Console& console)
{
    if (const auto batch = deconvolveBatchFrom (arguments))
        runBatchDeconvolve (*batch, arguments, console);
    else
        runSingleDeconvolve (arguments, console);
}
} // namespace

Command deconvolveCommand()
{
    return { "deconvolve",
             deconvolutionWork,
             "Turn a recording of the sweep into an impulse response",
             "RECORDING...",
             { "Deconvolves RECORDING (WAV, AIFF or FLAC) with the sweep that was played into it, and measures "
               "the result: the latency (the impulse response's peak against time zero, the first sample of the "
               "sweep), the peak-to-noise ratio, the recording's peak level, the frequency response and, for "
               "exponential sweeps, the harmonic distortion. The key figures are printed; warnings (a clipped "
               "recording, one that stops before the response has died away) go to standard error and do not "
               "change the exit status.",
               "The sweep is given like generate's: by the same options, with the same defaults, or by the "
               "settings file of 'generate --save-settings'; it is then regenerated in memory, bit for bit as "
               "generate writes it. Alternatively --sweep and --inverse give the exported pair; the harmonic "
               "distortion then needs --start, --end and --time (and --type for a linear sweep) and is skipped "
               "with a note without them. The recording must have the sweep's sample rate.",
               "With --channel all and a recording of more than one channel, every output file name carries the "
               "channel before its extension or suffix: IR_ch1.wav, IR_ch2.wav, IR_ch2_h3.wav, PREFIX_ch2_etc.png, "
               "RESPONSE_ch2.frd; "
               "the report holds every channel. All files are first written under temporary names beside their "
               "targets and moved into place (replacing files of the same name) only when every one of them is "
               "complete: a failure leaves no output file behind. An output that names an input, or another "
               "output, is refused before any work.",
               "Given more than one recording, deconvolve makes the sweep once and deconvolves the recordings "
               "side by side, one on each core. --output then names a folder (made when missing), and each "
               "recording's outputs go into it named after the recording: rec1.wav gives rec1_ir.wav (with "
               "--harmonic-files rec1_ir_h2.wav, ...), rec1_report.json and the plots rec1_etc.png, "
               "rec1_magnitude.png, ...; the options --report and --plot, which name one recording's files, "
               "are refused. "
               "Two recordings of one name (a/rec.wav and b/rec.wav) are refused before any work, as is an "
               "output that names an input. The figures are printed recording by recording in the order "
               "given, each under its name (with --json, one object each, then the average's). A recording "
               "that fails is named in its error, and the others go on; the exit status is then 1." },
             deconvolveSections(),
             { "arvenstrom-cli deconvolve rec.wav --settings room.json -o ir.wav",
               "Deconvolve rec.wav with the sweep saved in room.json and write ir.wav as 32-bit float.",
               "arvenstrom-cli deconvolve rec.wav --sweep room_sweep.wav --inverse room_inverse.wav --start 20 --end 20000 --time 5 --report ir.json --plot ir",
               "Use the exported pair with its law, and write the report and ir_etc.png, ir_magnitude.png and ir_distortion.png.",
               "arvenstrom-cli deconvolve rec.wav --channel all -o ir.wav --format pcm24 --harmonic-files",
               "Write ir_ch1.wav, ir_ch2.wav, ... and their harmonic responses as 24-bit PCM, scaled to peak at -1 dBFS.",
               "arvenstrom-cli deconvolve rec.wav --settings room.json --gate 0.5ms,4ms --export-response speaker.frd --csv data/ --plot speaker",
               "Gate out what arrives more than 4 ms after the peak, write the gated response as speaker.frd, the curves as "
               "data/rec_etc.csv and data/rec_decay.csv, and the plots with speaker_gated.png, speaker_waterfall.png and "
               "speaker_spectrogram.png.",
               "arvenstrom-cli deconvolve seat*.wav --settings room.json -o responses",
               "Deconvolve every seat recording and write responses/seat1_ir.wav, responses/seat1_report.json, "
               "responses/seat1_etc.png, ... for each." },
             runDeconvolve };
}
