#include "cli/Command.h"

#include "analysis/Report.h"
#include "analysis/SoundLevel.h"
#include "cli/OutputChecks.h"
#include "cli/SoundLevelFile.h"
#include "cli/StagedFiles.h"
#include "output/FileWriter.h"

namespace
{
std::vector<OptionSection> calibrateSections()
{
    return { { "From a recording of a calibrator",
               { { "spl", {}, "DB", "Level of the calibrator's tone in dB SPL, as written on it: 94 or 114 for most, "
                                    + numberText (CalibrationLimits::lowestCalibratorSplDb) + " to " + numberText (CalibrationLimits::highestCalibratorSplDb), {} },
                 { "channel", "c", "N", "Channel of the recording that holds the tone, counted from 1", "1" } } },
             { "From data sheets, without a recording",
               { { "sensitivity", {}, "MV_PER_PA", "The microphone's sensitivity in mV/Pa, " + numberText (CalibrationLimits::smallestSensitivityMvPerPa)
                                                     + " to " + numberText (CalibrationLimits::largestSensitivityMvPerPa), {} },
                 { "full-scale-volts", {}, "V", "RMS voltage of a full-scale sine at the input, at its gain setting, "
                                                 + numberText (CalibrationLimits::smallestFullScaleVolts) + " to " + numberText (CalibrationLimits::largestFullScaleVolts), {} } } },
             { "Output",
               { { "output", "o", "FILE", "Save the calibration as JSON to FILE, for the --spl-cal of deconvolve and measure", {} } } } };
}

/** What a calibrate command line asks for. */
struct CalibrateRequest
{
    std::optional<juce::File> recordingFile; // without it, the sensitivity and full scale give the level
    int channel = 1;
    double calibratorSplDb = 0.0;
    double sensitivityMvPerPa = 0.0;
    double fullScaleVolts = 0.0;
    std::optional<juce::File> outputFile;
};

CalibrateRequest calibrateRequestFrom (const ParsedArguments& arguments)
{
    CalibrateRequest request;
    request.outputFile = fileOption (arguments, "output");
    const auto fromSheets = arguments.has ("sensitivity") || arguments.has ("full-scale-volts");

    if (fromSheets)
    {
        for (const auto* option : { "spl", "channel" })
            if (arguments.has (option))
                throw UsageError ("option '" + optionLabel (option) + "' is for a recording, not for '--sensitivity' and '--full-scale-volts'");

        if (! arguments.operands().isEmpty())
            throw UsageError ("unexpected operand '" + arguments.operands()[0] + "': '--sensitivity' and '--full-scale-volts' need no recording");

        if (! arguments.has ("sensitivity") || ! arguments.has ("full-scale-volts"))
            throw UsageError ("options '--sensitivity' and '--full-scale-volts' go together: give both");

        request.sensitivityMvPerPa = rangedNumberOption (arguments, "sensitivity", CalibrationLimits::smallestSensitivityMvPerPa, CalibrationLimits::largestSensitivityMvPerPa, "mV/Pa");
        request.fullScaleVolts = rangedNumberOption (arguments, "full-scale-volts", CalibrationLimits::smallestFullScaleVolts, CalibrationLimits::largestFullScaleVolts, "V");
        return request;
    }

    request.recordingFile = fileOperand (arguments, "recording of the calibrator");

    if (! arguments.has ("spl"))
        throw UsageError ("no calibrator level given: give '--spl' with the level written on the calibrator (94 or 114 dB SPL for most)");

    request.calibratorSplDb = rangedNumberOption (arguments, "spl", CalibrationLimits::lowestCalibratorSplDb, CalibrationLimits::highestCalibratorSplDb, "dB SPL");

    if (arguments.has ("channel"))
        request.channel = channelOption (arguments, "channel", *request.recordingFile, "recording");

    return request;
}

SoundLevelCalibration calibrationFromRecording (const CalibrateRequest& request)
{
    const auto recording = readRecordingOrFail (*request.recordingFile, request.channel, "a recording");
    const auto measured = measureCalibratorTone (recording.channels.front(), recording.sampleRate, recording.clipLevel());

    if (! measured.tone.has_value())
        throw RunError (request.recordingFile->getFullPathName() + ": " + measured.error);

    auto calibration = soundLevelFromCalibrator (request.calibratorSplDb, *measured.tone);
    auto* source = calibration.source.getDynamicObject();
    source->setProperty ("recording", request.recordingFile->getFullPathName());
    source->setProperty ("channel", request.channel);
    return calibration;
}

void runCalibrate (const ParsedArguments& arguments, const Console& console)
{
    const auto request = calibrateRequestFrom (arguments);

    if (request.outputFile.has_value() && request.recordingFile.has_value())
        refuseClashingFiles ({ { "the recording", *request.recordingFile } }, { { "option '--output'", *request.outputFile } });

    const auto calibration = request.recordingFile.has_value()
                               ? calibrationFromRecording (request)
                               : soundLevelFromSensitivity (request.sensitivityMvPerPa, request.fullScaleVolts);

    if (request.outputFile.has_value())
    {
        StagedFiles staged;
        staged.stage (*request.outputFile, jsonWriter (toJson (calibration)));
        staged.commit();
    }

    if (console.wantsJson())
    {
        console.printJson (toJson (calibration));
        return;
    }

    if (request.recordingFile.has_value())
        console.print ("Tone: " + fixedText ((double) calibration.source["toneHz"], 1) + " Hz at " + fixedText ((double) calibration.source["toneLevelDbfs"], 2)
                       + " dBFS (channel " + juce::String (request.channel) + " of " + request.recordingFile->getFullPathName() + ")");

    console.print ("Full scale: " + fixedText (calibration.splAtFullScaleDb, 2) + " dB SPL (a full-scale sine, 0 dBFS)");

    if (request.outputFile.has_value())
        console.print ("Wrote " + request.outputFile->getFullPathName());
}
} // namespace

Command calibrateCommand()
{
    return { "calibrate",
             "the calibration",
             "Find the dB SPL that digital full scale stands for, from a calibrator's tone",
             "[RECORDING]",
             { "Measures the tone of an acoustic calibrator in RECORDING (WAV, AIFF or FLAC), made with the "
               "microphone and input, at the gain, that the measurements will use, and prints the sound pressure "
               "level that digital full scale then stands for: a sine at 0 dBFS. The tone's RMS level is taken "
               "from a narrow band around it, over the middle of the recording, so that noise and hum do not "
               "raise it. A silent or clipped recording, or one without a clear tone, fails with exit status 1.",
               "Without a recording, --sensitivity and --full-scale-volts give the same figure from the "
               "microphone's and the interface's data sheets.",
               "With --output, the figure is saved to a small JSON file; deconvolve and measure take it with "
               "--spl-cal and then give the responses in dB SPL at the sweep's level." },
             calibrateSections(),
             { "arvenstrom-cli calibrate tone.wav --spl 94 -o level.json",
               "Measure a 94 dB SPL calibrator recorded in tone.wav and save the calibration to level.json.",
               "arvenstrom-cli calibrate --sensitivity 12.5 --full-scale-volts 1.228 -o level.json",
               "Compute it from a 12.5 mV/Pa microphone on an input whose full scale is +4 dBu (1.228 V)." },
             runCalibrate };
}
