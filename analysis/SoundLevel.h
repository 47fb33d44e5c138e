#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <vector>

// Levels in dB SPL. Digital levels follow AES17: a full-scale sine reads 0 dBFS, so that a
// sweep's level in dBFS and a tone's RMS level compare directly.

/** The ranges that a calibration may come from; beyond them no calibrator, microphone or input
    reaches. Calibrators give 94 or 114 dB SPL, pistonphones more. */
namespace CalibrationLimits
{
    constexpr double lowestCalibratorSplDb = 40.0;
    constexpr double highestCalibratorSplDb = 160.0;
    constexpr double smallestSensitivityMvPerPa = 0.01;
    constexpr double largestSensitivityMvPerPa = 10000.0;
    constexpr double smallestFullScaleVolts = 0.001;
    constexpr double largestFullScaleVolts = 1000.0;
    constexpr double lowestSplAtFullScaleDb = 0.0;
    constexpr double highestSplAtFullScaleDb = 250.0;
} // namespace CalibrationLimits

/** The tone of an acoustic calibrator, found in a recording of it. */
struct CalibratorTone
{
    double frequencyHz = 0.0;
    double levelDbfs = 0.0; // its RMS, in the band around it, against a full-scale sine's
};

struct CalibratorToneOrError
{
    std::optional<CalibratorTone> tone;
    juce::String error; // empty when tone is set
};

/** Measures the strongest tone between 20 Hz and 20 kHz (at most 0.45 of the sample rate)
    over the middle of the recording, where a calibrator has settled, from the power of the
    spectrum in a narrow band around it: the noise outside does not raise it. Fails for a
    recording too short to measure, with non-finite samples, silent, reaching clipLevel, or
    holding no tone that stands at least 10 dB above everything else. */
CalibratorToneOrError measureCalibratorTone (const std::vector<double>& recording, double sampleRate, double clipLevel);

/** The sound pressure level that digital full scale stands for, from a calibrator of
    calibratorSplDb recorded at toneLevelDbfs. */
double splAtFullScale (double calibratorSplDb, double toneLevelDbfs);

/** The same from the microphone's sensitivity (mV/Pa) and the RMS voltage of a full-scale sine
    at the input. */
double splAtFullScaleFromSensitivity (double sensitivityMvPerPa, double fullScaleVolts);
