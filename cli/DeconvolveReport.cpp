/*
 * Turns the results of a finished deconvolution into juce::var trees for JSON and into text lines
 * for printing; it writes no file itself. The full report and the short summary are two trees over
 * the same outcome, built from shared helpers such as the one for file paths, while the report and
 * summary of an average both start from one common object. Levels in dB SPL go through a single
 * offset, computed from the calibration and the played sweep's level, so text and JSON agree.
 * Analyses and their files are separate lists paired by index, and both must hold the channels in
 * the same order.
 */
#include "cli/DeconvolveReport.h"

#include "analysis/Measurements.h"
#include "analysis/Report.h"
#include "cli/Command.h"

namespace
{
juce::var pathsOf (const juce::Array<juce::File>& files)
{
    // An empty list becomes an empty JSON array, not null, so a reader can iterate over it without
    // a check.
    juce::Array<juce::var> paths;
    for (const auto& file : files)
        paths.add (file.getFullPathName());

    return paths;
}

juce::var linesOf (const juce::StringArray& lines)
{
    juce::Array<juce::var> array;
    for (const auto& line : lines)
        array.add (line);

    return array;
}

// The keys are the same for each channel: a single file that does not exist for this run is null,
// and a list without entries is an empty array.
juce::var filesJson (const ChannelFiles& files)
{
    auto object = std::make_unique<juce::DynamicObject>();
    // A default-constructed juce::File marks an output that was not written. It is compared
    // explicitly, as its path would otherwise go out as a string that names no file.
    object->setProperty ("impulseResponse", files.impulseResponse == juce::File() ? juce::var() : juce::var (files.impulseResponse.getFullPathName()));
    object->setProperty ("harmonicResponses", pathsOf (files.harmonicResponses));
    object->setProperty ("plots", pathsOf (files.plots));
    object->setProperty ("responseExport", files.responseExport == juce::File() ? juce::var() : juce::var (files.responseExport.getFullPathName()));
    object->setProperty ("csv", pathsOf (files.csvFiles));
    // A juce::var counts references to its object, so release() hands ownership over to it. Until
    // then the unique_ptr frees the object if a step above throws.
    return object.release();
}

/** The gate's figures without its response, which only the report holds. */
juce::var gatedSummaryJson (const GatedResponse& gated)
{
    auto object = std::make_unique<juce::DynamicObject>();
    object->setProperty ("gate", toString (gated.gate));
    object->setProperty ("lowestValidFrequencyHz", gated.lowestValidFrequencyHz);
    return object.release();
}

// The per-channel entry of summaryJson. It holds single figures and text, and leaves the gated
// response out. "gated" and "room" are missing when not measured, whereas an unknown clock drift
// is present as null.
juce::var keyFiguresJson (const ChannelAnalysis& channel, const ChannelFiles& files)
{
    const auto& figures = channel.analysis.figures;
    auto object = std::make_unique<juce::DynamicObject>();
    object->setProperty ("channel", channel.channelNumber);
    object->setProperty ("latencyMs", figures.latencyMs);
    object->setProperty ("latencySamples", figures.latencySamples);
    object->setProperty ("peakToNoiseDb", figures.peakToNoiseDb);
    object->setProperty ("recordingPeakDbfs", figures.recordingPeakDbfs);
    // The test asks whether a drift was measured, not whether it differs from zero: a measured 0.0
    // is written as 0, and null is kept for no measurement.
    object->setProperty ("clockDriftPpm", figures.clockDriftPpm ? juce::var (*figures.clockDriftPpm) : juce::var());
    object->setProperty ("driftCorrectionPpm", figures.driftCorrectionPpm);
    object->setProperty ("warnings", linesOf (channel.analysis.warnings));
    object->setProperty ("notes", linesOf (channel.analysis.notes));
    object->setProperty ("files", filesJson (files));

    if (channel.gated.has_value())
        object->setProperty ("gated", gatedSummaryJson (*channel.gated));

    if (channel.room.has_value())
        object->setProperty ("room", toJson (*channel.room));

    return object.release();
}

// Records the options the analysis ran with, defaults included. Optional settings that were not
// given become null. The corrections in the options are not listed here; reportJson describes them
// through the calibrations they come from.
juce::var analysisOptionsJson (const AnalysisOptions& options, const std::optional<Gate>& gate)
{
    auto object = std::make_unique<juce::DynamicObject>();
    object->setProperty ("method", toString (options.method));
    object->setProperty ("preRollSeconds", options.preRollSeconds);
    object->setProperty ("lengthSeconds", options.lengthSeconds.has_value() ? juce::var (*options.lengthSeconds) : juce::var());
    object->setProperty ("harmonics", options.harmonics);
    object->setProperty ("smoothingFraction", options.smoothingFraction);
    object->setProperty ("drift", toString (options.drift));
    object->setProperty ("loopbackChannel", options.loopbackChannel ? juce::var (*options.loopbackChannel) : juce::var());
    object->setProperty ("gate", gate.has_value() ? juce::var (toString (*gate)) : juce::var());
    return object.release();
}
/** The played sweep's level: the peak of its sine, in dBFS as a sine's level reads (AES17). */
double playedSweepDbfs (const SweepSource& source)
{
    return sweepPeakDbfs (source.reference.playedSweep());
}

/** What turns the response's level in dB into dB SPL at the sweep's level. */
double splOffsetOf (const SoundLevelCalibrationFile& soundLevel, const SweepSource& source)
{
    return splOffsetDb (soundLevel.calibration, playedSweepDbfs (source));
}

/** The channel's response in dB SPL at the sweep's level, on the grid of its frequency response. */
juce::var soundLevelJson (const DeconvolveOutcome& outcome, const ChannelAnalysis& channel)
{
    // Without a calibration there is no offset to apply, so the result is a void var. Callers that
    // index into the result check for the calibration first.
    if (! outcome.request.soundLevel.has_value())
        return {};

    return soundPressureLevelJson (channel.analysis, splOffsetOf (*outcome.request.soundLevel, outcome.source));
}

// A void var without --spl-cal, which keeps the report's "soundLevelCalibration" key and writes it
// as null.
juce::var soundLevelCalibrationOf (const DeconvolveOutcome& outcome)
{
    const auto& soundLevel = outcome.request.soundLevel;

    if (! soundLevel.has_value())
        return {};

    return soundLevelCalibrationJson (soundLevel->file, soundLevel->calibration, playedSweepDbfs (outcome.source));
}
} // namespace

