/*
 * Turns the parsed command line into a deconvolution request, or into a batch of them when several
 * recordings are named, and holds the help entries for the options it reads. One function builds
 * each request from smaller readers for the analysis, outputs and calibrations; a batch runs it
 * per recording and then renames the outputs after the recording. Calibration files are read while
 * the request is built, so it carries their contents. Bad or contradictory options end in a
 * UsageError, and a calibration that cannot be used in a RunError. Two further functions list the
 * files a finished request reads and those it names for writing.
 */
#include "cli/DeconvolveRequest.h"

#include "analysis/ResponseExport.h"
#include "cli/Command.h"
#include "cli/GatedFigures.h"
#include "cli/RoomFigures.h"

#include <limits>

namespace
{
// Limits of the options that have no control in the window.
constexpr double longestPreRollSeconds = 1.0;
// These limits serve twice: analysisOptionsFrom checks the values against them and
// deconvolveOptionSections prints them, so a change here keeps the check and the help in step.
constexpr double shortestLengthSeconds = 0.001;
constexpr double longestLengthSeconds = 60.0;
constexpr int highestHarmonic = 10;
// The upper end of 1/N octave, which the help describes as unsmoothed.
constexpr int finestSmoothing = 48;

// Factors that bring a value to seconds: 50 ms is 50 x 0.001 = 0.05 s. The pre-roll and length
// entries of the help carry them.
const UnitScales secondsUnits { { "ms", 0.001 }, { "s", 1.0 } };

// Starts from the defaults of AnalysisOptions and overwrites only what was given. The loopback
// channel and the corrections are not set here; deconvolveRequestFor adds them afterwards.
AnalysisOptions analysisOptionsFrom (const ParsedArguments& arguments)
{
    AnalysisOptions options;

    if (const auto method = arguments.value ("method"))
    {
        const auto chosen = deconvolutionMethodFromString (*method);

        // An unknown name comes back as an empty optional, and the error then lists the accepted
        // names as toString spells them.
        if (! chosen.has_value())
            throw notAChoice ("method", *method, { toString (DeconvolutionMethod::division), toString (DeconvolutionMethod::inverseFilter) });

        options.method = *chosen;
    }

    if (arguments.has ("pre-roll"))
        options.preRollSeconds = rangedNumberOption (arguments, "pre-roll", 0.0, longestPreRollSeconds, "s");

    if (arguments.has ("length"))
        options.lengthSeconds = rangedNumberOption (arguments, "length", shortestLengthSeconds, longestLengthSeconds, "s");

    // 1 means that no harmonic is separated, so outputFilesOf, which counts from 2, then lists no
    // harmonic file.
    if (arguments.has ("harmonics"))
        options.harmonics = integerOption (arguments, "harmonics", 1, highestHarmonic);

    if (arguments.has ("smoothing"))
        options.smoothingFraction = integerOption (arguments, "smoothing", 1, finestSmoothing);

    if (const auto drift = arguments.value ("drift"))
    {
        const auto setting = driftSettingFromString (*drift);

        // One setting covers three forms, auto, off and a number of ppm, so the message names them
        // all along with the range of the number.
        if (! setting.has_value())
            throw UsageError ("option '--drift': '" + *drift + "' is not auto, off or a drift in ppm from -"
                              + numberText (ClockDrift::largestPpm) + " to " + numberText (ClockDrift::largestPpm));

        options.drift = *setting;
    }

    return options;
}

// Gives the channel counted from 1, or allChannels. The recording is passed on because a channel
// number is read in relation to that file.
int channelFrom (const ParsedArguments& arguments, const juce::File& recordingFile)
{
    if (! arguments.has ("channel"))
        return 1;

    // "all" is matched before anything is read as a number, in any case and with spaces around it.
    // The option's presence was checked above, so its value is used directly.
    if (arguments.value ("channel")->trim().equalsIgnoreCase ("all"))
        return allChannels;

    return channelOption (arguments, "channel", recordingFile, "recording");
}

// The rule runs one way: option without neededOption is an error, but neededOption alone is fine.
void requireWith (const ParsedArguments& arguments, const juce::String& option, const juce::String& neededOption)
{
    if (arguments.has (option) && ! arguments.has (neededOption))
        throw UsageError ("option '" + optionLabel (option) + "' needs '" + optionLabel (neededOption) + "'");
}

/** The file of --export-response, whose extension says the format that other programs read. */
std::optional<juce::File> responseExportFrom (const ParsedArguments& arguments)
{
    const auto file = fileOption (arguments, "export-response");

    // getFileExtension() keeps the dot, so it is cut off before the look-up: "room.v2.FRD" gives
    // ".FRD", then "FRD", which matches frd because case is ignored. The check comes before any
    // analysis, so a wrong name costs no run.
    if (file.has_value() && ! frequencyResponseExtensions().contains (file->getFileExtension().fromFirstOccurrenceOf (".", false, false), true))
        throw UsageError ("option '--export-response': '" + file->getFileName() + "' ends in neither .frd nor .txt: the response "
                          "is written as frequency, dB and degrees, which those names say");

    return file;
}

// Only reads the file; the correction made from it is added by deconvolveRequestFor. A missing
// option gives nothing, while a file that yields no calibration is a RunError with the reader's
// own message.
std::optional<MicrophoneCalibrationFile> microphoneCalibrationFrom (const ParsedArguments& arguments)
{
    const auto file = fileOption (arguments, "mic-cal");

    if (! file.has_value())
        return {};

    auto read = readMicrophoneCalibration (*file);

    if (! read.calibration.has_value())
        throw RunError (read.error);

    return MicrophoneCalibrationFile { *file, std::move (*read.calibration) };
}

/** The interface's correction from the loopback response that --interface-cal names, added to
    the analysis's corrections. */
std::optional<InterfaceCalibrationFile> interfaceCalibrationFrom (const ParsedArguments& arguments, AnalysisOptions& analysis)
{
    // Unlike the microphone's reader, this one also changes the analysis options passed in, and it
    // does so only once the correction exists.
    const auto file = fileOption (arguments, "interface-cal");

    if (! file.has_value())
        return {};

    const auto loopback = readRecordingOrFail (*file, 1, "an impulse response");
    // Only the first channel of the loopback file is used.
    auto correction = interfaceCorrectionFor (loopback.channels.front(), loopback.sampleRate);

    if (! correction.correction.has_value())
        throw RunError (file->getFullPathName() + ": " + correction.error);

    analysis.corrections.push_back (*correction.correction);
    // The correction's range is kept beside the file because calibrationLines prints it as the
    // valid band.
    return InterfaceCalibrationFile { *file, correction.correction->range };
}

// Dependencies between options are checked first, so that an option without effect is refused and
// not silently ignored. In a batch, --output still lands in impulseResponseFile here although it
// names a folder; nameOutputsIn replaces it later.
OutputRequest outputRequestFrom (const ParsedArguments& arguments, const juce::File& recordingFile)
{
    requireWith (arguments, "format", "output");
    requireWith (arguments, "harmonic-files", "output");
    // A batch draws its plots into the folder of --output.
    requireWith (arguments, "distortion-scale", arguments.operands().size() > 1 ? "output" : "plot");

    OutputRequest request;

    if (const auto output = arguments.value ("output"))
        request.impulseResponseFile = fileFromArgument (*output);

    // The fallback must stay the same as the "float32" that the help gives as the default.
    request.format = choiceOption (arguments, "format", responseFormats(), BitDepth::Float32);
    request.harmonicFiles = arguments.has ("harmonic-files");
    // The recording is passed so that a prefix that is a folder can name the files after it.
    request.plotPrefix = filePrefixFrom (arguments, "plot", recordingFile);
    request.responseExportFile = responseExportFrom (arguments);
    request.csvPrefix = filePrefixFrom (arguments, "csv", recordingFile);
    request.distortionScale = choiceOption (arguments, "distortion-scale",
                                            { { "db", DistortionScale::decibels }, { "percent", DistortionScale::percent } },
                                            DistortionScale::decibels);

    return request;
}
} // namespace

