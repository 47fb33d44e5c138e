#include "Calibration.h"

#include "Fft.h"
#include "Measurements.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace
{
// Beyond these no microphone's calibration lies: a file that goes there is not one.
constexpr juce::int64 largestCalibrationFileBytes = 1 << 20;
constexpr double highestCalibrationHz = 1.0e6;
constexpr double largestCalibrationGainDb = 100.0;
constexpr double largestCalibrationPhaseDegrees = 3600.0;

// An interface's loopback response counts where it lies within this much of its median level;
// outside, its division lifts by no more.
constexpr double interfaceBandDb = 20.0;

juce::String calibrationNumberText (double value) { return juce::String (value, 6).trimCharactersAtEnd ("0").trimCharactersAtEnd ("."); }

/** A whole field as a finite number, in C-locale form; a leading plus sign is allowed. */
std::optional<double> calibrationNumber (const juce::String& field)
{
    const auto text = field.trimCharactersAtStart ("+").toStdString();
    double value = 0.0;
    const auto [end, error] = std::from_chars (text.data(), text.data() + text.size(), value);

    if (error != std::errc() || end != text.data() + text.size() || text.empty() || ! std::isfinite (value))
        return {};

    return value;
}

bool isCalibrationComment (const juce::String& line)
{
    return line.isEmpty() || juce::String ("*;#\"").containsChar (line[0]);
}

/** The figure and unit of a "Sens Factor =-1.23dB" or "SENS:-35.2 dBFS" line, wherever it
    stands (some files have it in a quoted first line); nothing for any other line. */
std::optional<std::pair<double, juce::String>> sensitivityOf (const juce::String& line)
{
    const auto sens = line.indexOfIgnoreCase ("sens");
    const auto separator = sens < 0 ? -1 : line.indexOfAnyOf (":=", sens);

    if (separator < 0)
        return {};

    const auto value = line.substring (separator + 1).trimStart().trimCharactersAtStart ("+").toStdString();
    double figure = 0.0;
    const auto [end, error] = std::from_chars (value.data(), value.data() + value.size(), figure);

    if (error != std::errc() || ! std::isfinite (figure))
        return {};

    const auto unit = juce::String (end).trimStart().upToFirstOccurrenceOf (",", false, false)
                          .upToFirstOccurrenceOf (" ", false, false).trimCharactersAtEnd ("\"");
    return std::make_pair (figure, unit);
}

/** Why a point's figures cannot be a microphone's; empty when they can. */
juce::String problemWithPoint (double frequencyHz, double gainDb, std::optional<double> phaseDegrees)
{
    if (frequencyHz <= 0.0 || frequencyHz > highestCalibrationHz)
        return "frequency " + calibrationNumberText (frequencyHz) + " Hz is out of range (above 0 Hz, at most 1 MHz)";

    if (std::abs (gainDb) > largestCalibrationGainDb)
        return "gain " + calibrationNumberText (gainDb) + " dB is out of range (-100 to 100 dB)";

    if (phaseDegrees && std::abs (*phaseDegrees) > largestCalibrationPhaseDegrees)
        return "phase " + calibrationNumberText (*phaseDegrees) + " degrees is out of range (-3600 to 3600 degrees)";

    return {};
}

/** The point one data line gives, added to calibration; the problem with the line otherwise. */
juce::String addPoint (MicrophoneCalibration& calibration, const juce::String& line, int& lineOfLastPoint, int lineNumber)
{
    juce::StringArray fields;
    fields.addTokens (line, " \t,", "");
    fields.removeEmptyStrings();

    if (fields.size() < 2 || fields.size() > 3)
        return "expected a frequency in Hz, a gain in dB and an optional phase in degrees, found " + juce::String (fields.size())
             + " field" + (fields.size() == 1 ? "" : "s");

    std::vector<double> values;

    for (const auto& field : fields)
    {
        const auto value = calibrationNumber (field);

        if (! value)
            return "'" + field.substring (0, 40) + "' is not a number";

        values.push_back (*value);
    }

    const auto hasPhase = values.size() == 3;

    if (! calibration.frequenciesHz.empty() && hasPhase != ! calibration.phasesDegrees.empty())
        return hasPhase ? "has a phase, unlike the lines before it" : "has no phase, unlike the lines before it";

    if (const auto problem = problemWithPoint (values[0], values[1], hasPhase ? std::optional (values[2]) : std::nullopt); problem.isNotEmpty())
        return problem;

    if (! calibration.frequenciesHz.empty() && values[0] <= calibration.frequenciesHz.back())
        return "frequency " + calibrationNumberText (values[0]) + " Hz does not rise above the "
             + calibrationNumberText (calibration.frequenciesHz.back()) + " Hz of line " + juce::String (lineOfLastPoint)
             + ": frequencies must be ascending";

    calibration.frequenciesHz.push_back (values[0]);
    calibration.gainsDb.push_back (values[1]);

    if (hasPhase)
        calibration.phasesDegrees.push_back (values[2]);

    lineOfLastPoint = lineNumber;
    return {};
}

MicrophoneCalibrationOrError calibrationFailure (const juce::String& error) { return { {}, error }; }

/** The calibration's points over log frequency, made once for the many bins of a transform. */
struct CalibrationCurve
{
    explicit CalibrationCurve (const MicrophoneCalibration& calibration)
        : gainsDb (calibration.gainsDb), phasesDegrees (calibration.phasesDegrees)
    {
        for (const auto f : calibration.frequenciesHz)
            logFrequencies.push_back (std::log (f));
    }

    /** Linear between the points, held beyond the ends (down to 0 Hz). */
    std::complex<double> responseAt (double frequencyHz) const
    {
        const auto x = frequencyHz > 0.0 ? std::log (frequencyHz) : logFrequencies.front();
        const auto gain = std::pow (10.0, interpolatedAt (gainsDb, x) / 20.0);
        const auto phase = phasesDegrees.empty() ? 0.0 : interpolatedAt (phasesDegrees, x);
        return std::polar (gain, phase * juce::MathConstants<double>::pi / 180.0);
    }

    double interpolatedAt (const std::vector<double>& ys, double x) const
    {
        if (x <= logFrequencies.front())
            return ys.front();

        if (x >= logFrequencies.back())
            return ys.back();

        const auto upper = (size_t) (std::upper_bound (logFrequencies.begin(), logFrequencies.end(), x) - logFrequencies.begin());
        const auto fraction = (x - logFrequencies[upper - 1]) / (logFrequencies[upper] - logFrequencies[upper - 1]);
        return ys[upper - 1] + fraction * (ys[upper] - ys[upper - 1]);
    }

    std::vector<double> logFrequencies, gainsDb, phasesDegrees;
};
} // namespace

