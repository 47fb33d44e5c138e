#include "cli/SoundLevelFile.h"

#include "cli/Arguments.h"
#include "cli/Command.h"

namespace
{
constexpr juce::int64 largestSoundLevelFileBytes = 1 << 16;
} // namespace

juce::var toJson (const SoundLevelCalibration& calibration)
{
    auto object = std::make_unique<juce::DynamicObject>();
    object->setProperty ("program", versionText());
    object->setProperty ("splAtFullScaleDb", calibration.splAtFullScaleDb);
    object->setProperty ("unit", "dB SPL for a full-scale sine (0 dBFS)");
    object->setProperty ("source", calibration.source);
    return object.release();
}

SoundLevelCalibration readSoundLevelCalibration (const juce::File& file)
{
    refuseFolder (file, "a sound level calibration");
    const auto fail = [&file] (const juce::String& problem) { return RunError (file.getFullPathName() + ": " + problem); };

    if (! file.existsAsFile())
        throw fail ("no such file");

    if (file.getSize() > largestSoundLevelFileBytes)
        throw fail ("is too large to be a sound level calibration, as 'calibrate' writes it");

    const auto json = juce::JSON::parse (file.loadFileAsString());
    const auto figure = json.getProperty ("splAtFullScaleDb", {});

    if (! figure.isDouble() && ! figure.isInt() && ! figure.isInt64())
        throw fail ("holds no 'splAtFullScaleDb' figure: not a sound level calibration, as 'calibrate' writes it");

    const auto splAtFullScaleDb = (double) figure;

    if (! std::isfinite (splAtFullScaleDb) || splAtFullScaleDb < CalibrationLimits::lowestSplAtFullScaleDb
        || splAtFullScaleDb > CalibrationLimits::highestSplAtFullScaleDb)
        throw fail ("its 'splAtFullScaleDb' of " + juce::String (splAtFullScaleDb) + " is outside " + numberText (CalibrationLimits::lowestSplAtFullScaleDb)
                    + " to " + numberText (CalibrationLimits::highestSplAtFullScaleDb) + " dB SPL");

    return { splAtFullScaleDb, json.getProperty ("source", {}) };
}