// The help entries, in the order they are listed. Each gives the long name, the short one, the
// value's placeholder, the text and the default; an empty placeholder marks a switch without a
// value, such as --room. The shared strength and gate options are taken by index, so one added to
// their lists needs its own line here.
std::vector<OptionSection> deconvolveOptionSections()
{
    // Default-constructed just as in analysisOptionsFrom, so the defaults printed are those used.
    const AnalysisOptions defaults;

    return {
        { "Analysis",
          { { "method", {}, "METHOD",
              "division (the recording's spectrum over the played sweep's, regularised outside the sweep's band) "
              "or inverse-filter (convolution with the inverse filter)",
              toString (defaults.method) },
            { "channel", "c", "N|all", "Channel of the recording to analyse, counted from 1, or all of them", "1" },
            { "pre-roll", {}, "SECONDS", "Length of the impulse response kept before time zero, 0 to " + numberText (longestPreRollSeconds) + " s",
              numberText (defaults.preRollSeconds), secondsUnits },
            { "length", {}, "SECONDS", "Length of the impulse response after time zero, " + numberText (shortestLengthSeconds) + " to "
                                                  + numberText (longestLengthSeconds) + " s",
              "the recorded tail after the sweep, at most the played one", secondsUnits },
            { "harmonics", {}, "K", "Highest harmonic order to separate (exponential sweeps), 1 (none) to " + juce::String (highestHarmonic),
              juce::String (defaults.harmonics) },
            { "smoothing", {}, "N", "Smooth the magnitude response over 1/N octave, 1 to " + juce::String (finestSmoothing) + " (unsmoothed)",
              juce::String (defaults.smoothingFraction) },
            { "drift", {}, "auto|off|PPM",
              "The recorder's clock against the player's: auto measures it and corrects it where it matters, off "
              "only measures it, a number of ppm (-" + numberText (ClockDrift::largestPpm) + " to "
                  + numberText (ClockDrift::largestPpm) + ") corrects by that much",
              toString (defaults.drift) },
            { "room", {}, {},
              "Also measure the room acoustics of each impulse response, as 'analyse' does: EDT, T20, T30, C50, "
              "C80, D50, Ts and, given a free-field reference, G per band and broadband; printed, in the report "
              "and, with --plot, drawn",
              {} },
            bandsCommandOption(),
            strengthCommandOptions()[0],
            strengthCommandOptions()[1],
            strengthCommandOptions()[2],
            gateCommandOptions()[0],
            gateCommandOptions()[1],
            { "mic-cal", {}, "FILE",
              "Take the measurement microphone's response out of every response and figure: FILE holds lines of "
              "frequency (Hz), gain (dB) and an optional phase (degrees), as microphones' calibration files do; "
              "outside its frequencies its end values hold, with a warning",
              {} },
            { "interface-cal", {}, "FILE",
              "Divide the audio interface's own response out of every response and figure: FILE is the impulse "
              "response of a loopback (an output wired to an input) that -o saved, best with --pre-roll 0.05 so "
              "that it holds the ringing before its peak; its delay stays in the latency, and outside the band "
              "where it lies within 20 dB of its median it lifts by no more",
              {} },
            { "spl-cal", {}, "FILE",
              "Give the response's level in dB SPL at the sweep's level, printed at 1 kHz and in the report beside "
              "the levels in dB: FILE is the sound level calibration that 'calibrate --output' saves, made with the "
              "same microphone and input gain",
              {} } } },
        { "Output",
          { { "output", "o", "FILE", "Write the impulse response to FILE, whose name ends in .wav, as a mono WAV file; with more "
                                    "than one recording, FILE is the folder that every output goes into", {} },
            { "format", {}, "FORMAT",
              "float32, pcm24 or pcm16: float32 keeps the system's own gain, which may exceed full scale; PCM is "
              "scaled so that the loudest response written peaks at -1 dBFS, and the gain is printed",
              "float32" },
            { "harmonic-files", {}, {}, "Also write the harmonic responses beside FILE: FILE_h2.wav, FILE_h3.wav, ...", {} },
            { "report", "r", "FILE", "Write every figure and table of the analysis as JSON to FILE", {} },
            { "plot", "p", "PREFIX",
              "Draw PREFIX_etc.png (energy-time curve), PREFIX_magnitude.png, with harmonics "
              "PREFIX_distortion.png, with --room PREFIX_decay.png and PREFIX_reverberation.png and, with "
              "--gate, PREFIX_gated.png (the gated magnitude), PREFIX_waterfall.png (its cumulative spectral "
              "decay) and PREFIX_spectrogram.png (of the whole response), 1200 x 700 pixels each; a folder "
              "(one that exists, or ending in /) holds them named after the recording",
              {} },
            { "distortion-scale", {}, "SCALE", "Distortion plot in db or percent", "db" },
            { "export-response", {}, "FILE",
              "Write the frequency response to FILE, whose name ends in .frd or .txt, as the text that loudspeaker-"
              "design and equaliser programs read: comment lines starting with '*', then one line per frequency "
              "(48 per octave across the valid band) of the frequency in Hz, the unsmoothed magnitude in dB and "
              "the phase in degrees (-180 to 180), the delay to the impulse response's peak taken out of it; "
              "with --gate, of the gated response",
              {} },
            { "csv", {}, "PREFIX",
              "Write PREFIX_etc.csv (the energy-time curve: time in ms from time zero, level in dB re the peak, a "
              "row per sample) and PREFIX_decay.csv (the decay curves, broadband and, with --room, per band: time "
              "in s from each curve's start, level in dB re that start); a folder (one that exists, or ending "
              "in /) holds them named after the recording",
              {} } } },
    };
}

