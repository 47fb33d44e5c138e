#pragma once

#include "Measurement.h"
#include "analysis/CalibrationReport.h"

#include <map>
#include <optional>

/** What one input channel is calibrated with: its microphone's response and the sound level
    that its digital full scale stands for. */
struct InputCalibration
{
    std::optional<MicrophoneCalibrationFile> microphone;
    std::optional<SoundLevelCalibration> soundLevel;

    bool isEmpty() const { return ! microphone.has_value() && ! soundLevel.has_value(); }
};

/** The calibrations that one measurement was made with, for its report, its export and the
    unit of its levels. */
struct AppliedCalibration
{
    std::optional<MicrophoneCalibrationFile> microphone;
    std::optional<SoundLevelCalibration> soundLevel;
    double sweepDbfs = 0.0; // the played sweep's level, which the levels in dB SPL are at

    /** What turns the response's levels in dB into dB SPL; none without a sound level. */
    std::optional<double> splOffsetDb() const;
};

/** The calibrations of every input channel that has one, by the device's channel number
    (from 0). */
using InputCalibrations = std::map<int, InputCalibration>;

/** Takes the calibration of the settings' (first) input into the measurement: the
    microphone's correction joins the analysis's corrections. sweepDbfs is the level of the
    sweep that it plays. */
AppliedCalibration applyInputCalibration (const InputCalibrations& calibrations, MeasurementSettings& settings, double sweepDbfs);
