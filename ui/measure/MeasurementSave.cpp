/*
 * Turns one finished measurement into the files that saving and exporting write, and into the
 * requests that carry those sets to the dialogs and to the worker. A request holds its data inside
 * a lambda; calling it with a typed name builds a list of name suffixes, extensions and writers,
 * and running a writer then produces one file. Many writers only refer to the request's data, so
 * the request has to live until they have run. The JSON report is composed while the list is
 * built, whereas the exported texts are composed as they are written. The first channel of the
 * result is the one reported and exported, so the result must have at least one.
 */
#include "MeasurementSave.h"

#include "analysis/GateAnalysis.h"
#include "analysis/Report.h"
#include "analysis/ResponseExport.h"

namespace
{
    // Channels count from 0 in the code and from 1 in the report: channel 0 is written as 1.
    // Without a channel the void var becomes null in the JSON, so the key is still there.
    juce::var channelNumber (std::optional<int> channel)
    {
        return channel.has_value() ? juce::var (*channel + 1) : juce::var();
    }

    juce::var sweepJson (const SweepParameters& parameters)
    {
        auto sweep = std::make_unique<juce::DynamicObject>();
        sweep->setProperty ("sweepType", parameters.sweepType == SweepType::Exponential ? "exponential" : "linear");
        sweep->setProperty ("startFrequencyHz", parameters.startFrequencyHz);
        sweep->setProperty ("endFrequencyHz", parameters.endFrequencyHz);
        sweep->setProperty ("sweepTimeSeconds", parameters.sweepTimeSeconds);
        sweep->setProperty ("preSilenceSeconds", parameters.preSilenceSeconds);
        sweep->setProperty ("postSilenceSeconds", parameters.postSilenceSeconds);
        sweep->setProperty ("levelDbfs", parameters.levelDbfs);
        sweep->setProperty ("sampleRate", parameters.sampleRate);
        // The var made from the released pointer takes over by reference count, so the object is
        // freed with the last var that holds it.
        return sweep.release();
    }

    juce::var averageJson (const AverageOrigin& origin)
    {
        auto average = std::make_unique<juce::DynamicObject>();
        average->setProperty ("averaging", toString (origin.averaging));
        average->setProperty ("of", juce::var (origin.names));
        return average.release();
    }

    /** The name typed without its extension when that is one of extensions (given without the
        dot), and the extension to write: that one, or else the first of extensions. */
    std::pair<juce::String, juce::String> nameAndExtension (const juce::String& typed, const juce::StringArray& extensions)
    {
        // With no dot in the name this returns the whole of it, so a name typed as plain "txt"
        // would pass for an extension; the test for a dot below prevents that.
        const auto extension = typed.fromLastOccurrenceOf (".", false, false);

        // The comparison ignores case and the extension is written in lower case: "Left.TXT" gives
        // "Left" and ".txt".
        if (typed.containsChar ('.') && extensions.contains (extension, true))
            return { typed.upToLastOccurrenceOf (".", false, false).trim(), "." + extension.toLowerCase() };

        // An ending that is not in the list stays part of the name: "take 1.2" keeps its ".2" and
        // gets the first extension added. The list must therefore not be empty.
        return { typed, "." + extensions[0] };
    }

    /** Where the response came from: the device and channels, or what an average was made of. */
    juce::String exportOrigin (const MeasuredResult& measured)
    {
        // Averages are dealt with first, as they have no device or channels to name.
        if (const auto& average = measured.average)
            return "Frequency response: the " + toString (average->averaging) + " average of " + average->names.joinIntoString (", ");

        auto origin = "Frequency response measured on " + measured.deviceName;

        // The output channel is left out when the settings list none.
        if (! measured.settings.outputChannels.empty())
            origin << ", output channel " << (measured.settings.outputChannels.front() + 1);

        return origin + ", input channel " + juce::String (measured.result.channels.front().inputChannel + 1);
    }

    // Reads the sound level calibration without checking for it, so call this only when there is
    // one, as exportComments does.
    juce::String soundLevelComment (const AppliedCalibration& calibration)
    {
        return "Magnitude in dB SPL at the sweep's level of " + fixedText (calibration.sweepDbfs, 1) + " dBFS (full scale at "
             + fixedText (calibration.soundLevel->splAtFullScaleDb, 2) + " dB SPL), not in dB re 1";
    }

