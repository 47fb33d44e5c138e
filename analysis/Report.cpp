/*
 * Turns the results of an analysis into juce::var trees for JSON, reads one kind of them back, and
 * formats numbers for text and CSV. Each result type has a toJson overload that builds an object
 * and calls the overloads of its parts, so the tree follows the nesting of the structs. In the
 * other direction analysisFromJson passes one ReportReader through every section; the reader keeps
 * the first problem, and the values are used only if there was none. The keys are plain strings
 * repeated in writer and reader, so a key has to change in both places together.
 */
#include "Report.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
/** juce::JSON would write a non-finite number as text that no JSON reader takes. */
juce::var finiteOrNull (double value)
{
    // A default-constructed var is void, which JSON writes as null: 1.5 stays 1.5, while NaN and
    // both infinities become null.
    return std::isfinite (value) ? juce::var (value) : juce::var();
}

// Keeps the key in the object with null for an empty text, so a reader can test for null instead
// of comparing with an empty string.
juce::var textOrNull (const juce::String& text)
{
    return text.isNotEmpty() ? juce::var (text) : juce::var();
}

juce::var toJson (const std::vector<double>& values)
{
    juce::Array<juce::var> array;
    array.ensureStorageAllocated ((int) values.size());

    for (const auto v : values)
        array.add (v);

    return array;
}

juce::var toJson (const juce::StringArray& lines)
{
    juce::Array<juce::var> array;

    for (const auto& line : lines)
        array.add (line);

    return array;
}

// The keys and kinds here are what figuresFromJson asks for. After renaming a plain field on one
// side only, reading back fails with that field's name; a renamed optional one would read as none
// without a message.
juce::var toJson (const Figures& figures)
{
    auto object = std::make_unique<juce::DynamicObject>();
    object->setProperty ("latencySamples", figures.latencySamples);
    object->setProperty ("latencyMs", figures.latencyMs);
    object->setProperty ("peakToNoiseDb", figures.peakToNoiseDb);
    object->setProperty ("noiseFloorDb", figures.noiseFloorDb);
    object->setProperty ("noiseRegionStartSeconds", figures.noiseRegionStartSeconds);
    object->setProperty ("noiseRegionEndSeconds", figures.noiseRegionEndSeconds);
    object->setProperty ("recordingPeakDbfs", figures.recordingPeakDbfs);
    object->setProperty ("clippedSamples", figures.clippedSamples);
    object->setProperty ("firstClipSeconds", figures.firstClipSeconds ? juce::var (*figures.firstClipSeconds) : juce::var());
    object->setProperty ("responseCut", figures.responseCut);
    object->setProperty ("peakToSurroundingDb", figures.peakToSurroundingDb);
    object->setProperty ("clockDriftPpm", figures.clockDriftPpm ? juce::var (*figures.clockDriftPpm) : juce::var());
    // The uncertainty has a meaning only beside a measured drift, so it follows the drift's
    // presence and not its own value: without a drift both are null, and figuresFromJson turns
    // that back into 0.
    object->setProperty ("clockDriftUncertaintyPpm", figures.clockDriftPpm ? juce::var (figures.clockDriftUncertaintyPpm) : juce::var());
    object->setProperty ("driftCorrectionPpm", figures.driftCorrectionPpm);
    // The var takes a counted reference to the raw pointer and deletes the object with the last
    // one. The unique_ptr has to let go here, or the object would be deleted twice; until then it
    // frees the object if a step above throws.
    return object.release();
}

juce::var toJson (const FrequencyResponse& response)
{
    auto object = std::make_unique<juce::DynamicObject>();
    object->setProperty ("smoothingFraction", response.smoothingFraction);
    object->setProperty ("frequenciesHz", toJson (response.frequenciesHz));
    object->setProperty ("magnitudeDb", toJson (response.magnitudeDb));
    object->setProperty ("phaseRadians", toJson (response.phaseRadians));
    object->setProperty ("smoothedMagnitudeDb", toJson (response.smoothedMagnitudeDb));
    return object.release();
}

