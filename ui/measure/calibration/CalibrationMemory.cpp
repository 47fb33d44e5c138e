#include "CalibrationMemory.h"

#include <cmath>

namespace
{
    const juce::String calibrationsKey = "measureCalibrations";

    juce::var rememberedInput (int channel, const InputCalibration& calibration)
    {
        auto object = std::make_unique<juce::DynamicObject>();
        object->setProperty ("channel", channel);

        if (calibration.microphone.has_value())
            object->setProperty ("microphoneFile", calibration.microphone->file.getFullPathName());

        if (const auto& soundLevel = calibration.soundLevel)
        {
            object->setProperty ("splAtFullScaleDb", soundLevel->splAtFullScaleDb);
            object->setProperty ("soundLevelSource", soundLevel->source);
        }

        return object.release();
    }

    /** A figure edited by hand out of what any input reaches is left out, as a file of
        'calibrate' with one would be refused. */
    std::optional<SoundLevelCalibration> recalledSoundLevel (const juce::var& input)
    {
        const auto figure = input.getProperty ("splAtFullScaleDb", {});

        if (! figure.isDouble() && ! figure.isInt() && ! figure.isInt64())
            return {};

        const auto splAtFullScaleDb = (double) figure;

        if (! std::isfinite (splAtFullScaleDb) || splAtFullScaleDb < CalibrationLimits::lowestSplAtFullScaleDb
            || splAtFullScaleDb > CalibrationLimits::highestSplAtFullScaleDb)
            return {};

        return SoundLevelCalibration { splAtFullScaleDb, input.getProperty ("soundLevelSource", {}) };
    }

    std::optional<MicrophoneCalibrationFile> recalledMicrophone (const juce::var& input, int channel, juce::StringArray& problems)
    {
        const auto path = input.getProperty ("microphoneFile", {}).toString();

        if (path.isEmpty() || ! juce::File::isAbsolutePath (path))
            return {};

        const juce::File file (path);
        auto read = readMicrophoneCalibration (file);

        if (! read.calibration.has_value())
        {
            problems.add ("The microphone calibration of input " + juce::String (channel + 1) + " is no longer used: " + read.error);
            return {};
        }

        return MicrophoneCalibrationFile { file, std::move (*read.calibration) };
    }
} // namespace

RecalledCalibrations recallCalibrations (juce::PropertiesFile* settings)
{
    RecalledCalibrations recalled;

    if (settings == nullptr)
        return recalled;

    const auto inputs = juce::JSON::parse (settings->getValue (calibrationsKey));

    if (const auto* array = inputs.getArray())
        for (const auto& input : *array)
        {
            const auto channel = (int) input.getProperty ("channel", -1);

            if (channel < 0)
                continue;

            InputCalibration calibration { recalledMicrophone (input, channel, recalled.problems), recalledSoundLevel (input) };

            if (! calibration.isEmpty())
                recalled.calibrations[channel] = std::move (calibration);
        }

    return recalled;
}

void rememberCalibrations (juce::PropertiesFile* settings, const InputCalibrations& calibrations)
{
    if (settings == nullptr)
        return;

    juce::Array<juce::var> inputs;

    for (const auto& [channel, calibration] : calibrations)
        if (! calibration.isEmpty())
            inputs.add (rememberedInput (channel, calibration));

    settings->setValue (calibrationsKey, juce::JSON::toString (inputs, true));
}
