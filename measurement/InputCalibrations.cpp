#include "InputCalibrations.h"

std::optional<double> AppliedCalibration::splOffsetDb() const
{
    if (! soundLevel.has_value())
        return {};

    return ::splOffsetDb (*soundLevel, sweepDbfs);
}

AppliedCalibration applyInputCalibration (const InputCalibrations& calibrations, MeasurementSettings& settings, double sweepDbfs)
{
    AppliedCalibration applied;
    applied.sweepDbfs = sweepDbfs;
    const auto found = calibrations.find (settings.inputChannels.front());

    if (found == calibrations.end())
        return applied;

    applied.microphone = found->second.microphone;
    applied.soundLevel = found->second.soundLevel;

    if (applied.microphone.has_value())
        settings.analysis.corrections.push_back (correctionFor (applied.microphone->calibration));

    return applied;
}
