#include "InputCalibrations.h"

#include "analysis/Recording.h"

InterfaceCalibrationOrError readInterfaceCalibration (const juce::File& file)
{
    const auto fail = [&file] (const juce::String& error) { return InterfaceCalibrationOrError { {}, file.getFullPathName() + ": " + error }; };
    const auto read = readRecording (file);

    if (! read.recording.has_value())
        return { {}, read.error }; // which names the file

    auto correction = interfaceCorrectionFor (read.recording->channels.front(), read.recording->sampleRate);

    if (! correction.correction.has_value())
        return fail (correction.error);

    return { InterfaceCalibration { { file, correction.correction->range }, std::move (*correction.correction) }, {} };
}

std::optional<double> AppliedCalibration::splOffsetDb() const
{
    if (! soundLevel.has_value())
        return {};

    return ::splOffsetDb (*soundLevel, sweepDbfs);
}

AppliedCalibration applyCalibrations (const Calibrations& calibrations, const juce::String& deviceName, MeasurementSettings& settings,
                                      double sweepDbfs)
{
    AppliedCalibration applied;
    applied.sweepDbfs = sweepDbfs;

    if (const auto input = calibrations.inputs.find (settings.inputChannels.front()); input != calibrations.inputs.end())
    {
        applied.microphone = input->second.microphone;
        applied.soundLevel = input->second.soundLevel;

        if (applied.microphone.has_value())
            settings.analysis.corrections.push_back (correctionFor (applied.microphone->calibration));
    }

    if (const auto device = calibrations.interfaces.find (deviceName); device != calibrations.interfaces.end())
    {
        applied.interfaceResponse = device->second.file;
        settings.analysis.corrections.push_back (device->second.correction);
    }

    return applied;
}