    /** The calibration files named by a measurement, or by the report it was read back from. */
    juce::String microphoneFileOf (const MeasuredResult& measured)
    {
        // The applied calibration comes before the record. A record that was never set is a void
        // var, whose "file" reads as an empty string, and exportComments then leaves the line out.
        const auto& microphone = measured.calibration.microphone;
        return microphone.has_value() ? microphone->file.getFullPathName() : measured.microphoneRecord["file"].toString();
    }

    juce::String interfaceFileOf (const MeasuredResult& measured)
    {
        const auto& loopback = measured.calibration.interfaceResponse;
        return loopback.has_value() ? loopback->file.getFullPathName() : measured.interfaceRecord["file"].toString();
    }

    juce::StringArray exportComments (const MeasuredResult& measured, const std::optional<GatedResponse>& gated)
    {
        const auto& channel = measured.result.channels.front();
        juce::StringArray comments { exportOrigin (measured) };

        if (gated.has_value())
            comments.add (gatedResponseComment (*gated));

        for (const auto& [what, file] : { std::pair { "Microphone", microphoneFileOf (measured) }, std::pair { "Interface", interfaceFileOf (measured) } })
            if (file.isNotEmpty())
                comments.add (juce::String (what) + " calibration: " + file);

        if (measured.calibration.soundLevel.has_value())
            comments.add (soundLevelComment (measured.calibration));

        // The notes on the columns follow those on where the data came from, whichever of the
        // optional lines above are present.
        comments.addArray (frequencyResponseColumnComments (channel.analysis.figures.latencyMs));
        return comments;
    }

    /** A writer of the text that makeText makes when it writes: on the worker, as a long
        response's curves take a while, and not on the message thread, which asks only for names. */
    FileWriter laterTextWriter (std::function<juce::String()> makeText)
    {
        // Each run of the writer makes the text anew and passes it straight to a textWriter, whose
        // result becomes that of the whole write.
        return [makeText = std::move (makeText)] (const juce::File& file) { return textWriter (makeText()) (file); };
    }

    /** The room's curves, or else the broadband one measured here, failing the set as a whole
        when there is none to be had. */
    FileWriter decayCurveWriter (const ImpulseResponseAnalysis& analysis, const std::optional<RoomAcoustics>& room)
    {
        // Only a reference to room is kept. In an export it refers to the copy inside the
        // request's lambda, not to a local of the caller.
        if (room.has_value())
            return laterTextWriter ([&room] { return decayCurvesCsv (*room); });

        // Not a laterTextWriter, since a function that returns only text has no way to report that
        // the analysis found no decay.
        return [&analysis] (const juce::File& file)
        {
            const auto broadband = analyseBroadband (analysis.impulseResponse, analysis.sampleRate);

            if (! broadband.acoustics.has_value())
                return juce::Result::fail ("No decay curve: " + broadband.error);

            // The list points into the local broadband, which works because the CSV text is
            // complete before this lambda returns.
            return textWriter (decayCurvesCsv ({ &*broadband.acoustics })) (file);
        };
    }

    /** A response as exported: in dB SPL once the level is calibrated. */
    FrequencyResponse inExportedLevels (FrequencyResponse response, const MeasuredResult& measured)
    {
        // Without a level calibration the offset is 0 and the levels stay as they are. With an
        // offset of 110 dB, a level of -20 dB is exported as 90 dB SPL.
        const auto offset = measured.calibration.splOffsetDb().value_or (0.0);

        // Both curves move by the same offset so that they stay comparable. The response is a
        // parameter taken by value, so the measurement's own levels do not change.
        for (auto* levels : { &response.magnitudeDb, &response.smoothedMagnitudeDb })
            for (auto& level : *levels)
                level += offset;

        return response;
    }