// Each harmonic becomes an object of its order and its levels. The frequencies are written once
// beside the list, because all the harmonics and the THD curves share them by index.
juce::var toJson (const HarmonicDistortion& distortion)
{
    juce::Array<juce::var> harmonics;

    for (const auto& curve : distortion.harmonics)
    {
        auto object = std::make_unique<juce::DynamicObject>();
        object->setProperty ("order", curve.order);
        object->setProperty ("levelDb", toJson (curve.levelDb));
        harmonics.add (object.release());
    }

    auto object = std::make_unique<juce::DynamicObject>();
    object->setProperty ("frequenciesHz", toJson (distortion.frequenciesHz));
    object->setProperty ("harmonics", harmonics);
    object->setProperty ("thdDb", toJson (distortion.thdDb));
    object->setProperty ("thdPercent", toJson (distortion.thdPercent));
    return object.release();
}
// A time without a value is written as null seconds with its reason beside it; a time with a value
// can still carry a warning. Both texts are null when empty.
juce::var toJson (const ReverberationTime& time)
{
    auto object = std::make_unique<juce::DynamicObject>();
    object->setProperty ("seconds", time.seconds ? finiteOrNull (*time.seconds) : juce::var());
    object->setProperty ("missingReason", textOrNull (time.missingReason));
    object->setProperty ("warning", textOrNull (time.warning));
    // The engine leaves 0 where it fitted no line; null says so without reading as a figure.
    object->setProperty ("correlation", time.correlation != 0.0 ? finiteOrNull (time.correlation) : juce::var());
    object->setProperty ("dynamicRangeDb", finiteOrNull (time.dynamicRangeDb));
    return object.release();
}

// The unit serves as the key of the value, so a reader sees it in the data: toJson
// (acoustics.c50Db, "db") with a value of 3.2 gives "db": 3.2 and a null "missingReason".
juce::var toJson (const RoomFigure& figure, const char* unit)
{
    auto object = std::make_unique<juce::DynamicObject>();
    object->setProperty (unit, figure.value ? finiteOrNull (*figure.value) : juce::var());
    object->setProperty ("missingReason", textOrNull (figure.missingReason));
    return object.release();
}