juce::StringArray soundLevelLines (const DeconvolveRequest& request, const SweepSource& source, const ChannelAnalysis& channel)
{
    // An empty array lets a caller add the lines without asking whether a calibration was given.
    if (! request.soundLevel.has_value())
        return {};

    return { "  " + soundLevelLine (channel.analysis, splOffsetOf (*request.soundLevel, source), playedSweepDbfs (source)) };
}

// One line for each calibration in use, in a fixed order: microphone, interface, sound level,
// strength reference. Those not given are skipped.
juce::StringArray calibrationLines (const DeconvolveRequest& request)
{
    juce::StringArray lines;

    if (const auto& microphone = request.microphone)
        lines.add ("Microphone calibration: " + microphone->file.getFullPathName() + " (" + hertzText (microphone->calibration.range().lowHz)
                   + " to " + hertzText (microphone->calibration.range().highHz) + ")");

    if (const auto& loopback = request.interfaceResponse)
        lines.add ("Interface calibration: " + loopback->file.getFullPathName() + " (valid " + hertzText (loopback->validBand.lowHz)
                   + " to " + hertzText (loopback->validBand.highHz) + ")");

    if (const auto& soundLevel = request.soundLevel)
        lines.add ("Sound level calibration: " + soundLevel->file.getFullPathName() + " (full scale at "
                   + fixedText (soundLevel->calibration.splAtFullScaleDb, 2) + " dB SPL)");

    // The strength reference's level reads as dB SPL only when a sound level calibration ties the
    // responses to it; otherwise it is plain dB.
    if (request.strength.has_value())
        lines.add (strengthReferenceLine (*request.strength, request.soundLevel.has_value() ? "dB SPL" : "dB"));

    return lines;
}

std::optional<StrengthReference> requestedStrengthReference (const DeconvolveRequest& request, const SweepSource& source)
{
    // Strength is worked out per band, so a reference without room bands gives nothing.
    if (! request.strength.has_value() || ! request.roomBands.has_value())
        return {};

    // With no sound level calibration there is nothing to convert to dB SPL, and the offset is
    // 0.0.
    const auto offset = request.soundLevel.has_value() ? splOffsetOf (*request.soundLevel, source) : 0.0;
    return strengthReferenceFor (*request.strength, *request.roomBands, source.reference.sampleRate, offset);
}

