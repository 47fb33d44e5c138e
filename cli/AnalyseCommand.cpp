#include "cli/Command.h"

#include "analysis/Report.h"
#include "cli/MeasurementFiles.h"
#include "cli/OutputChecks.h"
#include "cli/Progress.h"
#include "cli/Requests.h"
#include "cli/RoomFigures.h"

#include <limits>

namespace
{
std::vector<OptionSection> analyseSections()
{
    return { { "Analysis",
               { { "channel", "c", "N", "Channel of the file to analyse, counted from 1", "1" },
                 bandsCommandOption(),
                 strengthCommandOptions()[0],
                 strengthCommandOptions()[1],
                 strengthCommandOptions()[2] } },
             { "Output",
               { { "report", "r", "FILE", "Write every figure, with the reason for each missing one, as JSON to FILE", {} },
                 { "csv", {}, "FILE", "Write the table as CSV to FILE: one row per band and one broadband, an empty cell for "
                                      "a missing figure", {} },
                 { "plot", "p", "PREFIX",
                   "Draw PREFIX_decay.png (the energy decay curve of every band) and PREFIX_reverberation.png (T20, T30 "
                   "and EDT against frequency, gaps where a figure is missing), 1200 x 700 pixels each; a folder "
                   "(one that exists, or ending in /) holds them named after the impulse response",
                   {} } } } };
}

RoomAcoustics analyseImpulseResponse (const RoomAnalysisRequest& request, const Recording& recording, ProgressBar& progress)
{
    const auto& samples = recording.channels.front();
    const std::vector<float> impulseResponse (samples.begin(), samples.end());

    auto analysed = analyseRoom (impulseResponse, recording.sampleRate, request.bands, [&progress] (double fraction)
    {
        progress.setProgress (fraction);
    });

    if (! analysed.acoustics.has_value())
        throw RunError (request.impulseResponseFile.getFullPathName() + ": " + analysed.error);

    if (request.strength.has_value())
        measureStrength (*analysed.acoustics, strengthReferenceFor (*request.strength, request.bands, recording.sampleRate, 0.0));

    return std::move (*analysed.acoustics);
}

juce::var roomReportJson (const RoomAnalysisRequest& request, const Recording& recording, const RoomAcoustics& acoustics)
{
    auto report = std::make_unique<juce::DynamicObject>();
    report->setProperty ("program", versionText());
    report->setProperty ("impulseResponse", toJson (request.impulseResponseFile, recording));
    report->setProperty ("channel", request.channel);
    report->setProperty ("strengthReference", request.strength.has_value() ? strengthReferenceJson (*request.strength) : juce::var());
    report->setProperty ("room", toJson (acoustics));
    return report.release();
}

juce::var pathOrNull (const std::optional<juce::File>& file)
{
    return file.has_value() ? juce::var (file->getFullPathName()) : juce::var();
}

/** What --json prints: every figure, and the files written. */
juce::var roomSummaryJson (const RoomAnalysisRequest& request, const RoomAcoustics& acoustics, const juce::Array<juce::File>& plots)
{
    juce::Array<juce::var> plotPaths;
    for (const auto& plot : plots)
        plotPaths.add (plot.getFullPathName());

    auto summary = std::make_unique<juce::DynamicObject>();
    summary->setProperty ("impulseResponse", request.impulseResponseFile.getFullPathName());
    summary->setProperty ("channel", request.channel);
    summary->setProperty ("room", toJson (acoustics));
    summary->setProperty ("report", pathOrNull (request.reportFile));
    summary->setProperty ("csv", pathOrNull (request.csvFile));
    summary->setProperty ("plots", plotPaths);
    return summary.release();
}

void refuseClashingOutputs (const RoomAnalysisRequest& request)
{
    std::vector<NamedFile> outputs;

    if (request.reportFile.has_value())
        outputs.push_back ({ "option '--report'", *request.reportFile });

    if (request.csvFile.has_value())
        outputs.push_back ({ "option '--csv'", *request.csvFile });

    if (request.plotPrefix.isNotEmpty())
        for (const auto& kind : roomPlotKinds())
            outputs.push_back ({ "option '--plot'", plotFile (request.plotPrefix, {}, kind) });

    std::vector<NamedFile> inputs { { "the impulse response", request.impulseResponseFile } };

    if (request.strength.has_value() && request.strength->file.has_value())
        inputs.push_back ({ "option '--strength-reference'", *request.strength->file });

    refuseClashingFiles (inputs, outputs);
}

void runAnalyse (const ParsedArguments& arguments, const Console& console)
{
    const auto request = roomAnalysisRequestFrom (arguments);
    refuseClashingOutputs (request);

    Recording recording;
    RoomAcoustics acoustics;
    StagedFiles staged;
    juce::Array<juce::File> plots;

    {
        ProgressBar progress ("Reading", console.wantsProgress());
        recording = readRecordingOrFail (request.impulseResponseFile, request.channel, "an impulse response");

        progress.setLabel ("Analysing");
        acoustics = analyseImpulseResponse (request, recording, progress);

        progress.setLabel ("Writing");

        if (request.reportFile.has_value())
            staged.stage (*request.reportFile, jsonWriter (roomReportJson (request, recording, acoustics)));

        if (request.csvFile.has_value())
            staged.stage (*request.csvFile, textWriter (roomCsvText (acoustics)));

        if (request.plotPrefix.isNotEmpty())
            stageRoomPlots (staged, request.plotPrefix, {}, acoustics, plots);

        staged.commit();
    }

    for (const auto& warning : acoustics.warnings)
        console.warn (warning);

    if (console.wantsJson())
    {
        console.printJson (roomSummaryJson (request, acoustics, plots));
        return;
    }

    console.print ("Impulse response: " + request.impulseResponseFile.getFullPathName() + " (" + juce::String (recording.sampleRate, 0)
                   + " Hz, channel " + juce::String (request.channel) + " of " + juce::String (recording.numChannelsInFile) + ")");

    if (request.strength.has_value())
        console.print (strengthReferenceLine (*request.strength, "dB"));

    for (const auto& line : roomTableLines (acoustics))
        console.print (line);

    for (const auto& file : staged.targets())
        console.print ("Wrote " + file.getFullPathName());
}
} // namespace