namespace
{
/** The request of one recording. The free-field reference of sound strength, where one is
    given, is read and analysed only without knownStrength: a batch reads it once for all. */
DeconvolveRequest deconvolveRequestFor (const juce::File& recordingFile, const ParsedArguments& arguments, LoopbackChannelOf loopback,
                                        const DeconvolveRequest* knownStrength = nullptr)
{
    // The order matters below: request.analysis is assigned as a whole, so the loopback channel
    // and the corrections must be set after it or they would be lost.
    DeconvolveRequest request;
    request.recordingFile = recordingFile;
    request.channel = channelFrom (arguments, request.recordingFile);
    request.analysis = analysisOptionsFrom (arguments);

    // When the loopback channel does not belong to the recording, the option is left alone here
    // and the request's field stays as it was.
    if (loopback == LoopbackChannelOf::recording && arguments.has ("loopback-channel"))
        request.analysis.loopbackChannel = channelOption (arguments, "loopback-channel", request.recordingFile, "recording");

    request.outputs = outputRequestFrom (arguments, request.recordingFile);

    request.reportFile = fileOption (arguments, "report");
    // --bands only refines the room acoustics, so without --room it is refused before the bands
    // are read.
    requireWith (arguments, "bands", "room");

    if (arguments.has ("room"))
        request.roomBands = bandSetFrom (arguments);

    // Looping over the shared list makes a strength option added there need --room as well.
    for (const auto& option : strengthCommandOptions())
        requireWith (arguments, option.name, "room");

    // The pointer, not the strength, decides. A batch whose first request has no reference copies
    // that absence, and the file is not looked for again. This holds because the whole batch
    // shares one set of arguments.
    if (knownStrength != nullptr)
        request.strength = knownStrength->strength;
    else if (request.roomBands.has_value())
        request.strength = strengthReferenceFrom (arguments, *request.roomBands);

    request.gate = gateFrom (arguments);
    request.microphone = microphoneCalibrationFrom (arguments);

    if (const auto soundLevelFile = fileOption (arguments, "spl-cal"))
        request.soundLevel = SoundLevelCalibrationFile { *soundLevelFile, readSoundLevelCalibration (*soundLevelFile) };

    // The microphone's correction goes into the list first and the interface's after it, each only
    // when its option was given.
    if (request.microphone.has_value())
        request.analysis.corrections.push_back (correctionFor (request.microphone->calibration));

    request.interfaceResponse = interfaceCalibrationFrom (arguments, request.analysis);

    return request;
}

// For options that name the files of a single recording. The text in instead completes the message
// by saying what the batch's own files are called.
void refuseInBatch (const ParsedArguments& arguments, const juce::String& option, const juce::String& instead)
{
    if (arguments.has (option))
        throw UsageError ("option '" + optionLabel (option) + "' names the files of one recording: with more, "
                          + instead + " in the folder of '--output'");
}

// Compares each recording with those before it by name without folder or extension, because
// outputs are named that way: a/take.wav and b/take.aiff would both become take_ir.wav. The same
// file given twice is refused too.
void refuseNamesakes (const juce::StringArray& operands)
{
    for (int i = 0; i < operands.size(); ++i)
        for (int j = 0; j < i; ++j)
            if (fileFromArgument (operands[i]).getFileNameWithoutExtension() == fileFromArgument (operands[j]).getFileNameWithoutExtension())
                throw UsageError ("recordings '" + operands[j] + "' and '" + operands[i]
                                  + "' have one name, which their outputs would share: give each its own");
}

/** The request of one recording of a batch: its outputs named after it in the folder. */
DeconvolveRequest batchRequestFor (const juce::File& recordingFile, const ParsedArguments& arguments, const std::optional<juce::File>& folder,
                                   const DeconvolveRequest* first)
{
    // first is null for the batch's first recording, which therefore reads the strength reference;
    // the later ones copy it.
    auto request = deconvolveRequestFor (recordingFile, arguments, LoopbackChannelOf::recording, first);

    // Without --output there is no folder to name files in, and the request stays as the options
    // made it.
    if (folder.has_value())
        nameOutputsIn (request, *folder, recordingFile.getFileNameWithoutExtension());

    return request;
}
} // namespace