// Serves the single bands and the broadband result alike. The two flags come from the caller,
// since the band's own data does not tell whether it is the broadband one or whether strength was
// measured.
juce::var toJson (const BandAcoustics& acoustics, bool isBroadband, bool measuresStrength)
{
    // The broadband result has no centre or edges to state: its four frequency keys stay in the
    // object but hold null, so it has the same shape as a band.
    const auto frequency = [isBroadband] (double hz) { return isBroadband ? juce::var() : juce::var (hz); };

    auto object = std::make_unique<juce::DynamicObject>();
    object->setProperty ("band", acoustics.band.name);
    object->setProperty ("nominalHz", frequency (acoustics.band.nominalHz));
    object->setProperty ("centreHz", frequency (acoustics.band.centreHz));
    object->setProperty ("lowerEdgeHz", frequency (acoustics.band.lowerEdgeHz));
    object->setProperty ("upperEdgeHz", frequency (acoustics.band.upperEdgeHz));
    object->setProperty ("edt", toJson (acoustics.edt));
    object->setProperty ("t20", toJson (acoustics.t20));
    object->setProperty ("t30", toJson (acoustics.t30));
    object->setProperty ("c50", toJson (acoustics.c50Db, "db"));
    object->setProperty ("c80", toJson (acoustics.c80Db, "db"));
    object->setProperty ("d50", toJson (acoustics.d50, "fraction"));
    object->setProperty ("centreTime", toJson (acoustics.centreTimeSeconds, "seconds"));
    object->setProperty ("energy", toJson (acoustics.energyDb, "db"));

    // Without a strength measurement the key is left out altogether. A null "db" inside "strength"
    // therefore means something else: strength was measured, but this band has no value, for the
    // reason given.
    if (measuresStrength)
        object->setProperty ("strength", toJson (acoustics.strengthDb, "db"));

    object->setProperty ("startSeconds", acoustics.startSeconds);
    object->setProperty ("peakToNoiseDb", finiteOrNull (acoustics.peakToNoiseDb));
    object->setProperty ("noiseLevelDb", finiteOrNull (acoustics.noiseLevelDb));
    object->setProperty ("truncationSeconds", finiteOrNull (acoustics.truncationSeconds));
    return object.release();
}
// Reads every field without stopping at a failure, since a failed read gives a harmless-looking 0
// or false. The result means nothing until the caller has looked at read.problem().
Figures figuresFromJson (ReportReader& read, const juce::var& json)
{
    Figures figures;
    figures.latencySamples = read.number (json, "latencySamples");
    figures.latencyMs = read.number (json, "latencyMs");
    figures.peakToNoiseDb = read.number (json, "peakToNoiseDb");
    figures.noiseFloorDb = read.number (json, "noiseFloorDb");
    figures.noiseRegionStartSeconds = read.number (json, "noiseRegionStartSeconds");
    figures.noiseRegionEndSeconds = read.number (json, "noiseRegionEndSeconds");
    figures.recordingPeakDbfs = read.number (json, "recordingPeakDbfs");
    figures.clippedSamples = read.integer (json, "clippedSamples");
    figures.firstClipSeconds = read.optionalNumber (json, "firstClipSeconds");
    figures.responseCut = read.boolean (json, "responseCut");
    figures.peakToSurroundingDb = read.number (json, "peakToSurroundingDb");
    figures.clockDriftPpm = read.optionalNumber (json, "clockDriftPpm");
    // toJson writes null here when no drift was measured, so this has to be an optional read; a
    // plain number() would refuse each such report.
    figures.clockDriftUncertaintyPpm = read.optionalNumber (json, "clockDriftUncertaintyPpm").value_or (0.0);
    figures.driftCorrectionPpm = read.number (json, "driftCorrectionPpm");
    return figures;
}

FrequencyResponse frequencyResponseFromJson (ReportReader& read, const juce::var& json)
{
    FrequencyResponse response;
    response.smoothingFraction = read.integer (json, "smoothingFraction");
    response.frequenciesHz = read.numbers (json, "frequenciesHz");
    response.magnitudeDb = read.numbers (json, "magnitudeDb");
    response.phaseRadians = read.numbers (json, "phaseRadians");
    response.smoothedMagnitudeDb = read.numbers (json, "smoothedMagnitudeDb");
    return response;
}

HarmonicDistortion distortionFromJson (ReportReader& read, const juce::var& json)
{
    HarmonicDistortion distortion;
    distortion.frequenciesHz = read.numbers (json, "frequenciesHz");
    distortion.thdDb = read.numbers (json, "thdDb");
    distortion.thdPercent = read.numbers (json, "thdPercent");

    // The values in the braces are evaluated from left to right, so of a harmonic damaged in both
    // fields, "order" is the one reported.
    if (const auto* harmonics = json["harmonics"].getArray())
        for (const auto& harmonic : *harmonics)
            distortion.harmonics.push_back ({ read.integer (harmonic, "order"), read.numbers (harmonic, "levelDb") });

    return distortion;
}

/** The plots place frequencies on a log scale, one after the other. */
bool isFrequencyGrid (const std::vector<double>& frequenciesHz)
{
    // The finite check has to come first: comparisons with NaN are false, so is_sorted alone could
    // let one through. Equal neighbours pass, as in 20, 20, 40, and so does an empty list.
    const auto isPositive = [] (double hz) { return std::isfinite (hz) && hz > 0.0; };
    return std::all_of (frequenciesHz.begin(), frequenciesHz.end(), isPositive) && std::is_sorted (frequenciesHz.begin(), frequenciesHz.end());
}