RoomAnalysisRequest roomAnalysisRequestFrom (const ParsedArguments& arguments)
{
    RoomAnalysisRequest request;
    request.impulseResponseFile = fileOperand (arguments, "impulse response");

    if (arguments.has ("channel"))
        request.channel = channelOption (arguments, "channel", request.impulseResponseFile, "impulse response");

    request.bands = bandSetFrom (arguments);
    request.strength = strengthReferenceFrom (arguments, request.bands);
    request.reportFile = fileOption (arguments, "report");
    request.csvFile = fileOption (arguments, "csv");
    request.plotPrefix = filePrefixFrom (arguments, "plot", request.impulseResponseFile);
    return request;
}

Command analyseCommand()
{
    return { "analyse",
             "the room analysis",
             "Measure the room acoustics of an impulse response",
             "IMPULSE_RESPONSE",
             { "Measures the room acoustics of IMPULSE_RESPONSE (WAV, AIFF or FLAC; a response that deconvolve wrote, "
               "or any other) per octave or one-third-octave band and broadband: the early decay time EDT, the "
               "reverberation times T20 and T30 (ISO 3382-1, from the backward-integrated decay curve, truncated "
               "where the response meets its noise), the clarities C50 and C80, the definition D50 and the centre "
               "time Ts. The whole response is filtered into each band, and each band starts where it first comes "
               "within 20 dB of its own peak; the broadband figures start where the response does.",
               "Given the impulse response of the same source in a free field (--strength-reference) or its "
               "energy at 10 m (--strength-reference-level), the sound strength G is measured too: the response's "
               "energy in each band over the free field's at 10 m, in dB, each counted, as the other figures are, "
               "from the band's start with the noise taken out and the decay extended past where it meets the noise.",
               "The table is printed with a row per band. A figure that the response cannot support (a decay that "
               "does not reach far enough above the noise, a decay curve that is no straight line over the figure's "
               "range, a band without signal) is printed as '-' and left empty "
               "or null in the files, with its reason listed below the table and in the report; a doubtful figure "
               "is starred. Warnings go to standard error and do not change the exit status.",
               "All files are first written under temporary names beside their targets and moved into place "
               "(replacing files of the same name) only when every one of them is complete: a failure leaves no "
               "output file behind. An output that names the impulse response, or another output, is refused "
               "before any work." },
             analyseSections(),
             { "arvenstrom-cli analyse ir.wav",
               "Print EDT, T20, T30, C50, C80, D50 and Ts of ir.wav in octave bands.",
               "arvenstrom-cli analyse ir.wav --bands third --report acoustics.json --csv acoustics.csv --plot acoustics",
               "Use one-third-octave bands and write the report, the table as CSV, acoustics_decay.png and acoustics_reverberation.png." },
             runAnalyse };
}