// Pairs each input file with the option that named it. Files appear only for the calibrations in
// use.
std::vector<NamedFile> calibrationFilesOf (const DeconvolveRequest& request)
{
    std::vector<NamedFile> inputs;

    if (request.microphone.has_value())
        inputs.push_back ({ "option '--mic-cal'", request.microphone->file });

    if (request.interfaceResponse.has_value())
        inputs.push_back ({ "option '--interface-cal'", request.interfaceResponse->file });

    if (request.soundLevel.has_value())
        inputs.push_back ({ "option '--spl-cal'", request.soundLevel->file });

    // A strength reference need not come from a file, so both the reference and its file are
    // tested.
    if (request.strength.has_value() && request.strength->file.has_value())
        inputs.push_back ({ "option '--strength-reference'", *request.strength->file });

    return inputs;
}

// The entry for a single recording. With no earlier request to copy from, the strength reference
// is read whenever --room is given.
DeconvolveRequest deconvolveRequestFrom (const ParsedArguments& arguments, LoopbackChannelOf loopback)
{
    return deconvolveRequestFor (fileOperand (arguments, "recording"), arguments, loopback);
}

// Folder out and name take1 give out/take1_ir.wav, out/take1_report.json and the plot prefix
// out/take1. These three are set whether or not they were asked for; the CSV prefix and the
// exported response are renamed only if the request already has them.
void nameOutputsIn (DeconvolveRequest& request, const juce::File& folder, const juce::String& name)
{
    request.outputs.impulseResponseFile = folder.getChildFile (name + "_ir.wav");
    request.reportFile = folder.getChildFile (name + "_report.json");
    request.outputs.plotPrefix = folder.getChildFile (name).getFullPathName();

    // Asked for once, the curves and the response as text come for every recording too.
    if (request.outputs.csvPrefix.isNotEmpty())
        request.outputs.csvPrefix = request.outputs.plotPrefix;

    // The extension the user typed is kept, since it was checked as the format: any name ending in
    // .frd becomes take1.frd.
    if (request.outputs.responseExportFile.has_value())
        request.outputs.responseExportFile = folder.getChildFile (name + request.outputs.responseExportFile->getFileExtension());
}