void applyCorrections (std::vector<double>& impulseResponse, double sampleRate, const std::vector<ResponseCorrection>& corrections)
{
    if (corrections.empty() || impulseResponse.empty())
        return;

    RealFft transform (fastFftSize (2 * (int) impulseResponse.size()));
    const auto size = transform.size();
    transform.fill (impulseResponse.data(), (int) impulseResponse.size());
    transform.forward();

    auto* bins = transform.bins();

    for (int p = 0; p < transform.numBins(); ++p)
    {
        const auto k = transform.binAt (p);
        auto factor = std::complex<double> (1.0 / size);

        for (const auto& correction : corrections)
            factor *= correction.factorAt (k * sampleRate / size);

        // The two real bins (0 Hz and the Nyquist frequency) stay real, whatever phase is held there.
        if (k == 0 || k == size / 2)
            factor = std::abs (factor) * (factor.real() < 0.0 ? -1.0 : 1.0);

        bins[p] *= factor;
    }

    transform.inverse();
    std::copy (transform.samples(), transform.samples() + impulseResponse.size(), impulseResponse.begin());
}

std::complex<double> MicrophoneCalibration::responseAt (double frequencyHz) const
{
    return CalibrationCurve (*this).responseAt (frequencyHz);
}

MicrophoneCalibrationOrError parseMicrophoneCalibration (const juce::String& text, const juce::String& source)
{
    MicrophoneCalibration calibration;
    juce::StringArray lines;
    lines.addLines (text);
    auto lineOfLastPoint = 0;

    for (int i = 0; i < lines.size(); ++i)
    {
        const auto line = lines[i].trim();

        if (const auto sensitivity = sensitivityOf (line))
        {
            calibration.sensitivity = sensitivity->first;
            calibration.sensitivityUnit = sensitivity->second;
            continue;
        }

        if (isCalibrationComment (line))
            continue;

        if (const auto problem = addPoint (calibration, line, lineOfLastPoint, i + 1); problem.isNotEmpty())
            return calibrationFailure (source + " line " + juce::String (i + 1) + ": " + problem);
    }

    if (calibration.frequenciesHz.size() < 2)
        return calibrationFailure (source + ": holds fewer than two points of frequency and gain, so is no microphone calibration");

    return { std::move (calibration), {} };
}

