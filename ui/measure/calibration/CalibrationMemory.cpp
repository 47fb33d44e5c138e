/*
 * Keeps the calibrations as one JSON text under a single key of the settings and rebuilds them
 * from it. Microphone and interface files are stored as paths and read anew at recall, so what
 * counts is what they hold then. Each entry is checked by itself: one that cannot be used is
 * skipped without costing the others. Storing replaces the whole text, so callers must pass the
 * complete set.
 */
#include "CalibrationMemory.h"

#include <cmath>

namespace
{
    const juce::String calibrationsKey = "measureCalibrations";

    // A part that is not calibrated leaves its properties out, which recalling reads as none.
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

        // The var takes over the reference-counted object, so unique_ptr must let go of it.
        return object.release();
    }

    /** A figure edited by hand out of what any input reaches is left out, as a file of
        'calibrate' with one would be refused. */
    std::optional<SoundLevelCalibration> recalledSoundLevel (const juce::var& input)
    {
        const auto figure = input.getProperty ("splAtFullScaleDb", {});

        // JSON yields 120 as an integer and 120.5 as a double, so both kinds count; a text such as
        // "120" does not.
        if (! figure.isDouble() && ! figure.isInt() && ! figure.isInt64())
            return {};

        const auto splAtFullScaleDb = (double) figure;

        // The test for finite comes first because NaN compares false with both limits and would
        // pass them.
        if (! std::isfinite (splAtFullScaleDb) || splAtFullScaleDb < CalibrationLimits::lowestSplAtFullScaleDb
            || splAtFullScaleDb > CalibrationLimits::highestSplAtFullScaleDb)
            return {};

        return SoundLevelCalibration { splAtFullScaleDb, input.getProperty ("soundLevelSource", {}) };
    }

    std::optional<MicrophoneCalibrationFile> recalledMicrophone (const juce::var& input, int channel, juce::StringArray& problems)
    {
        const auto path = input.getProperty ("microphoneFile", {}).toString();

        // No path is the ordinary case of an input without a microphone file, so it adds no
        // problem line.
        if (path.isEmpty() || ! juce::File::isAbsolutePath (path))
            return {};

        const juce::File file (path);
        auto read = readMicrophoneCalibration (file);

        if (! read.calibration.has_value())
        {
            // Channels count from 0 here but from 1 for the user: channel 0 is named input 1.
            problems.add ("The microphone calibration of input " + juce::String (channel + 1) + " is no longer used: " + read.error);
            return {};
        }

        return MicrophoneCalibrationFile { file, std::move (*read.calibration) };
    }

    juce::var rememberedInterface (const juce::String& device, const InterfaceCalibration& calibration)
    {
        auto object = std::make_unique<juce::DynamicObject>();
        object->setProperty ("device", device);
        object->setProperty ("file", calibration.file.file.getFullPathName());
        return object.release();
    }

    // Adds one device's calibration under its name, or a problem line when its file no longer
    // reads. An entry without a device or a full path is passed over silently.
    void recallInterface (const juce::var& remembered, RecalledCalibrations& recalled)
    {
        const auto device = remembered.getProperty ("device", {}).toString();
        const auto path = remembered.getProperty ("file", {}).toString();

        if (device.isEmpty() || ! juce::File::isAbsolutePath (path))
            return;

        auto read = readInterfaceCalibration (juce::File (path));

        if (! read.calibration.has_value())
            return recalled.problems.add ("The interface calibration of " + device + " is no longer used: " + read.error);

        // Where a device is listed twice, emplace keeps the first entry; for inputs, the later one
        // wins.
        recalled.calibrations.interfaces.emplace (device, std::move (*read.calibration));
    }
} // namespace

RecalledCalibrations recallCalibrations (juce::PropertiesFile* settings)
{
    RecalledCalibrations recalled;

    if (settings == nullptr)
        return recalled;

    // With nothing stored, parsing gives no object, both arrays below come out null and the result
    // stays empty.
    const auto remembered = juce::JSON::parse (settings->getValue (calibrationsKey));

    if (const auto* interfaces = remembered["interfaces"].getArray())
        for (const auto& device : *interfaces)
            recallInterface (device, recalled);

    if (const auto* array = remembered["inputs"].getArray())
        for (const auto& input : *array)
        {
            // A missing channel reads as -1 and is skipped with the negative ones.
            const auto channel = (int) input.getProperty ("channel", -1);

            if (channel < 0)
                continue;

            InputCalibration calibration { recalledMicrophone (input, channel, recalled.problems), recalledSoundLevel (input) };

            // When neither part could be brought back, the input gets no entry, just as if it had
            // never been calibrated.
            if (! calibration.isEmpty())
                recalled.calibrations.inputs[channel] = std::move (calibration);
        }

    return recalled;
}

void rememberCalibrations (juce::PropertiesFile* settings, const Calibrations& calibrations)
{
    if (settings == nullptr)
        return;

    juce::Array<juce::var> inputs, interfaces;

    for (const auto& [channel, calibration] : calibrations.inputs)
        if (! calibration.isEmpty())
            inputs.add (rememberedInput (channel, calibration));

    for (const auto& [device, calibration] : calibrations.interfaces)
        interfaces.add (rememberedInterface (device, calibration));

    auto remembered = std::make_unique<juce::DynamicObject>();
    remembered->setProperty ("inputs", inputs);
    remembered->setProperty ("interfaces", interfaces);
    // The text goes on one line. Devices or inputs missing from the set passed in are forgotten
    // with the old text.
    settings->setValue (calibrationsKey, juce::JSON::toString (remembered.release(), true));
}

juce::File interfaceCalibrationFolder (juce::PropertiesFile* settings)
{
    // Without settings there is no folder to sit beside, so the system's temporary folder serves.
    const auto settingsFolder = settings != nullptr ? settings->getFile().getParentDirectory()
                                                    : juce::File::getSpecialLocation (juce::File::tempDirectory);
    return settingsFolder.getChildFile ("Interface calibrations");
}
