/*
 * Turns one chosen file of a saved measurement back into a MeasuredResult. The file's name gives
 * the set's name and number, from which the paths of both its files are rebuilt. The report is
 * parsed first and fills the settings, figures and analysis; then the impulse response is read and
 * checked against that analysis before its samples are put in. Each step hands back an error text,
 * empty on success, and the first one that is not empty ends the load with no measurement.
 */
#include "MeasurementLoad.h"

#include "analysis/Report.h"

#include <cmath>

namespace
{
    /** A chosen file's place in its set: the set's name, and its number if it has one. */
    struct SetName
    {
        // The number keeps its underscore, so that it can be put straight back into a file name or
        // the set's name.
        juce::String name, number; // number: "_2", or empty
    };

    // Takes the name apart from its end: first a number, then the suffix. "room_ir_2.wav" gives
    // the name "room" and the number "_2"; "room_2_ir.wav" gives "room_2" and no number, as "ir"
    // follows its last underscore.
    std::optional<SetName> setNameOf (const juce::File& file)
    {
        auto stem = file.getFileNameWithoutExtension();
        juce::String number;

        // The length is tested because containsOnly is true of an empty string: without it,
        // "room_ir_" would lose its last underscore as though that were a number.
        if (const auto last = stem.lastIndexOfChar ('_'); last > 0 && last + 1 < stem.length() && stem.substring (last + 1).containsOnly ("0123456789"))
        {
            number = stem.substring (last);
            stem = stem.substring (0, last);
        }

        // Suffix and extension must belong together, so "room_ir.json" is refused. The stem must
        // also be longer than the suffix, which refuses "_ir.wav", as its set would have an empty
        // name.
        for (const auto& [suffix, extension] : { std::pair<juce::String, juce::String> { "_ir", ".wav" }, { "_report", ".json" } })
            if (stem.endsWith (suffix) && stem.length() > suffix.length() && file.hasFileExtension (extension))
                return SetName { stem.dropLastCharacters (suffix.length()), number };

        return {};
    }

    // Doesn't stop at a field that cannot be read: readReport asks the shared reader for its
    // problem once, after all the fields. Any sweep type other than "linear" is taken as
    // exponential.
    SweepParameters sweepFromJson (ReportReader& read, const juce::var& json)
    {
        SweepParameters sweep;
        sweep.sweepType = read.text (json, "sweepType") == "linear" ? SweepType::Linear : SweepType::Exponential;
        sweep.startFrequencyHz = read.number (json, "startFrequencyHz");
        sweep.endFrequencyHz = read.number (json, "endFrequencyHz");
        sweep.sweepTimeSeconds = read.number (json, "sweepTimeSeconds");
        sweep.preSilenceSeconds = read.number (json, "preSilenceSeconds");
        sweep.postSilenceSeconds = read.number (json, "postSilenceSeconds");
        sweep.levelDbfs = read.number (json, "levelDbfs");
        sweep.sampleRate = read.number (json, "sampleRate");
        return sweep;
    }

    // An empty result marks a single measurement, and readReport then reads the device, channels
    // and takes, which it doesn't ask of an average. An averaging that is not recognised counts as
    // power.
    std::optional<AverageOrigin> averageFromJson (ReportReader& read, const juce::var& json)
    {
        if (! json.hasProperty ("average"))
            return {};

        const auto& average = read.object (json, "average");
        const auto averaging = responseAveragingFromString (read.text (average, "averaging"));
        return AverageOrigin { averaging.value_or (ResponseAveraging::power), read.texts (average, "of") };
    }

    /** The level of full scale that the report records, so that a set read back shows its
        levels in dB SPL as it did; the microphone's and interface's corrections are already in
        its response. Nothing for a report without one, or with figures that are no numbers. */
    void readSoundLevel (const juce::var& json, AppliedCalibration& calibration)
    {
        // In a report without this object the lookups below give void values, which fail the
        // number test, so the calibration stays as it was.
        const auto& soundLevel = json["soundLevelCalibration"];
        const auto isFiniteNumber = [] (const juce::var& value)
        {
            // The type is tested first because a var converts text too: the string "94" would
            // otherwise pass as 94.0.
            return (value.isDouble() || value.isInt() || value.isInt64()) && std::isfinite ((double) value);
        };

        // Both figures are needed; with only one of them, neither is set.
        if (! isFiniteNumber (soundLevel["splAtFullScaleDb"]) || ! isFiniteNumber (soundLevel["sweepLevelDbfs"]))
            return;

        calibration.soundLevel = SoundLevelCalibration { (double) soundLevel["splAtFullScaleDb"], soundLevel["source"] };
        calibration.sweepDbfs = (double) soundLevel["sweepLevelDbfs"];
    }

    /** The records of the corrections in the response, kept as they are for a later save. */
    void readCorrectionRecords (const juce::var& json, MeasuredResult& measured)
    {
        // Anything but an object, including a record that is absent, becomes a void var.
        const auto objectOrNothing = [] (const juce::var& record) { return record.isObject() ? record : juce::var(); };
        measured.microphoneRecord = objectOrNothing (json["microphoneCalibration"]);
        measured.interfaceRecord = objectOrNothing (json["interfaceCalibration"]);
    }