    /** The calibrations applied, under the names of the command line's report. */
    void addCalibrationsToReport (juce::DynamicObject& report, const MeasuredResult& measured)
    {
        const auto& calibration = measured.calibration;
        const auto& analysis = measured.result.channels.front().analysis;
        // A set that was read back has no calibration applied but carries the earlier report's
        // record, which is passed on unchanged. With neither, the record is a void var and the key
        // is written as null.
        report.setProperty ("microphoneCalibration", calibration.microphone.has_value() ? microphoneCalibrationJson (*calibration.microphone) : measured.microphoneRecord);
        report.setProperty ("interfaceCalibration", calibration.interfaceResponse.has_value() ? interfaceCalibrationJson (*calibration.interfaceResponse) : measured.interfaceRecord);
        report.setProperty ("soundLevelCalibration", calibration.soundLevel.has_value()
                                                         ? soundLevelCalibrationJson ({}, *calibration.soundLevel, calibration.sweepDbfs)
                                                         : juce::var());

        // The levels in dB SPL go under a key of their own, beside the "measurement" figures
        // rather than in place of them. Without an offset the key is missing, not null.
        if (const auto offset = calibration.splOffsetDb())
            report.setProperty ("soundPressureLevel", soundPressureLevelJson (analysis, *offset));
    }

    // A var cannot hold a vector, so the values are copied in order into a JUCE array. No values
    // give an empty array, not null.
    juce::var numbers (const std::vector<double>& values)
    {
        juce::Array<juce::var> array;
        for (auto value : values)
            array.add (value);

        return array;
    }
} // namespace

juce::var measurementReportJson (const MeasuredResult& measured, const std::optional<RoomAcoustics>& room)
{
    const auto& result = measured.result;
    const auto& channel = result.channels.front();

    auto report = std::make_unique<juce::DynamicObject>();
    report->setProperty ("sweep", sweepJson (measured.sweep.parameters));

    // An average must not reach the other branch: it has no output channels, and front() on an
    // empty list is undefined.
    if (measured.average.has_value())
    {
        report->setProperty ("average", averageJson (*measured.average));
    }
    else
    {
        report->setProperty ("device", measured.deviceName);
        report->setProperty ("outputChannel", measured.settings.outputChannels.front() + 1);
        report->setProperty ("inputChannel", channel.inputChannel + 1);
        report->setProperty ("loopbackChannel", channelNumber (measured.settings.loopbackChannel));
        report->setProperty ("takes", result.takes);
        report->setProperty ("takePeaksDbfs", numbers (channel.takePeaksDbfs));
        report->setProperty ("timeReference", toString (result.timeReference));
        report->setProperty ("timeZeroShiftSamples", result.timeZeroShiftSamples);
    }

    report->setProperty ("warnings", juce::var (result.warnings));
    report->setProperty ("measurement", toJson (channel.analysis));
    addCalibrationsToReport (*report, measured);

    // Without room acoustics the report has no "room" key at all.
    if (room.has_value())
        report->setProperty ("room", toJson (*room));

    return report.release();
}

std::vector<SetFile> measurementFiles (const MeasuredResult& measured,
                                       const std::optional<RoomAcoustics>& room,
                                       const RenderedPictures& pictures)
{
    const auto& channel = measured.result.channels.front();
    const auto sampleRate = channel.analysis.sampleRate;

    std::vector<SetFile> files { { "_ir", ".wav", monoWavWriter (channel.analysis.impulseResponse, 1.0f, sampleRate, BitDepth::Float32) } };

    // Measurements read back from files have no recording, and then no file is listed rather than
    // an empty one.
    if (! channel.averagedRecording.empty())
        files.push_back ({ "_recording", ".wav", monoWavWriter (channel.averagedRecording, sampleRate, BitDepth::Float32) });

    // The report's text is made here, each time the list is built, even when the caller wants only
    // the names.
    files.push_back ({ "_report", ".json", textWriter (juce::JSON::toString (measurementReportJson (measured, room)) + "\n") });

    for (const auto& [name, image] : pictures)
        files.push_back ({ "_" + name, ".png", pngWriter (image) });

    return files;
}