/** Curves that the plots read point by point must be as long as their frequencies. */
bool curvesMatch (const ImpulseResponseAnalysis& analysis)
{
    // The magnitude needs exactly one value per frequency, while the smoothed curve may also be
    // absent. With 512 frequencies, 512 magnitudes and no smoothed values match; 511 magnitudes do
    // not.
    const auto& response = analysis.response;
    const auto points = response.frequenciesHz.size();
    auto matches = response.magnitudeDb.size() == points && (response.smoothedMagnitudeDb.empty() || response.smoothedMagnitudeDb.size() == points);

    // Distortion curves may end before the frequencies do, but may not run past them, or an index
    // into the curve would have no frequency.
    for (const auto& harmonic : analysis.distortion.harmonics)
        matches = matches && harmonic.levelDb.size() <= analysis.distortion.frequenciesHz.size();

    return matches && analysis.distortion.thdDb.size() <= analysis.distortion.frequenciesHz.size();
}
} // namespace

AnalysisOrError analysisFromJson (const juce::var& json)
{
    // One reader goes through all the sections, so the problem kept is the first in the order of
    // the reads below; changing that order changes which field a damaged report is said to lack.
    ReportReader read;
    ImpulseResponseAnalysis analysis;
    analysis.sampleRate = read.number (json, "sampleRate");
    analysis.timeZeroIndex = read.integer (json, "timeZeroIndex");
    analysis.figures = figuresFromJson (read, read.object (json, "figures"));
    // The reference points into json, or to a shared void value if the section is missing. In that
    // case the reads of "lowHz" and "highHz" fail too, but the message still names "validBand",
    // which failed first.
    const auto& band = read.object (json, "validBand");
    analysis.validBand = { read.number (band, "lowHz"), read.number (band, "highHz") };
    analysis.response = frequencyResponseFromJson (read, read.object (json, "frequencyResponse"));
    analysis.distortion = distortionFromJson (read, read.object (json, "harmonicDistortion"));
    analysis.warnings = read.texts (json, "warnings");
    analysis.notes = read.texts (json, "notes");

    // Comes before the checks of the values: a missing sample rate reads as 0 and would otherwise
    // be reported as not positive instead of missing.
    if (read.problem().isNotEmpty())
        return { {}, read.problem() };

    // Written as a negated comparison so that NaN is refused along with zero and negative rates.
    if (! (analysis.sampleRate > 0.0))
        return { {}, "its sample rate is not a positive number." };

    if (! isFrequencyGrid (analysis.response.frequenciesHz) || ! isFrequencyGrid (analysis.distortion.frequenciesHz))
        return { {}, "its frequencies are not positive and in ascending order." };

    if (! curvesMatch (analysis))
        return { {}, "its curves do not match their frequencies." };

    return { std::move (analysis), {} };
}

juce::var toJson (const GatedResponse& gated)
{
    auto object = std::make_unique<juce::DynamicObject>();
    object->setProperty ("gate", toString (gated.gate));
    object->setProperty ("startSeconds", gated.startSeconds);
    object->setProperty ("peakSeconds", gated.peakSeconds);
    object->setProperty ("endSeconds", gated.endSeconds);
    object->setProperty ("lowestValidFrequencyHz", gated.lowestValidFrequencyHz);
    object->setProperty ("notes", toJson (gated.notes));
    object->setProperty ("frequencyResponse", toJson (gated.response));
    return object.release();
}