    /** What the report says of the measurement; the impulse response comes from its own file. */
    juce::String readReport (const juce::var& json, MeasuredResult& measured)
    {
        // One reader serves all the required fields, so a single look at its problem further down
        // covers them together.
        ReportReader read;
        measured.sweep.parameters = sweepFromJson (read, read.object (json, "sweep"));
        measured.average = averageFromJson (read, json);
        auto& result = measured.result;
        result.outcome = MeasurementResult::Outcome::measured;
        result.warnings = read.texts (json, "warnings");
        // The channel must exist before the reference to it is taken, and the list must not be
        // resized afterwards while that reference is in use. loadMeasurementSet also relies on
        // this one channel.
        result.channels.resize (1);
        auto& channel = result.channels.front();

        if (! measured.average.has_value())
        {
            measured.deviceName = read.text (json, "device");
            // The report counts channels from 1 and the settings from 0: "outputChannel": 1
            // becomes 0. The input and loopback channels are shifted in the same way.
            measured.settings.outputChannels = { read.integer (json, "outputChannel") - 1 };
            channel.inputChannel = read.integer (json, "inputChannel") - 1;
            measured.settings.inputChannels = { channel.inputChannel };

            // The loopback channel is optional, so it is looked up directly first; asking the
            // reader for it only when present keeps its absence from counting as a problem.
            if (! json["loopbackChannel"].isVoid())
                measured.settings.loopbackChannel = read.integer (json, "loopbackChannel") - 1;

            result.takes = read.integer (json, "takes");
            channel.takePeaksDbfs = read.numbers (json, "takePeaksDbfs");
            result.timeReference = read.text (json, "timeReference") == toString (TimeReference::loopback) ? TimeReference::loopback
                                                                                                      : TimeReference::reportedLatency;
            result.timeZeroShiftSamples = read.integer (json, "timeZeroShiftSamples");
        }

        const auto& analysisJson = read.object (json, "measurement");

        // Checked before the analysis is parsed, so that a field missing above is reported rather
        // than whatever would follow from it.
        if (read.problem().isNotEmpty())
            return read.problem();

        auto analysed = analysisFromJson (analysisJson);

        if (! analysed.analysis.has_value())
            return analysed.error;

        channel.analysis = std::move (*analysed.analysis);
        // These last two only read optional parts and cannot fail the load.
        readSoundLevel (json, measured.calibration);
        readCorrectionRecords (json, measured);
        return {};
    }

    // Needs the analysis already filled from the report, since its sample rate and time zero are
    // what the recording is held against.
    juce::String readResponse (const juce::File& irFile, const juce::File& reportFile, const juce::var& json, ImpulseResponseAnalysis& analysis)
    {
        auto read = readRecording (irFile);

        if (! read.recording.has_value())
            return read.error;

        const auto& recording = *read.recording;
        // A report without this figure gives 0 here, which no recording can pass: the time zero
        // index must lie below the number of samples.
        const auto expectedLength = (int) json["measurement"]["impulseResponseSamples"];

        // The index is checked as well as length and rate, because it must point into the samples:
        // with 48000 of them, 47999 is the last one allowed.
        if (recording.numSamples() != expectedLength || recording.sampleRate != analysis.sampleRate
            || ! juce::isPositiveAndBelow (analysis.timeZeroIndex, recording.numSamples()))
            return irFile.getFileName() + " does not belong to " + reportFile.getFileName() + ": it holds "
                 + juce::String (recording.numSamples()) + " samples at " + juce::String (recording.sampleRate) + " Hz, the report tells of "
                 + juce::String (expectedLength) + " at " + juce::String (analysis.sampleRate) + " Hz.";

        // Only the first channel is used; further ones are ignored.
        const auto& samples = recording.channels.front();
        analysis.impulseResponse.assign (samples.begin(), samples.end());
        return {};
    }

    LoadedMeasurement failedLoad (const juce::String& error)
    {
        return { nullptr, {}, error };
    }
} // namespace

LoadedMeasurement loadMeasurementSet (const juce::File& chosen)
{
    const auto set = setNameOf (chosen);

    if (! set.has_value())
        return failedLoad (chosen.getFileName() + " is not a measurement's <name>_ir.wav or <name>_report.json.");

    const auto folder = chosen.getParentDirectory();
    // Both names are built again from the set, so either choice leads to the same pair:
    // "room_report_2.json" leads to "room_ir_2.wav" as well.
    const auto irFile = folder.getChildFile (set->name + "_ir" + set->number + ".wav");
    const auto reportFile = folder.getChildFile (set->name + "_report" + set->number + ".json");

    if (! reportFile.existsAsFile())
        return failedLoad (reportFile.getFileName() + " is missing: it holds the measurement's figures.");

    juce::var json;

    // Text can be valid JSON and still no report, such as "[1, 2]"; that parses, so it is refused
    // separately with its own message.
    if (const auto parsed = juce::JSON::parse (reportFile.loadFileAsString(), json); parsed.failed() || ! json.isObject())
        return failedLoad (reportFile.getFileName() + " is not a measurement's report: "
                           + (parsed.failed() ? parsed.getErrorMessage() : juce::String ("it holds no JSON object.")));

    // Filled in through a pointer that can write, then handed out as one to const. On a failure it
    // is dropped, however much was already read.
    auto measured = std::make_shared<MeasuredResult>();

    if (const auto error = readReport (json, *measured); error.isNotEmpty())
        return failedLoad (reportFile.getFileName() + " is damaged: " + error);

    if (const auto error = readResponse (irFile, reportFile, json, measured->result.channels.front().analysis); error.isNotEmpty())
        return failedLoad (error);

    return { std::move (measured), set->name + set->number, {} };
}
