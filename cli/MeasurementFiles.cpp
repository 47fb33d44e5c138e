#include "cli/MeasurementFiles.h"

#include "analysis/GateAnalysis.h"
#include "analysis/Measurements.h"
#include "analysis/ResponseExport.h"
#include "cli/Command.h"
#include "cli/RoomFigures.h"
#include "output/FileWriter.h"
#include "plots/AnalysisPlots.h"
#include "plots/GatingPlots.h"
#include "plots/PlotImage.h"
#include "plots/RoomPlots.h"

#include <cmath>

namespace
{
constexpr double pcmPeakDbfs = -1.0;

/** Every response that goes into a file, for the common gain. */
std::vector<const std::vector<float>*> writtenResponses (const OutputRequest& request, const std::vector<ChannelAnalysis>& channels)
{
    std::vector<const std::vector<float>*> responses;

    if (! request.impulseResponseFile.has_value())
        return responses;

    for (const auto& channel : channels)
    {
        responses.push_back (&channel.analysis.impulseResponse);

        if (request.harmonicFiles)
            for (const auto& harmonic : channel.analysis.harmonicResponses)
                responses.push_back (&harmonic);
    }

    return responses;
}

/** The gain that puts the loudest written response at -1 dBFS for PCM, or 1 for float files,
    which keep the system's own gain since they hold values beyond full scale. */
float gainFor (const OutputRequest& request, const std::vector<ChannelAnalysis>& channels)
{
    if (request.format == BitDepth::Float32)
        return 1.0f;

    float peak = 0.0f;
    for (const auto* response : writtenResponses (request, channels))
        for (auto sample : *response)
            peak = juce::jmax (peak, std::abs (sample));

    return peak > 0.0f ? juce::Decibels::decibelsToGain ((float) pcmPeakDbfs) / peak : 1.0f;
}

void stagePlot (StagedFiles& staged, const juce::String& prefix, const juce::String& tag, const juce::String& kind,
                const PlotDrawing& draw, juce::Array<juce::File>& plots)
{
    const auto file = plotFile (prefix, tag, kind);
    staged.stage (file, pngWriter (draw));
    plots.add (file);
}

/** "channel 2: " before a message about a channel whose files carry a tag, as they do when
    there are several. */
juce::String failurePrefix (const ChannelAnalysis& channel, const juce::String& tag)
{
    return tag.isEmpty() ? juce::String() : "channel " + juce::String (channel.channelNumber) + ": ";
}

Waterfall waterfallOrFail (const ChannelAnalysis& channel, const juce::String& tag)
{
    auto waterfall = waterfallOf (*channel.gated);

    if (! waterfall.waterfall.has_value())
        throw RunError (failurePrefix (channel, tag) + "waterfall: " + waterfall.error);

    return std::move (*waterfall.waterfall);
}

std::shared_ptr<const Spectrogram> spectrogramOrFail (const ChannelAnalysis& channel, const juce::String& tag)
{
    auto spectrogram = responseSpectrogram (channel.analysis);

    if (! spectrogram.spectrogram.has_value())
        throw RunError (failurePrefix (channel, tag) + "spectrogram: " + spectrogram.error);

    return std::make_shared<const Spectrogram> (std::move (*spectrogram.spectrogram));
}

void stagePlots (StagedFiles& staged, const OutputRequest& request, const ChannelAnalysis& channel,
                 const juce::String& tag, ChannelFiles& files)
{
    const auto& analysis = channel.analysis;
    const auto stage = [&] (const juce::String& kind, const PlotDrawing& draw)
    {
        stagePlot (staged, request.plotPrefix, tag, kind, draw, files.plots);
    };

    stage (responsePlotKinds()[0], AnalysisPlots::energyTime (std::make_shared<const ImpulseResponseAnalysis> (analysis)));
    stage (responsePlotKinds()[1], AnalysisPlots::magnitude (analysis.response));

    if (AnalysisPlots::hasDistortion (analysis))
        stage (responsePlotKinds()[2], AnalysisPlots::distortion (analysis, request.distortionScale));

    if (channel.room.has_value())
        stageRoomPlots (staged, request.plotPrefix, tag, *channel.room, files.plots);

    if (channel.gated.has_value())
    {
        stage (gatedPlotKinds()[0], GatingPlots::gatedMagnitude (*channel.gated));
        stage (gatedPlotKinds()[1], GatingPlots::waterfall (waterfallOrFail (channel, tag)));
        stage (gatedPlotKinds()[2], GatingPlots::spectrogram (spectrogramOrFail (channel, tag)));
    }
}

juce::StringArray responseExportComments (const ChannelAnalysis& channel, const juce::File& source)
{
    const auto& analysis = channel.analysis;
    juce::StringArray comments { versionText() + ": frequency response",
                                 "Source: " + source.getFullPathName() + ", channel " + juce::String (channel.channelNumber) };

    if (channel.gated.has_value())
        comments.add (gatedResponseComment (*channel.gated));

    comments.addArray (frequencyResponseColumnComments (analysis.figures.latencyMs));
    return comments;
}

void stageResponseExport (StagedFiles& staged, const juce::File& target, const ChannelAnalysis& channel,
                          const juce::File& source, const juce::String& tag, ChannelFiles& files)
{
    const auto& analysis = channel.analysis;
    const auto& response = channel.gated.has_value() ? channel.gated->response : analysis.response;
    files.responseExport = taggedSibling (target, tag);
    staged.stage (files.responseExport, textWriter (frequencyResponseText (response, analysis.figures.latencySamples / analysis.sampleRate,
                                                                           responseExportComments (channel, source))));
}

/** The room's decay curves, broadband first; the broadband one alone, measured here, without them. */
juce::String decayCsvOf (const ChannelAnalysis& channel, const juce::String& tag)
{
    if (channel.room.has_value())
        return decayCurvesCsv (*channel.room);

    const auto broadband = analyseBroadband (channel.analysis.impulseResponse, channel.analysis.sampleRate);

    if (! broadband.acoustics.has_value())
        throw RunError (failurePrefix (channel, tag) + "decay curve: " + broadband.error);

    return decayCurvesCsv ({ &*broadband.acoustics });
}

void stageCsvFiles (StagedFiles& staged, const juce::String& prefix, const ChannelAnalysis& channel,
                    const juce::String& tag, ChannelFiles& files)
{
    const auto& analysis = channel.analysis;
    const auto stage = [&] (const juce::String& kind, const juce::String& text)
    {
        const auto file = csvFile (prefix, tag, kind);
        staged.stage (file, textWriter (text));
        files.csvFiles.add (file);
    };

    stage (csvKinds()[0], energyTimeCsv (analysis.impulseResponse, analysis.timeZeroIndex, analysis.sampleRate));
    stage (csvKinds()[1], decayCsvOf (channel, tag));
}

void stageResponses (StagedFiles& staged, const OutputRequest& request, const ImpulseResponseAnalysis& analysis,
                     const juce::String& tag, float gain, ChannelFiles& files)
{
    files.impulseResponse = taggedSibling (*request.impulseResponseFile, tag);
    staged.stage (files.impulseResponse, monoWavWriter (analysis.impulseResponse, gain, analysis.sampleRate, request.format));

    if (! request.harmonicFiles)
        return;

    for (size_t i = 0; i < analysis.harmonicResponses.size(); ++i)
    {
        const auto file = taggedSibling (*request.impulseResponseFile, tag + "_h" + juce::String (i + 2));
        staged.stage (file, monoWavWriter (analysis.harmonicResponses[i], gain, analysis.sampleRate, request.format));
        files.harmonicResponses.add (file);
    }
}
} // namespace