// "samples" is the length of one channel, not the sum over channels, and 0 when no channel was
// read. "channelsInFile" counts those of the file, which can be more than were read.
juce::var toJson (const juce::File& file, const Recording& recording)
{
    auto object = std::make_unique<juce::DynamicObject>();
    object->setProperty ("file", file.getFullPathName());
    object->setProperty ("sampleRate", recording.sampleRate);
    object->setProperty ("channelsInFile", recording.numChannelsInFile);
    object->setProperty ("samples", recording.numSamples());
    object->setProperty ("bitsPerSample", recording.bitsPerSample);
    object->setProperty ("isFloat", recording.isFloat);
    return object.release();
}

// The same measuresStrength goes to the bands and to the broadband result, so the "strength" key
// is in all of them or in none.
juce::var toJson (const RoomAcoustics& acoustics)
{
    juce::Array<juce::var> bands;
    for (const auto& band : acoustics.bands)
        bands.add (toJson (band, false, acoustics.measuresStrength));

    auto object = std::make_unique<juce::DynamicObject>();
    object->setProperty ("sampleRate", acoustics.sampleRate);
    object->setProperty ("bandSet", toString (acoustics.bandSet));
    object->setProperty ("startSeconds", acoustics.startSeconds);
    object->setProperty ("bands", bands);
    object->setProperty ("broadband", toJson (acoustics.broadband, true, acoustics.measuresStrength));
    object->setProperty ("warnings", toJson (acoustics.warnings));
    return object.release();
}

juce::var toJson (const ImpulseResponseAnalysis& analysis)
{
    auto object = std::make_unique<juce::DynamicObject>();
    object->setProperty ("sampleRate", analysis.sampleRate);
    // Only the length of the response is written. analysisFromJson does not read this key and
    // leaves impulseResponse empty.
    object->setProperty ("impulseResponseSamples", (int) analysis.impulseResponse.size());
    object->setProperty ("timeZeroIndex", analysis.timeZeroIndex);
    object->setProperty ("figures", toJson (analysis.figures));

    auto validBand = std::make_unique<juce::DynamicObject>();
    validBand->setProperty ("lowHz", analysis.validBand.lowHz);
    validBand->setProperty ("highHz", analysis.validBand.highHz);
    object->setProperty ("validBand", validBand.release());
    object->setProperty ("frequencyResponse", toJson (analysis.response));
    object->setProperty ("harmonicDistortion", toJson (analysis.distortion));
    object->setProperty ("warnings", toJson (analysis.warnings));
    object->setProperty ("notes", toJson (analysis.notes));
    return object.release();
}

//==============================================================================
double ReportReader::number (const juce::var& object, const char* field)
{
    const auto& value = member (object, field);

    // The comma operator records the problem and then yields the 0 to return. The kind is checked
    // first because a var converts on request: the text "12" would otherwise pass as the number
    // 12.
    if (! isNumber (value))
        return failed (field, "a number"), 0.0;

    return (double) value;
}

int ReportReader::integer (const juce::var& object, const char* field)
{
    // Going through number() lets a whole value stored as a double pass, such as 3.0. A missing
    // field is reported there as not a number, and the 0 it gives passes the check below.
    const auto value = number (object, field);

    // Has to precede the cast, which is undefined for values an int cannot hold. 3.5 and NaN
    // differ from their floor, infinity exceeds the limit, and the limit is symmetric, so
    // -2147483648 is refused although an int could hold it.
    if (value != std::floor (value) || std::abs (value) > std::numeric_limits<int>::max())
        return failed (field, "a whole number"), 0;

    return (int) value;
}

std::optional<double> ReportReader::optionalNumber (const juce::var& object, const char* field)
{
    // A null and an absent field both arrive as void and read as none. Any other kind goes on to
    // number(), so a text here is still a problem.
    if (member (object, field).isVoid())
        return {};

    return number (object, field);
}

bool ReportReader::boolean (const juce::var& object, const char* field)
{
    const auto& value = member (object, field);

    if (! value.isBool())
        return failed (field, "true or false"), false;

    return (bool) value;
}

juce::String ReportReader::text (const juce::var& object, const char* field)
{
    const auto& value = member (object, field);

    if (! value.isString())
        return failed (field, "a text"), juce::String();

    return value.toString();
}

