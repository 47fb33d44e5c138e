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

/** An audio interface's own response, measured through a loopback and kept as an impulse
    response in a file, and the correction that divides it out. */
struct InterfaceCalibration
{
    InterfaceCalibrationFile file;
    ResponseCorrection correction;
};

struct InterfaceCalibrationOrError
{
    std::optional<InterfaceCalibration> calibration;
    juce::String error; // "<file>: ...", empty when calibration is set
};

/** Reads a loopback's impulse response saved as an interface's calibration (its first channel). */
InterfaceCalibrationOrError readInterfaceCalibration (const juce::File& file);

/** The calibrations that one measurement was made with, for its report, its export and the
    unit of its levels. */
struct AppliedCalibration
{
    std::optional<MicrophoneCalibrationFile> microphone;
    std::optional<InterfaceCalibrationFile> interfaceResponse;
    std::optional<SoundLevelCalibration> soundLevel;
    double sweepDbfs = 0.0; // the played sweep's level, which the levels in dB SPL are at

    /** What turns the response's levels in dB into dB SPL; none without a sound level. */
    std::optional<double> splOffsetDb() const;
};

/** The calibrations of every input channel that has one, by the device's channel number
    (from 0), and of every interface measured, by its device's name. */
struct Calibrations
{
    std::map<int, InputCalibration> inputs;
    std::map<juce::String, InterfaceCalibration> interfaces;
};

/** Takes the calibrations of the settings' (first) input and of the device into a measurement
    made through it: the microphone's and the interface's corrections join the analysis's.
    sweepDbfs is the level of the sweep that it plays. */
AppliedCalibration applyCalibrations (const Calibrations& calibrations, const juce::String& deviceName, MeasurementSettings& settings,
                                      double sweepDbfs);