NamedFileSet exportedDataFiles (const MeasuredResult& measured,
                                const std::optional<RoomAcoustics>& room,
                                const juce::String& typedName,
                                const std::optional<GatedResponse>& gated)
{
    const auto& analysis = measured.result.channels.front().analysis;
    const auto [name, extension] = nameAndExtension (typedName, frequencyResponseExtensions());
    // Captures references to the caller's objects, as analysis is itself a reference into
    // measured. Capturing a true local here would leave the writer with a dangling reference once
    // this function returns.
    const auto response = [&measured, &analysis, &gated]
    {
        // The gate replaces only the response. The latency, turned from samples into seconds,
        // still comes from the analysis of the whole measurement.
        return frequencyResponseText (inExportedLevels (gated.has_value() ? gated->response : analysis.response, measured),
                                      analysis.figures.latencySamples / analysis.sampleRate,
                                      exportComments (measured, gated));
    };

    // The typed extension applies to the response alone: "Left.txt" gives Left.txt, Left_etc.csv
    // and Left_decay.csv.
    return { name,
             { { "", extension, laterTextWriter (response) },
               { "_etc", ".csv", laterTextWriter ([&analysis] { return energyTimeCsv (analysis.impulseResponse, analysis.timeZeroIndex, analysis.sampleRate); }) },
               { "_decay", ".csv", decayCurveWriter (analysis, room) } } };
}

NamedFileSet pictureFile (const juce::Image& picture, const juce::String& typedName)
{
    // "plot" and "plot.PNG" both give plot.png, while "plot.jpg" gives plot.jpg.png.
    const auto [name, extension] = nameAndExtension (typedName, { "png" });
    return { name, { { "", extension, pngWriter (picture) } } };
}

// The lambda owns the measurement, room and pictures, and hands out references to its own copies
// when called. It moves nothing out of them, so it can be called repeatedly and from both threads.
// Writers made by a copy of the function refer to that copy's data, so the copy must outlive them.
// The typed name is used whole, without removing an extension.
SharedSaveRequest measurementSaveRequest (std::shared_ptr<const MeasuredResult> measured,
                                          std::optional<RoomAcoustics> room,
                                          RenderedPictures pictures,
                                          const juce::File& suggested)
{
    return std::make_shared<const SaveRequest> (SaveRequest {
        suggested,
        [measured = std::move (measured), room = std::move (room), pictures = std::move (pictures)] (const juce::String& typedName)
        {
            return NamedFileSet { typedName, measurementFiles (*measured, room, pictures) };
        },
        "the measurement's files",
        "Files of a measurement",
        "Saving the measurement",
        "Measurement saved:" });
}

// Ownership works as in measurementSaveRequest, with the gated response held as well. The set's
// name can differ from the typed one here, because a known extension is taken off.
SharedSaveRequest dataExportRequest (std::shared_ptr<const MeasuredResult> measured,
                                     std::optional<RoomAcoustics> room,
                                     const juce::File& suggested,
                                     std::optional<GatedResponse> gated)
{
    return std::make_shared<const SaveRequest> (SaveRequest {
        suggested,
        [measured = std::move (measured), room = std::move (room), gated = std::move (gated)] (const juce::String& typedName)
        {
            return exportedDataFiles (*measured, room, typedName, gated);
        },
        "the exported files",
        "Exported files",
        "Exporting the measurement's data",
        "Measurement data exported:" });
}

// A juce::Image is a counted handle to shared pixels, so drawing into the same image after this
// call would also change what is saved.
SharedSaveRequest pictureSaveRequest (juce::Image picture, const juce::File& suggested)
{
    return std::make_shared<const SaveRequest> (SaveRequest {
        suggested,
        [picture = std::move (picture)] (const juce::String& typedName) { return pictureFile (picture, typedName); },
        "the picture",
        "A picture",
        "Saving the picture",
        "Picture saved:" });
}

juce::String replaceQuestion (const SaveRequest& request, const NamedFileSet& set, const juce::File& folder)
{
    // The wording follows the number of files in the set, so setNoun has to agree with it: "A
    // picture" goes with "is" and "it", "Files of a measurement" with "are" and "them".
    const auto one = set.files.size() == 1;
    return request.setNoun + " named \"" + set.name + "\" " + (one ? "is" : "are") + " already in " + folder.getFullPathName()
         + ". Replace " + (one ? "it" : "them") + "?";
}