juce::File taggedSibling (const juce::File& file, const juce::String& tag)
{
    return file.getSiblingFile (file.getFileNameWithoutExtension() + tag + file.getFileExtension());
}

juce::File plotFile (const juce::String& prefix, const juce::String& tag, const juce::String& kind)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile (prefix + tag + "_" + kind + ".png");
}

juce::File csvFile (const juce::String& prefix, const juce::String& tag, const juce::String& kind)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile (prefix + tag + "_" + kind + ".csv");
}

const juce::StringArray& responsePlotKinds()
{
    static const juce::StringArray kinds { "etc", "magnitude", "distortion" };
    return kinds;
}

const juce::StringArray& gatedPlotKinds()
{
    static const juce::StringArray kinds { "gated", "waterfall", "spectrogram" };
    return kinds;
}

const juce::StringArray& csvKinds()
{
    static const juce::StringArray kinds { "etc", "decay" };
    return kinds;
}

const juce::StringArray& roomPlotKinds()
{
    static const juce::StringArray kinds { "decay", "reverberation" };
    return kinds;
}

const std::vector<std::pair<juce::String, BitDepth>>& responseFormats()
{
    static const std::vector<std::pair<juce::String, BitDepth>> formats { { "float32", BitDepth::Float32 },
                                                                         { "pcm24", BitDepth::Pcm24 },
                                                                         { "pcm16", BitDepth::Pcm16 } };
    return formats;
}

juce::String responseFormatName (BitDepth format)
{
    for (const auto& [name, value] : responseFormats())
        if (value == format)
            return name;

    return {};
}

MeasurementFiles stageMeasurementFiles (StagedFiles& staged,
                                        const OutputRequest& request,
                                        const std::vector<ChannelAnalysis>& channels,
                                        const juce::File& source)
{
    const auto gain = gainFor (request, channels);
    MeasurementFiles files { juce::Decibels::gainToDecibels ((double) gain), {} };

    for (const auto& channel : channels)
    {
        const auto tag = channels.size() > 1 ? "_ch" + juce::String (channel.channelNumber) : juce::String();
        ChannelFiles channelFiles;

        if (request.impulseResponseFile.has_value())
            stageResponses (staged, request, channel.analysis, tag, gain, channelFiles);

        if (request.plotPrefix.isNotEmpty())
            stagePlots (staged, request, channel, tag, channelFiles);

        if (request.responseExportFile.has_value())
            stageResponseExport (staged, *request.responseExportFile, channel, source, tag, channelFiles);

        if (request.csvPrefix.isNotEmpty())
            stageCsvFiles (staged, request.csvPrefix, channel, tag, channelFiles);

        files.channels.push_back (channelFiles);
    }

    return files;
}

void stageRoomPlots (StagedFiles& staged,
                     const juce::String& prefix,
                     const juce::String& tag,
                     const RoomAcoustics& acoustics,
                     juce::Array<juce::File>& plots)
{
    stagePlot (staged, prefix, tag, roomPlotKinds()[0], RoomPlots::decayCurves (acoustics), plots);
    stagePlot (staged, prefix, tag, roomPlotKinds()[1], RoomPlots::reverberationTimes (acoustics), plots);
}