MicrophoneCalibrationOrError readMicrophoneCalibration (const juce::File& file)
{
    const auto source = file.getFullPathName();

    if (file.isDirectory())
        return calibrationFailure (source + ": is a folder, not a microphone calibration file");

    if (! file.existsAsFile())
        return calibrationFailure (source + ": no such file");

    if (file.getSize() > largestCalibrationFileBytes)
        return calibrationFailure (source + ": is larger than 1 MB, so is no microphone calibration file");

    juce::MemoryBlock content;

    if (! file.loadFileAsData (content))
        return calibrationFailure (source + ": cannot be read");

    const auto* bytes = static_cast<const char*> (content.getData());
    const auto holdsNul = std::find (bytes, bytes + content.getSize(), '\0') != bytes + content.getSize();

    if (holdsNul || ! juce::CharPointer_UTF8::isValidString (bytes, (int) content.getSize()))
        return calibrationFailure (source + ": holds binary data, not the text of a microphone calibration");

    return parseMicrophoneCalibration (juce::String::fromUTF8 (bytes, (int) content.getSize()), source);
}

ResponseCorrection correctionFor (const MicrophoneCalibration& calibration)
{
    return { "the microphone calibration", calibration.range(),
             [curve = CalibrationCurve (calibration)] (double frequencyHz) { return 1.0 / curve.responseAt (frequencyHz); } };
}

ResponseCorrectionOrError interfaceCorrectionFor (const std::vector<double>& loopbackResponse, double sampleRate)
{
    if (const auto problem = problemWithImpulseResponse (loopbackResponse); problem.isNotEmpty())
        return { {}, problem };

    // The spectrum relative to the peak: what remains is the interface's response, not its delay.
    const auto size = fastFftSize (2 * (int) loopbackResponse.size());
    const auto peak = interpolatedPeakPosition (loopbackResponse, peakIndex (loopbackResponse, 0, (int) loopbackResponse.size()));
    RealFft transform (size);
    transform.fill (loopbackResponse.data(), (int) loopbackResponse.size());
    transform.forward();

    auto spectrum = std::make_shared<std::vector<std::complex<double>>> ((size_t) transform.numBins());

    for (int p = 0; p < transform.numBins(); ++p)
    {
        const auto k = transform.binAt (p);
        (*spectrum)[(size_t) k] = transform.bins()[p] * std::polar (1.0, juce::MathConstants<double>::twoPi * k * peak / size);
    }

    std::vector<double> powers;
    for (const auto& bin : *spectrum)
        powers.push_back (std::norm (bin));

    auto sorted = powers;
    std::nth_element (sorted.begin(), sorted.begin() + (std::ptrdiff_t) sorted.size() / 2, sorted.end());
    const auto floorPower = sorted[sorted.size() / 2] * dbToPower (-interfaceBandDb);

    // The valid band: the run of bins above the floor around the median's level, at 1 kHz.
    const auto binWidthHz = sampleRate / size;
    const auto centre = std::clamp ((int) std::lround (1000.0 / binWidthHz), 1, (int) powers.size() - 1);
    auto low = centre, high = centre;

    while (low > 1 && powers[(size_t) low - 1] >= floorPower)
        --low;

    while (high < (int) powers.size() - 1 && powers[(size_t) high + 1] >= floorPower)
        ++high;

    const auto factorAt = [spectrum, binWidthHz, floorPower] (double frequencyHz)
    {
        const auto bin = std::clamp (frequencyHz / binWidthHz, 0.0, (double) spectrum->size() - 1.0);
        const auto k = std::min ((size_t) bin, spectrum->size() - 2);
        const auto fraction = bin - (double) k;
        const auto response = (*spectrum)[k] * (1.0 - fraction) + (*spectrum)[k + 1] * fraction;
        return std::conj (response) / std::max (std::norm (response), floorPower);
    };

    return { ResponseCorrection { "the interface's response", { low * binWidthHz, high * binWidthHz }, factorAt }, {} };
}
