#include "MeasurementSave.h"

#include "analysis/Report.h"

namespace
{
    juce::var channelNumber (std::optional<int> channel)
    {
        return channel.has_value() ? juce::var (*channel + 1) : juce::var();
    }

    juce::var sweepJson (const SweepParameters& parameters)
    {
        auto sweep = std::make_unique<juce::DynamicObject>();
        sweep->setProperty ("sweepType", parameters.sweepType == SweepType::Exponential ? "exponential" : "linear");
        sweep->setProperty ("startFrequencyHz", parameters.startFrequencyHz);
        sweep->setProperty ("endFrequencyHz", parameters.endFrequencyHz);
        sweep->setProperty ("sweepTimeSeconds", parameters.sweepTimeSeconds);
        sweep->setProperty ("preSilenceSeconds", parameters.preSilenceSeconds);
        sweep->setProperty ("postSilenceSeconds", parameters.postSilenceSeconds);
        sweep->setProperty ("levelDbfs", parameters.levelDbfs);
        sweep->setProperty ("sampleRate", parameters.sampleRate);
        return sweep.release();
    }

    juce::var averageJson (const AverageOrigin& origin)
    {
        auto average = std::make_unique<juce::DynamicObject>();
        average->setProperty ("averaging", toString (origin.averaging));
        average->setProperty ("of", juce::var (origin.names));
        return average.release();
    }

    juce::var numbers (const std::vector<double>& values)
    {
        juce::Array<juce::var> array;
        for (auto value : values)
            array.add (value);

        return array;
    }
} // namespace

juce::var measurementReportJson (const MeasuredResult& measured, const std::optional<RoomAcoustics>& room)
{
    const auto& result = measured.result;
    const auto& channel = result.channels.front();

    auto report = std::make_unique<juce::DynamicObject>();
    report->setProperty ("sweep", sweepJson (measured.sweep.parameters));

    if (measured.average.has_value())
    {
        report->setProperty ("average", averageJson (*measured.average));
    }
    else
    {
        report->setProperty ("device", measured.deviceName);
        report->setProperty ("outputChannel", measured.settings.outputChannels.front() + 1);
        report->setProperty ("inputChannel", channel.inputChannel + 1);
        report->setProperty ("loopbackChannel", channelNumber (measured.settings.loopbackChannel));
        report->setProperty ("takes", result.takes);
        report->setProperty ("takePeaksDbfs", numbers (channel.takePeaksDbfs));
        report->setProperty ("timeReference", toString (result.timeReference));
        report->setProperty ("timeZeroShiftSamples", result.timeZeroShiftSamples);
    }

    report->setProperty ("warnings", juce::var (result.warnings));
    report->setProperty ("measurement", toJson (channel.analysis));

    if (room.has_value())
        report->setProperty ("room", toJson (*room));

    return report.release();
}

std::vector<SetFile> measurementFiles (const MeasuredResult& measured,
                                       const std::optional<RoomAcoustics>& room,
                                       const RenderedPictures& pictures)
{
    const auto& channel = measured.result.channels.front();
    const auto sampleRate = channel.analysis.sampleRate;

    std::vector<SetFile> files { { "_ir", ".wav", monoWavWriter (channel.analysis.impulseResponse, 1.0f, sampleRate, BitDepth::Float32) } };

    if (! channel.averagedRecording.empty())
        files.push_back ({ "_recording", ".wav", monoWavWriter (channel.averagedRecording, sampleRate, BitDepth::Float32) });

    files.push_back ({ "_report", ".json", textWriter (juce::JSON::toString (measurementReportJson (measured, room)) + "\n") });

    for (const auto& [name, image] : pictures)
        files.push_back ({ "_" + name, ".png", pngWriter (image) });

    return files;
}