// Returns nothing for fewer than two recordings, which tells the caller that this is not a batch.
// Otherwise it gives one request per recording and, with --average, one more for the average.
std::optional<DeconvolveBatch> deconvolveBatchFrom (const ParsedArguments& arguments)
{
    const auto& operands = arguments.operands();

    if (operands.size() < 2)
    {
        if (arguments.has ("average"))
            throw UsageError ("option '--average' needs more than one recording");

        return {};
    }

    // These checks come before the loop, so a refused combination fails before any calibration
    // file is read.
    refuseInBatch (arguments, "report", "each one's report is NAME_report.json");
    refuseInBatch (arguments, "plot", "each one's plots are NAME_etc.png, NAME_magnitude.png, ...");
    refuseNamesakes (operands);

    DeconvolveBatch batch;
    // With several recordings --output names a folder, not a WAV file.
    batch.folder = fileOption (arguments, "output");

    // The pointer to the first request is used only while the new one is being built, and only its
    // strength is copied. push_back may move the vector's elements afterwards without harm.
    for (const auto& operand : operands)
        batch.recordings.push_back (batchRequestFor (fileFromArgument (operand), arguments, batch.folder,
                                                     batch.recordings.empty() ? nullptr : &batch.recordings.front()));

    if (const auto average = arguments.value ("average"))
    {
        // The parsed value goes straight into the batch, and an unknown name is then seen as an
        // empty optional.
        batch.average = responseAveragingFromString (*average);

        if (! batch.average.has_value())
            throw notAChoice ("average", *average, { toString (ResponseAveraging::power), toString (ResponseAveraging::vector) });

        // The average takes its options, calibrations, bands and gate from the first recording's
        // request, then changes what differs for a single averaged response.
        batch.averageRequest = batch.recordings.front();
        // The average is a single response, whatever the channels averaged.
        batch.averageRequest.channel = 1;
        // No harmonic files belong to the average; with this off, outputFilesOf lists none for it,
        // whatever --harmonics says.
        batch.averageRequest.outputs.harmonicFiles = false;

        if (batch.folder.has_value())
            nameOutputsIn (batch.averageRequest, *batch.folder, "average");
    }

    return batch;
}

