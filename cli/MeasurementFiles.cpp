#include "cli/MeasurementFiles.h"

#include "cli/RoomFigures.h"
#include "output/FileWriter.h"
#include "plots/AnalysisPlots.h"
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

const juce::StringArray& responsePlotKinds()
{
    static const juce::StringArray kinds { "etc", "magnitude", "distortion" };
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
                                        const std::vector<ChannelAnalysis>& channels)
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
