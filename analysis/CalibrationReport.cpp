#include "CalibrationReport.h"

#include "Measurements.h"
#include "Report.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double soundLevelReferenceHz = 1000.0;

juce::var offsetLevels (const std::vector<double>& levelsDb, double offsetDb)
{
    juce::Array<juce::var> levels;
    for (const auto level : levelsDb)
        levels.add (level + offsetDb);

    return levels;
}
juce::var objectOf (std::initializer_list<std::pair<const char*, juce::var>> properties)
{
    auto object = std::make_unique<juce::DynamicObject>();

    for (const auto& [name, value] : properties)
        object->setProperty (name, value);

    return object.release();
}
} // namespace

SoundLevelCalibration soundLevelFromCalibrator (double calibratorSplDb, const CalibratorTone& tone)
{
    return { splAtFullScale (calibratorSplDb, tone.levelDbfs),
             objectOf ({ { "calibratorSplDb", calibratorSplDb }, { "toneHz", tone.frequencyHz }, { "toneLevelDbfs", tone.levelDbfs } }) };
}

SoundLevelCalibration soundLevelFromSensitivity (double sensitivityMvPerPa, double fullScaleVolts)
{
    return { splAtFullScaleFromSensitivity (sensitivityMvPerPa, fullScaleVolts),
             objectOf ({ { "sensitivityMvPerPa", sensitivityMvPerPa }, { "fullScaleVolts", fullScaleVolts } }) };
}

double sweepPeakDbfs (const std::vector<float>& playedSweep)
{
    double peak = 0.0;

    for (const auto sample : playedSweep)
        peak = std::max (peak, (double) std::abs (sample));

    return toDb (peak);
}

double splOffsetDb (const SoundLevelCalibration& soundLevel, double sweepDbfs)
{
    return soundLevel.splAtFullScaleDb + sweepDbfs;
}

std::optional<double> levelAt1kHzDb (const ImpulseResponseAnalysis& analysis)
{
    const auto& response = analysis.response;

    if (soundLevelReferenceHz < analysis.validBand.lowHz || soundLevelReferenceHz > analysis.validBand.highHz || response.frequenciesHz.empty())
        return {};

    const auto nearest = std::min_element (response.frequenciesHz.begin(), response.frequenciesHz.end(), [] (double a, double b)
    {
        return std::abs (std::log (a / soundLevelReferenceHz)) < std::abs (std::log (b / soundLevelReferenceHz));
    });
    return response.smoothedMagnitudeDb[(size_t) (nearest - response.frequenciesHz.begin())];
}

juce::String soundLevelLine (const ImpulseResponseAnalysis& analysis, double offsetDb, double sweepDbfs)
{
    const auto atReference = levelAt1kHzDb (analysis);
    return "Level at 1 kHz: " + (atReference ? fixedText (*atReference + offsetDb, 1) + " dB SPL" : juce::String ("- (1 kHz lies outside the measured band)"))
         + " (the sweep at " + fixedText (sweepDbfs, 1) + " dBFS)";
}

juce::var soundPressureLevelJson (const ImpulseResponseAnalysis& analysis, double offsetDb)
{
    const auto atReference = levelAt1kHzDb (analysis);
    auto object = std::make_unique<juce::DynamicObject>();
    object->setProperty ("unit", "dB SPL");
    object->setProperty ("offsetDb", offsetDb);
    object->setProperty ("levelAt1kHz", atReference ? juce::var (*atReference + offsetDb) : juce::var());
    object->setProperty ("magnitude", offsetLevels (analysis.response.magnitudeDb, offsetDb));
    object->setProperty ("smoothedMagnitude", offsetLevels (analysis.response.smoothedMagnitudeDb, offsetDb));
    return object.release();
}

juce::var microphoneCalibrationJson (const MicrophoneCalibrationFile& microphone)
{
    const auto& calibration = microphone.calibration;
    auto object = std::make_unique<juce::DynamicObject>();
    object->setProperty ("file", microphone.file.getFullPathName());
    object->setProperty ("lowHz", calibration.range().lowHz);
    object->setProperty ("highHz", calibration.range().highHz);
    object->setProperty ("points", (int) calibration.frequenciesHz.size());
    object->setProperty ("phase", ! calibration.phasesDegrees.empty());
    object->setProperty ("sensitivity", calibration.sensitivity ? juce::var (*calibration.sensitivity) : juce::var());
    object->setProperty ("sensitivityUnit", calibration.sensitivity ? juce::var (calibration.sensitivityUnit) : juce::var());
    return object.release();
}

juce::var interfaceCalibrationJson (const InterfaceCalibrationFile& loopback)
{
    auto object = std::make_unique<juce::DynamicObject>();
    object->setProperty ("file", loopback.file.getFullPathName());
    object->setProperty ("lowHz", loopback.validBand.lowHz);
    object->setProperty ("highHz", loopback.validBand.highHz);
    return object.release();
}

juce::var soundLevelCalibrationJson (const std::optional<juce::File>& file, const SoundLevelCalibration& soundLevel, double sweepDbfs)
{
    auto object = std::make_unique<juce::DynamicObject>();
    object->setProperty ("file", file.has_value() ? juce::var (file->getFullPathName()) : juce::var());
    object->setProperty ("splAtFullScaleDb", soundLevel.splAtFullScaleDb);
    object->setProperty ("sweepLevelDbfs", sweepDbfs);
    object->setProperty ("source", soundLevel.source);
    return object.release();
}