// Works out the paths a request names for writing, without touching the disk, each with the option
// it belongs to. The plot and CSV names come from plotFile and csvFile, so no file name pattern is
// repeated here.
std::vector<NamedFile> outputFilesOf (const DeconvolveRequest& request)
{
    std::vector<NamedFile> outputs;

    if (request.outputs.impulseResponseFile.has_value())
        outputs.push_back ({ "option '--output'", *request.outputs.impulseResponseFile });

    // With --harmonics 4 this adds the tags _h2, _h3 and _h4; the first order is the impulse
    // response itself, listed above. Harmonic files sit beside that file, so without it there are
    // none.
    if (request.outputs.impulseResponseFile.has_value() && request.outputs.harmonicFiles)
        for (int harmonic = 2; harmonic <= request.analysis.harmonics; ++harmonic)
            outputs.push_back ({ "option '--harmonic-files'", taggedSibling (*request.outputs.impulseResponseFile, "_h" + juce::String (harmonic)) });

    if (request.reportFile.has_value())
        outputs.push_back ({ "option '--report'", *request.reportFile });

    if (request.outputs.plotPrefix.isNotEmpty())
    {
        // The list is a local copy that grows with the request: room plots need bands and gated
        // plots need a gate.
        auto kinds = responsePlotKinds();

        if (request.roomBands.has_value())
            kinds.addArray (roomPlotKinds());

        if (request.gate.has_value())
            kinds.addArray (gatedPlotKinds());

        for (const auto& kind : kinds)
            outputs.push_back ({ "option '--plot'", plotFile (request.outputs.plotPrefix, {}, kind) });
    }

    if (request.outputs.responseExportFile.has_value())
        outputs.push_back ({ "option '--export-response'", *request.outputs.responseExportFile });

    // An empty prefix means that no curves were asked for.
    if (request.outputs.csvPrefix.isNotEmpty())
        for (const auto& kind : csvKinds())
            outputs.push_back ({ "option '--csv'", csvFile (request.outputs.csvPrefix, {}, kind) });

    return outputs;
}
