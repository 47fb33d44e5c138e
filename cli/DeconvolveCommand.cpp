#include "cli/Command.h"

#include "cli/DeconvolveReport.h"
#include "cli/DeconvolveRequest.h"
#include "cli/GatedFigures.h"
#include "cli/Progress.h"
#include "cli/RoomFigures.h"
#include "cli/SweepOptions.h"

#include <future>

namespace
{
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
juce::String channelPrefix (const DeconvolveOutcome& outcome, const ChannelAnalysis& channel)
{
    return channelText (channel.channelNumber, outcome.channels.size());
}

void printWarnings (const Console& console, const DeconvolveOutcome& outcome)
{
    for (const auto& channel : outcome.channels)
    {
        for (const auto& warning : channel.analysis.warnings)
            console.warn (channelPrefix (outcome, channel) + warning);

        if (channel.room.has_value())
            for (const auto& warning : channel.room->warnings)
                console.warn (channelPrefix (outcome, channel) + "room acoustics: " + warning);
    }
}

void printFigures (const Console& console, const DeconvolveOutcome& outcome, const juce::Array<juce::File>& written)
{
    console.print ("Recording: " + outcome.request.recordingFile.getFullPathName() + " (" + juce::String (outcome.recording.sampleRate, 0)
                   + " Hz, " + juce::String (outcome.recording.numChannelsInFile) + " channel"
                   + (outcome.recording.numChannelsInFile == 1 ? ")" : "s)"));

    for (const auto& line : calibrationLines (outcome.request))
        console.print (line);

    for (const auto& channel : outcome.channels)
    {
        const auto& figures = channel.analysis.figures;
        console.print ("Channel " + juce::String (channel.channelNumber) + ":");
        console.print ("  Latency:        " + fixedText (figures.latencyMs, 3) + " ms (" + fixedText (figures.latencySamples, 1) + " samples)");
        console.print ("  Peak-to-noise:  " + fixedText (figures.peakToNoiseDb, 1) + " dB");
        console.print ("  Recording peak: " + fixedText (figures.recordingPeakDbfs, 1) + " dBFS");
        console.print ("  Clock drift:    " + clockDriftText (figures));

        for (const auto& line : soundLevelLines (outcome.request, outcome.source, channel))
            console.print (line);

        for (const auto& note : channel.analysis.notes)
            console.print ("  Note: " + note);

        if (channel.gated.has_value())
            for (const auto& line : gatedResponseLines (*channel.gated))
                console.print ("  " + line);

        if (channel.room.has_value())
            for (const auto& line : roomTableLines (*channel.room))
                console.print ("  " + line);
    }

    if (outcome.request.outputs.impulseResponseFile.has_value() && outcome.request.outputs.format != BitDepth::Float32)
        console.print ("Gain of the PCM responses: " + fixedText (outcome.files.gainDb, 2) + " dB (loudest peak at -1 dBFS)");

    for (const auto& file : written)
        console.print ("Wrote " + file.getFullPathName());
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
        // The loopback channel comes along with the one analysed.
        return readRecordingOrFail (request.recordingFile, request.analysis.loopbackChannel ? allChannels : request.channel, "a recording");
    }
    catch (...)
    {
        sweep.get();
        throw;
    }
}

void runDeconvolve (const ParsedArguments& arguments, const Console& console)
{
    const auto request = deconvolveRequestFrom (arguments);
    checkDeconvolveOutputs (request, arguments);
    // Made on a core of its own while the recording is read.
    auto sweepBeingMade = std::async (std::launch::async, [&arguments] { return sweepSourceFrom (arguments); });

    SweepSource source;
    Recording recording;
    std::vector<ChannelAnalysis> channels;
    StagedFiles staged;
    MeasurementFiles files;

    {
        ProgressBar progress ("Reading", console.wantsProgress());
        recording = readWhileMaking (sweepBeingMade, request);
        source = sweepBeingMade.get();

        if (request.analysis.loopbackChannel > recording.numChannelsInFile)
            throw RunError ("the recording has no channel " + juce::String (*request.analysis.loopbackChannel)
                            + " to take as the loopback channel (it has " + juce::String (recording.numChannelsInFile) + ")");

        progress.setLabel ("Deconvolving");
        channels = analyseChannels (recording, source.reference, request, progress);

        if (channels.empty())
            throw RunError (request.channel == request.analysis.loopbackChannel
                                ? "channel " + juce::String (request.channel) + " is the loopback channel, which gives time zero: choose another one to analyse"
                                : "the recording has no channel " + juce::String (request.channel) + " (it has " + juce::String (recording.numChannelsInFile) + ")");

        if (request.gate.has_value())
            gateChannels (channels, *request.gate, request.analysis.smoothingFraction, "channel");

        if (request.roomBands.has_value())
        {
            progress.setLabel ("Room acoustics");
            analyseRooms (channels, *request.roomBands, "channel", progress);
        }

        progress.setLabel ("Writing");
        stageOutputs (staged, request, source, recording, channels, files);
        staged.commit();
    }

    const DeconvolveOutcome outcome { request, source, recording, channels, files };
    printWarnings (console, outcome);

    if (console.wantsJson())
        console.printJson (summaryJson (outcome));
    else
        printFigures (console, outcome, staged.targets());
}
} // namespace

Command deconvolveCommand()
{
    return { "deconvolve",
             "the deconvolution",
             "Turn a recording of the sweep into an impulse response",
             "RECORDING",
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
               "output, is refused before any work." },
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
               "speaker_spectrogram.png." },
             runDeconvolve };
}
