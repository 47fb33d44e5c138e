#pragma once

#include "Calibration.h"
#include "Deconvolution.h"
#include "SoundLevel.h"

#include <juce_core/juce_core.h>

#include <optional>
#include <vector>

// The calibrations of a measurement as its report records them, shared by the command line and
// the measurement window so that their reports read alike.

/** A microphone calibration file and what it holds. */
struct MicrophoneCalibrationFile
{
    juce::File file;
    MicrophoneCalibration calibration;
};

/** A loopback impulse response taken as the interface's own, and the band where it counts. */
struct InterfaceCalibrationFile
{
    juce::File file;
    FrequencyBand validBand;
};

/** The dB SPL that digital full scale stands for, and how it was found. */
struct SoundLevelCalibration
{
    double splAtFullScaleDb = 0.0;
    juce::var source; // what was measured or given, for the report
};

/** The figure from a calibrator of calibratorSplDb whose tone was measured; its source names
    the calibrator's level and the tone's frequency and level. */
SoundLevelCalibration soundLevelFromCalibrator (double calibratorSplDb, const CalibratorTone& tone);

/** The figure from the microphone's sensitivity and the input's full-scale voltage, which its
    source names. */
SoundLevelCalibration soundLevelFromSensitivity (double sensitivityMvPerPa, double fullScaleVolts);

/** The peak of a played sweep in dBFS, as a sine's level reads (AES17). */
double sweepPeakDbfs (const std::vector<float>& playedSweep);

/** What turns a response's level in dB into dB SPL for a sweep played at sweepDbfs. */
double splOffsetDb (const SoundLevelCalibration& soundLevel, double sweepDbfs);

/** The smoothed response's level at 1 kHz, in dB; none when 1 kHz lies outside the valid band. */
std::optional<double> levelAt1kHzDb (const ImpulseResponseAnalysis& analysis);

/** The response's level at 1 kHz in dB SPL, as printed with its figures: "Level at 1 kHz:
    87.3 dB SPL (the sweep at -6.0 dBFS)". */
juce::String soundLevelLine (const ImpulseResponseAnalysis& analysis, double offsetDb, double sweepDbfs);

/** The response in dB SPL on the grid of its frequency response: unit, offsetDb, levelAt1kHz,
    magnitude and smoothedMagnitude. */
juce::var soundPressureLevelJson (const ImpulseResponseAnalysis& analysis, double offsetDb);

/** The report's "microphoneCalibration": the file, its band, points, phase and sensitivity. */
juce::var microphoneCalibrationJson (const MicrophoneCalibrationFile& microphone);

/** The report's "interfaceCalibration": the file and the band where it counts. */
juce::var interfaceCalibrationJson (const InterfaceCalibrationFile& loopback);

/** The report's "soundLevelCalibration": the file (null when the figure came from elsewhere),
    the figure, the sweep's level and how the figure was found. */
juce::var soundLevelCalibrationJson (const std::optional<juce::File>& file, const SoundLevelCalibration& soundLevel, double sweepDbfs);