juce::var reportJson (const DeconvolveOutcome& outcome)
{
    juce::Array<juce::var> channels;

    // The index pairs each analysis with its files, unchecked: files.channels needs at least as
    // many entries as channels.
    for (size_t i = 0; i < outcome.channels.size(); ++i)
    {
        auto channel = std::make_unique<juce::DynamicObject>();
        channel->setProperty ("channel", outcome.channels[i].channelNumber);
        channel->setProperty ("files", filesJson (outcome.files.channels[i]));
        channel->setProperty ("measurement", toJson (outcome.channels[i].analysis));

        // Sections that were not asked for are left out of the channel, unlike the calibrations of
        // the report itself, which are null when absent.
        if (outcome.channels[i].gated.has_value())
            channel->setProperty ("gated", toJson (*outcome.channels[i].gated));
        if (outcome.request.soundLevel.has_value())
            channel->setProperty ("soundPressureLevel", soundLevelJson (outcome, outcome.channels[i]));

        if (outcome.channels[i].room.has_value())
            channel->setProperty ("room", toJson (*outcome.channels[i].room));
        channels.add (channel.release());
    }

    auto output = std::make_unique<juce::DynamicObject>();
    output->setProperty ("format", responseFormatName (outcome.request.outputs.format));
    output->setProperty ("gainDb", outcome.files.gainDb);

    auto report = std::make_unique<juce::DynamicObject>();
    report->setProperty ("program", versionText());
    report->setProperty ("recording", toJson (outcome.request.recordingFile, outcome.recording));
    report->setProperty ("sweep", outcome.source.description);
    report->setProperty ("analysisOptions", analysisOptionsJson (outcome.request.analysis, outcome.request.gate));
    const auto& request = outcome.request;
    // From here to the strength reference, each key is written even when the option was not given,
    // with null as its value.
    report->setProperty ("microphoneCalibration", request.microphone.has_value() ? microphoneCalibrationJson (*request.microphone) : juce::var());
    report->setProperty ("interfaceCalibration", request.interfaceResponse.has_value() ? interfaceCalibrationJson (*request.interfaceResponse) : juce::var());
    report->setProperty ("soundLevelCalibration", soundLevelCalibrationOf (outcome));
    report->setProperty ("strengthReference", outcome.request.strength.has_value() ? strengthReferenceJson (*outcome.request.strength) : juce::var());
    // output is empty after this release(), so its properties must all be set before.
    report->setProperty ("output", output.release());
    report->setProperty ("channels", channels);
    return report.release();
}

juce::var summaryJson (const DeconvolveOutcome& outcome)
{
    juce::Array<juce::var> channels;
    for (size_t i = 0; i < outcome.channels.size(); ++i)
    {
        auto figures = keyFiguresJson (outcome.channels[i], outcome.files.channels[i]);

        // getDynamicObject() points to the object that figures already shares, so the property
        // lands in place. The whole level table is built, but only its value at 1 kHz is kept.
        if (outcome.request.soundLevel.has_value())
            figures.getDynamicObject()->setProperty ("levelAt1kHzDbSpl", soundLevelJson (outcome, outcome.channels[i])["levelAt1kHz"]);

        channels.add (figures);
    }

    auto object = std::make_unique<juce::DynamicObject>();
    object->setProperty ("recording", outcome.request.recordingFile.getFullPathName());
    object->setProperty ("channels", channels);
    object->setProperty ("format", responseFormatName (outcome.request.outputs.format));
    object->setProperty ("gainDb", outcome.files.gainDb);
    object->setProperty ("report", outcome.request.reportFile.has_value() ? juce::var (outcome.request.reportFile->getFullPathName())
                                                                          : juce::var());
    return object.release();
}

namespace
{
// The part that the average's report and summary have in common. It returns the counted pointer,
// not a var, so that averageReportJson can go on adding properties. An average is one response, so
// its files are the first channel's, and that entry must exist.
juce::DynamicObject::Ptr averageJson (const AverageOutcome& outcome)
{
    auto object = juce::DynamicObject::Ptr (new juce::DynamicObject());
    object->setProperty ("average", toString (outcome.averaging));
    object->setProperty ("recordings", linesOf (outcome.recordings));
    object->setProperty ("responses", outcome.numResponses);
    object->setProperty ("files", filesJson (outcome.files.channels.front()));

    if (outcome.average.room.has_value())
        object->setProperty ("room", toJson (*outcome.average.room));

    return object;
}
} // namespace

juce::var averageReportJson (const AverageOutcome& outcome)
{
    const auto& analysis = outcome.average.analysis;
    // The full measurement is built only to take its frequency response; the other values of the
    // average come straight from the analysis.
    const auto measurement = toJson (analysis);

    auto output = std::make_unique<juce::DynamicObject>();
    output->setProperty ("gainDb", outcome.files.gainDb);

    auto report = averageJson (outcome);
    report->setProperty ("program", versionText());
    report->setProperty ("sweep", outcome.source.description);
    report->setProperty ("output", output.release());
    report->setProperty ("sampleRate", analysis.sampleRate);
    report->setProperty ("timeZeroIndex", analysis.timeZeroIndex);
    // juce::var has no constructor for size_t, so the count is cast to int.
    report->setProperty ("impulseResponseSamples", (int) analysis.impulseResponse.size());
    report->setProperty ("frequencyResponse", measurement["frequencyResponse"]);
    // The var takes its own reference before the local pointer drops its one, so the object
    // outlives this function.
    return report.get();
}

juce::var averageSummaryJson (const AverageOutcome& outcome)
{
    // The temporary pointer lives until the returned var holds its own reference.
    return averageJson (outcome).get();
}
