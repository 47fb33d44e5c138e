#include "cli/MeasurementFiles.h"

#include "cli/RoomFigures.h"
#include "output/WavWriter.h"
#include "plots/DecayCurvePlot.h"
#include "plots/EnergyTimePlot.h"
#include "plots/MagnitudePlot.h"
#include "plots/PlotImage.h"
#include "plots/ReverberationTimePlot.h"

#include <cmath>
#include <limits>

namespace
{
constexpr double pcmPeakDbfs = -1.0;

// The plots show at least the audio band, wider when the sweep reaches beyond it.
constexpr double lowestShownHz = 20.0;
constexpr double highestShownHz = 20000.0;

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

StagedFiles::Writer wavWriter (const std::vector<float>& samples, float gain, double sampleRate, BitDepth format)
{
    return [&samples, gain, sampleRate, format] (const juce::File& file)
    {
        juce::AudioBuffer<float> buffer (1, (int) samples.size());

        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (0, i, samples[(size_t) i] * gain);

        return writeWavFile (file, buffer, sampleRate, (int) format);
    };
}

StagedFiles::Writer pngWriter (const PlotDrawing& draw)
{
    return [draw] (const juce::File& file) { return writePngFile (renderPlotImage (draw), file); };
}

/** name with tag put before its extension: IR.wav -> IR_ch2.wav. */
juce::File taggedSibling (const juce::File& file, const juce::String& tag)
{
    return file.getSiblingFile (file.getFileNameWithoutExtension() + tag + file.getFileExtension());
}

juce::Range<double> shownFrequencies (const std::vector<double>& frequenciesHz)
{
    if (frequenciesHz.empty())
        return { lowestShownHz, highestShownHz };

    return { juce::jmin (lowestShownHz, frequenciesHz.front()), juce::jmax (highestShownHz, frequenciesHz.back()) };
}

MagnitudeResponseData magnitudeData (const FrequencyResponse& response)
{
    return { response.frequenciesHz, response.magnitudeDb, response.smoothedMagnitudeDb,
             "1/" + juce::String (response.smoothingFraction) + " octave", shownFrequencies (response.frequenciesHz) };
}

DistortionData distortionData (const HarmonicDistortion& distortion)
{
    DistortionData data { distortion.frequenciesHz, {}, distortion.thdDb, shownFrequencies (distortion.frequenciesHz) };

    for (const auto& harmonic : distortion.harmonics)
        data.harmonicsDb.push_back (harmonic.levelDb);

    return data;
}

juce::File plotFile (const juce::String& prefix, const juce::String& tag, const juce::String& kind)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile (prefix + tag + "_" + kind + ".png");
}

void stagePlot (StagedFiles& staged, const juce::String& prefix, const juce::String& tag, const juce::String& kind,
                const PlotDrawing& draw, juce::Array<juce::File>& plots)
{
    const auto file = plotFile (prefix, tag, kind);
    staged.stage (file, pngWriter (draw));
    plots.add (file);
}

DecayCurve decayCurveOf (const BandAcoustics& acoustics, const juce::String& name)
{
    return { name, acoustics.decayCurveDb, acoustics.decayCurveStepSeconds };
}

double secondsOrGap (const ReverberationTime& time)
{
    return time.seconds.value_or (std::numeric_limits<double>::quiet_NaN());
}

ReverberationTimeData reverberationData (const RoomAcoustics& acoustics)
{
    ReverberationTimeData data;

    for (const auto& band : acoustics.bands)
    {
        data.centresHz.push_back (band.band.centreHz);
        data.bandNames.add (band.band.name);
        data.t20Seconds.push_back (secondsOrGap (band.t20));
        data.t30Seconds.push_back (secondsOrGap (band.t30));
        data.edtSeconds.push_back (secondsOrGap (band.edt));
    }

    // From the lowest band's lower edge to the highest band's upper edge: the outermost dots
    // stay half a band clear of the frame.
    if (! acoustics.bands.empty())
        data.displayRangeHz = { acoustics.bands.front().band.lowerEdgeHz, acoustics.bands.back().band.upperEdgeHz };

    return data;
}

void stagePlots (StagedFiles& staged, const OutputRequest& request, const ChannelAnalysis& channel,
                 const juce::String& tag, ChannelFiles& files)
{
    const auto& analysis = channel.analysis;
    const auto stage = [&] (const juce::String& kind, const PlotDrawing& draw)
    {
        stagePlot (staged, request.plotPrefix, tag, kind, draw, files.plots);
    };

    stage ("etc", [&analysis] (juce::Graphics& g, juce::Rectangle<int> bounds)
    {
        drawEnergyTimeCurve (g, bounds, analysis.impulseResponse, analysis.sampleRate, analysis.timeZeroIndex);
    });

    stage ("magnitude", [data = magnitudeData (analysis.response)] (juce::Graphics& g, juce::Rectangle<int> bounds)
    {
        drawMagnitudeResponse (g, bounds, data);
    });

    if (! analysis.distortion.harmonics.empty())
        stage ("distortion", [data = distortionData (analysis.distortion), scale = request.distortionScale] (juce::Graphics& g, juce::Rectangle<int> bounds)
        {
            drawDistortion (g, bounds, data, scale);
        });

    if (channel.room.has_value())
        stageRoomPlots (staged, request.plotPrefix, tag, *channel.room, files.plots);
}

void stageResponses (StagedFiles& staged, const OutputRequest& request, const ImpulseResponseAnalysis& analysis,
                     const juce::String& tag, float gain, ChannelFiles& files)
{
    files.impulseResponse = taggedSibling (*request.impulseResponseFile, tag);
    staged.stage (files.impulseResponse, wavWriter (analysis.impulseResponse, gain, analysis.sampleRate, request.format));

    if (! request.harmonicFiles)
        return;

    for (size_t i = 0; i < analysis.harmonicResponses.size(); ++i)
    {
        const auto file = taggedSibling (*request.impulseResponseFile, tag + "_h" + juce::String (i + 2));
        staged.stage (file, wavWriter (analysis.harmonicResponses[i], gain, analysis.sampleRate, request.format));
        files.harmonicResponses.add (file);
    }
}
} // namespace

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
    std::vector<DecayCurve> bands;
    for (const auto& band : acoustics.bands)
        bands.push_back (decayCurveOf (band, bandLabel (band)));

    stagePlot (staged, prefix, tag, "decay",
               [bands, broadband = decayCurveOf (acoustics.broadband, "Broadband")] (juce::Graphics& g, juce::Rectangle<int> bounds)
               {
                   drawDecayCurves (g, bounds, bands, broadband);
               },
               plots);

    stagePlot (staged, prefix, tag, "reverberation",
               [data = reverberationData (acoustics)] (juce::Graphics& g, juce::Rectangle<int> bounds)
               {
                   drawReverberationTimes (g, bounds, data);
               },
               plots);
}
