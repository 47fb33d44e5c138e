#include "cli/DeconvolveReport.h"

#include "analysis/Report.h"
#include "cli/Command.h"

namespace
{
juce::var pathsOf (const juce::Array<juce::File>& files)
{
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

juce::var filesJson (const ChannelFiles& files)
{
    auto object = std::make_unique<juce::DynamicObject>();
    object->setProperty ("impulseResponse", files.impulseResponse == juce::File() ? juce::var() : juce::var (files.impulseResponse.getFullPathName()));
    object->setProperty ("harmonicResponses", pathsOf (files.harmonicResponses));
    object->setProperty ("plots", pathsOf (files.plots));
    return object.release();
}

juce::var keyFiguresJson (const ChannelAnalysis& channel, const ChannelFiles& files)
{
    const auto& figures = channel.analysis.figures;
    auto object = std::make_unique<juce::DynamicObject>();
    object->setProperty ("channel", channel.channelNumber);
    object->setProperty ("latencyMs", figures.latencyMs);
    object->setProperty ("latencySamples", figures.latencySamples);
    object->setProperty ("peakToNoiseDb", figures.peakToNoiseDb);
    object->setProperty ("recordingPeakDbfs", figures.recordingPeakDbfs);
    object->setProperty ("clockDriftPpm", figures.clockDriftPpm ? juce::var (*figures.clockDriftPpm) : juce::var());
    object->setProperty ("driftCorrectionPpm", figures.driftCorrectionPpm);
    object->setProperty ("warnings", linesOf (channel.analysis.warnings));
    object->setProperty ("notes", linesOf (channel.analysis.notes));
    object->setProperty ("files", filesJson (files));

    if (channel.room.has_value())
        object->setProperty ("room", toJson (*channel.room));

    return object.release();
}

juce::var analysisOptionsJson (const AnalysisOptions& options)
{
    auto object = std::make_unique<juce::DynamicObject>();
    object->setProperty ("method", toString (options.method));
    object->setProperty ("preRollSeconds", options.preRollSeconds);
    object->setProperty ("lengthSeconds", options.lengthSeconds.has_value() ? juce::var (*options.lengthSeconds) : juce::var());
    object->setProperty ("harmonics", options.harmonics);
    object->setProperty ("smoothingFraction", options.smoothingFraction);
    object->setProperty ("drift", toString (options.drift));
    object->setProperty ("loopbackChannel", options.loopbackChannel ? juce::var (*options.loopbackChannel) : juce::var());
    return object.release();
}
} // namespace

juce::var reportJson (const DeconvolveOutcome& outcome)
{
    juce::Array<juce::var> channels;

    for (size_t i = 0; i < outcome.channels.size(); ++i)
    {
        auto channel = std::make_unique<juce::DynamicObject>();
        channel->setProperty ("channel", outcome.channels[i].channelNumber);
        channel->setProperty ("files", filesJson (outcome.files.channels[i]));
        channel->setProperty ("measurement", toJson (outcome.channels[i].analysis));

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
    report->setProperty ("analysisOptions", analysisOptionsJson (outcome.request.analysis));
    report->setProperty ("output", output.release());
    report->setProperty ("channels", channels);
    return report.release();
}

juce::var summaryJson (const DeconvolveOutcome& outcome)
{
    juce::Array<juce::var> channels;
    for (size_t i = 0; i < outcome.channels.size(); ++i)
        channels.add (keyFiguresJson (outcome.channels[i], outcome.files.channels[i]));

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
    const auto measurement = toJson (analysis);

    auto output = std::make_unique<juce::DynamicObject>();
    output->setProperty ("gainDb", outcome.files.gainDb);

    auto report = averageJson (outcome);
    report->setProperty ("program", versionText());
    report->setProperty ("sweep", outcome.source.description);
    report->setProperty ("output", output.release());
    report->setProperty ("sampleRate", analysis.sampleRate);
    report->setProperty ("timeZeroIndex", analysis.timeZeroIndex);
    report->setProperty ("impulseResponseSamples", (int) analysis.impulseResponse.size());
    report->setProperty ("frequencyResponse", measurement["frequencyResponse"]);
    return report.get();
}

juce::var averageSummaryJson (const AverageOutcome& outcome)
{
    return averageJson (outcome).get();
}
