#include "cli/MeasurementFiles.h"

#include "output/WavWriter.h"
#include "plots/EnergyTimePlot.h"
#include "plots/MagnitudePlot.h"
#include "plots/PlotImage.h"

#include <cmath>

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

void stagePlots (StagedFiles& staged, const OutputRequest& request, const ImpulseResponseAnalysis& analysis,
                 const juce::String& tag, ChannelFiles& files)
{
    const auto stagePlot = [&] (const juce::String& kind, const PlotDrawing& draw)
    {
        const auto file = plotFile (request.plotPrefix, tag, kind);
        staged.stage (file, pngWriter (draw));
        files.plots.add (file);
    };

    stagePlot ("etc", [&analysis] (juce::Graphics& g, juce::Rectangle<int> bounds)
    {
        drawEnergyTimeCurve (g, bounds, analysis.impulseResponse, analysis.sampleRate, analysis.timeZeroIndex);
    });

    stagePlot ("magnitude", [data = magnitudeData (analysis.response)] (juce::Graphics& g, juce::Rectangle<int> bounds)
    {
        drawMagnitudeResponse (g, bounds, data);
    });

    if (! analysis.distortion.harmonics.empty())
        stagePlot ("distortion", [data = distortionData (analysis.distortion), scale = request.distortionScale] (juce::Graphics& g, juce::Rectangle<int> bounds)
        {
            drawDistortion (g, bounds, data, scale);
        });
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
            stagePlots (staged, request, channel.analysis, tag, channelFiles);

        files.channels.push_back (channelFiles);
    }

    return files;
}