std::vector<double> ReportReader::numbers (const juce::var& object, const char* field)
{
    std::vector<double> values;
    const auto* array = member (object, field).getArray();

    if (array == nullptr)
        return failed (field, "a list of numbers"), values;

    for (const auto& value : *array)
    {
        if (! (value.isVoid() || isNumber (value)))
            return failed (field, "a list of numbers"), values;

        // Null stands for a value that had no finite form.
        values.push_back (value.isVoid() ? std::numeric_limits<double>::quiet_NaN() : (double) value);
    }

    return values;
}

juce::StringArray ReportReader::texts (const juce::var& object, const char* field)
{
    juce::StringArray lines;
    const auto* array = member (object, field).getArray();

    if (array == nullptr)
        return failed (field, "a list of texts"), lines;

    for (const auto& value : *array)
        lines.add (value.toString());

    return lines;
}

// Returns the value even when it is no object, so the caller can read on; member() then finds
// nothing in it. The reference lasts only as long as parent does.
const juce::var& ReportReader::object (const juce::var& parent, const char* field)
{
    const auto& value = member (parent, field);

    if (! value.isObject())
        failed (field, "an object");

    return value;
}

bool ReportReader::isNumber (const juce::var& value)
{
    return value.isDouble() || value.isInt() || value.isInt64();
}

const juce::var& ReportReader::member (const juce::var& object, const char* field)
{
    // Static, because the function returns a reference: a local void value would be gone by the
    // time the caller looked at it.
    static const juce::var none;
    auto* dynamic = object.getDynamicObject();
    return dynamic != nullptr ? dynamic->getProperty (field) : none;
}

void ReportReader::failed (const char* field, const char* expected)
{
    // Later failures are often mere consequences of the first, such as the fields of a missing
    // section, so they do not replace it. A message reads: "sampleRate" is missing or is not a
    // number.
    if (error.isEmpty())
        error = "\"" + juce::String (field) + "\" is missing or is not " + expected + ".";
}

juce::String clockDriftText (const Figures& figures)
{
    // A correction can have been applied without a measured drift: with driftCorrectionPpm at
    // 12.34 the text is "not measured, corrected by 12.3 ppm".
    if (! figures.clockDriftPpm)
        return figures.driftCorrectionPpm != 0.0 ? "not measured, corrected by " + fixedText (figures.driftCorrectionPpm, 1) + " ppm"
                                                 : juce::String ("not measured");

    // Only the plus has to be added; the minus of a negative drift comes from fixedText.
    const auto sign = *figures.clockDriftPpm > 0.0 ? "+" : "";
    auto text = sign + fixedText (*figures.clockDriftPpm, 1) + " ppm (" + juce::String::fromUTF8 ("\xc2\xb1 ")
              + fixedText (figures.clockDriftUncertaintyPpm, 1) + ")";

    if (figures.driftCorrectionPpm != 0.0)
        text += ", corrected by " + fixedText (figures.driftCorrectionPpm, 1) + " ppm";

    return text;
}

juce::String fixedText (double value, int decimals)
{
    const auto scale = std::pow (10.0, decimals);
    // Rounding before formatting shows whether the printed value will be zero: -0.04 to one
    // decimal gives -0.0, which equals 0.0 and is replaced by a plain zero on the next line.
    // Halves go away from zero, so 0.25 to one decimal gives 0.3.
    const auto rounded = std::round (value * scale) / scale;
    return juce::String (rounded == 0.0 ? 0.0 : rounded, decimals);
}

juce::String csvNumber (std::optional<double> value, int decimals)
{
    // The presence test has to stand first, since reading an empty optional is undefined. An empty
    // cell keeps its column, so the row stays aligned.
    return value.has_value() && std::isfinite (*value) ? fixedText (*value, decimals) : juce::String();
}
