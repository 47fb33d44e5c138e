#include "CliRunner.h"
#include "TestFolders.h"
#include "TestRecordings.h"

#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

#include <cmath>

// The text files that deconvolve writes for other programs, read back against the report and
// against systems whose responses have closed forms.

namespace
{
constexpr int testSampleRate = 48000;

struct ResponsePoint
{
    double hz = 0.0;
    double db = 0.0;
    double degrees = 0.0;
};

/** The points of a frequency-response text file; its comment lines counted apart. */
struct ResponseText
{
    int commentLines = 0;
    std::vector<ResponsePoint> points;
};

ResponseText readResponseText (const juce::File& file)
{
    ResponseText text;
    juce::StringArray lines;
    file.readLines (lines);

    for (const auto& line : lines)
    {
        if (line.startsWith ("*"))
            ++text.commentLines;
        else if (const auto fields = juce::StringArray::fromTokens (line, " ", ""); fields.size() == 3)
            text.points.push_back ({ fields[0].getDoubleValue(), fields[1].getDoubleValue(), fields[2].getDoubleValue() });
    }

    return text;
}

/** The rows of a CSV file of numbers, after its header; an empty cell reads as NaN. */
struct CsvTable
{
    juce::String header;
    std::vector<std::vector<double>> rows;
};

CsvTable readCsv (const juce::File& file)
{
    juce::StringArray lines;
    file.readLines (lines);
    lines.removeEmptyStrings();
    CsvTable table { lines[0], {} };

    for (int i = 1; i < lines.size(); ++i)
    {
        std::vector<double> row;
        for (const auto& cell : juce::StringArray::fromTokens (lines[i], ",", ""))
            row.push_back (cell.isEmpty() ? std::nan ("") : cell.getDoubleValue());

        table.rows.push_back (row);
    }

    return table;
}

/** The phase difference brought into -180..180 degrees. */
double degreesApart (double a, double b)
{
    return std::remainder (a - b, 360.0);
}

/** A folder with the short sweep's pair, whose sweep file the tests turn into recordings of
    systems with known responses. */
class ExportTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const auto run = runCli (shortFloatSweepGeneration(), folder.get());
        ASSERT_EQ (run.exitStatus, 0) << run.errors;

        const auto samples = readSamples (folder / "s_sweep.wav");
        sweep.assign (samples.begin(), samples.end());
    }

    /** Writes rec.wav: the sweep through h, whose taps are { delay, gain } pairs, kept to the
        sweep file's length. */
    void recordThrough (const std::vector<std::pair<int, float>>& taps) const
    {
        std::vector<float> recording (sweep.size(), 0.0f);

        for (const auto& [delay, gain] : taps)
            for (size_t n = 0; n + (size_t) delay < sweep.size(); ++n)
                recording[n + (size_t) delay] += gain * sweep[n];

        writeFloatWav (folder / "rec.wav", { recording }, testSampleRate);
    }

    CliRun deconvolve (const juce::StringArray& arguments) const
    {
        juce::StringArray all { "deconvolve", "rec.wav" };
        all.addArray (arguments);
        all.addArray (shortSweepOptions);
        return runCli (all, folder.get());
    }

    juce::var report (const juce::String& name) const
    {
        return juce::JSON::parse (folder / name)["channels"][0];
    }

    ScratchFolder folder;
    std::vector<float> sweep;
};

TEST_F (ExportTest, APureDelayReadsZeroDecibelsAndWithTheDelayRemovedZeroDegrees)
{
    constexpr int delay = 100;
    recordThrough ({ { delay, 1.0f } });
    const auto run = deconvolve ({ "--export-response", "r.frd", "--csv", "c", "--report", "r.json" });
    ASSERT_EQ (run.exitStatus, 0) << run.errors;

    const auto text = readResponseText (folder / "r.frd");
    const auto measurement = report ("r.json")["measurement"];
    EXPECT_GE (text.commentLines, 3);
    EXPECT_NEAR ((double) measurement["figures"]["latencySamples"], delay, 0.01);

    // 48 points per octave across the sweep's band.
    ASSERT_GT (text.points.size(), 400u);
    EXPECT_NEAR (std::log2 (text.points[1].hz / text.points[0].hz), 1.0 / 48.0, 1.0e-4);

    for (const auto& point : text.points)
    {
        if (point.hz < 50.0 || point.hz > 15000.0)
            continue;

        EXPECT_NEAR (point.db, 0.0, 0.05) << point.hz << " Hz";
        EXPECT_NEAR (point.degrees, 0.0, 0.5) << point.hz << " Hz";
    }

    // The energy-time curve peaks where the report puts the latency.
    const auto etc = readCsv (folder / "c_etc.csv");
    EXPECT_EQ (etc.header, "time_ms,level_db");
    const auto peak = std::find_if (etc.rows.begin(), etc.rows.end(), [] (const auto& row) { return row[1] == 0.0; });
    ASSERT_NE (peak, etc.rows.end());
    EXPECT_NEAR ((*peak)[0], (double) measurement["figures"]["latencyMs"], 0.5 * 1000.0 / testSampleRate);
}

TEST_F (ExportTest, AFirstOrderLowPassHasItsClosedFormAndTheReportsLevels)
{
    // y[n] = (1 - a) x[n] + a y[n - 1]: H = (1 - a) / (1 - a e^-jw), as taps of its impulse response.
    const auto a = std::exp (-juce::MathConstants<double>::twoPi * 1000.0 / testSampleRate);
    std::vector<std::pair<int, float>> taps;
    for (int n = 0; n < 2000; ++n)
        taps.push_back ({ n, (float) ((1.0 - a) * std::pow (a, n)) });

    recordThrough (taps);
    const auto run = deconvolve ({ "--export-response", "r.txt", "--report", "r.json" });
    ASSERT_EQ (run.exitStatus, 0) << run.errors;

    const auto measurement = report ("r.json")["measurement"];
    const auto delaySeconds = (double) measurement["figures"]["latencyMs"] / 1000.0;
    const auto text = readResponseText (folder / "r.txt");
    ASSERT_FALSE (text.points.empty());

    for (const auto& point : text.points)
    {
        if (point.hz < 50.0 || point.hz > 15000.0)
            continue;

        const auto w = juce::MathConstants<double>::twoPi * point.hz / testSampleRate;
        const auto magnitude = (1.0 - a) / std::hypot (1.0 - a * std::cos (w), a * std::sin (w));
        const auto phase = -std::atan2 (a * std::sin (w), 1.0 - a * std::cos (w)) + w * delaySeconds * testSampleRate;

        EXPECT_NEAR (point.db, 20.0 * std::log10 (magnitude), 0.05) << point.hz << " Hz";
        EXPECT_NEAR (degreesApart (point.degrees, juce::radiansToDegrees (phase)), 0.0, 0.5) << point.hz << " Hz";
    }

    // The levels are the report's, at the report's frequencies.
    const auto frequencies = measurement["frequencyResponse"]["frequenciesHz"];
    const auto levels = measurement["frequencyResponse"]["magnitudeDb"];

    for (const auto hz : { 100.0, 1000.0, 10000.0 })
    {
        const auto nearest = std::min_element (text.points.begin(), text.points.end(), [hz] (const auto& p, const auto& q)
        {
            return std::abs (std::log (p.hz / hz)) < std::abs (std::log (q.hz / hz));
        });

        int index = 0;
        while (index < frequencies.size() && std::abs ((double) frequencies[index] - nearest->hz) > 0.001)
            ++index;

        ASSERT_LT (index, frequencies.size()) << hz << " Hz";
        EXPECT_NEAR (nearest->db, (double) levels[index], 0.001) << hz << " Hz";
    }
}

TEST_F (ExportTest, TheDecayCurvesFallAsTheRoomsEchoesDo)
{
    // Echoes every 10 ms, each 2 dB below the one before: the decay falls by 200 dB a second.
    std::vector<std::pair<int, float>> taps;
    for (int k = 0; k < 50; ++k)
        taps.push_back ({ k * testSampleRate / 100, (float) std::pow (10.0, -2.0 * k / 20.0) });

    recordThrough (taps);
    (folder / "c").createDirectory();
    const auto written = deconvolve ({ "--csv", "c/", "--room", "--length", "0.5" });
    ASSERT_EQ (written.exitStatus, 0) << written.errors;
    EXPECT_EQ (namesIn (folder / "c"), (juce::StringArray { "rec_decay.csv", "rec_etc.csv" }));

    const auto decay = readCsv ((folder / "c").getChildFile ("rec_decay.csv"));
    EXPECT_EQ (decay.header, "time_s,broadband_db,63_db,125_db,250_db,500_db,1k_db,2k_db,4k_db,8k_db");
    ASSERT_GT (decay.rows.size(), 300u);

    const auto broadbandAt = [&decay] (double seconds) { return decay.rows[(size_t) std::lround (seconds * 1000.0)][1]; };
    EXPECT_EQ (broadbandAt (0.0), 0.0);
    EXPECT_NEAR (broadbandAt (0.3) - broadbandAt (0.1), -40.0, 2.0);

    for (size_t i = 1; i < decay.rows.size(); ++i)
    {
        if (std::isnan (decay.rows[i][1]))
            break;

        EXPECT_LE (decay.rows[i][1], decay.rows[i - 1][1]) << decay.rows[i][0] << " s";
    }
}

TEST_F (ExportTest, AGateShorterThanTheFirstReflectionGivesTheDirectSound)
{
    // The direct sound, and a reflection of half its amplitude 5 ms later: a comb of ±3.5 dB.
    recordThrough ({ { 0, 1.0f }, { testSampleRate / 200, 0.5f } });

    const auto whole = deconvolve ({ "--export-response", "whole.frd" });
    ASSERT_EQ (whole.exitStatus, 0) << whole.errors;
    const auto gated = deconvolve ({ "--gate", "0.5ms,3.5ms", "--gate-shape", "rectangular", "--export-response", "gated.frd",
                                     "--report", "r.json" });
    ASSERT_EQ (gated.exitStatus, 0) << gated.errors;

    // The gate lasts 4 ms, so the gated response holds from 250 Hz on.
    EXPECT_NE (gated.output.find ("  Gate valid:     from 250 Hz"), std::string::npos) << gated.output;
    const auto figures = report ("r.json")["gated"];
    EXPECT_EQ (figures["gate"].toString(), "0.5ms:rectangular,3.5ms:rectangular");
    EXPECT_NEAR ((double) figures["lowestValidFrequencyHz"], 250.0, 1.0e-6);
    EXPECT_EQ (juce::JSON::parse (folder / "r.json")["analysisOptions"]["gate"].toString(), figures["gate"].toString());

    double wholeRippleDb = 0.0;
    for (const auto& point : readResponseText (folder / "whole.frd").points)
        if (point.hz >= 250.0 && point.hz <= 15000.0)
            wholeRippleDb = std::max (wholeRippleDb, std::abs (point.db));

    EXPECT_GT (wholeRippleDb, 3.0) << "the reflection must show without the gate";

    for (const auto& point : readResponseText (folder / "gated.frd").points)
    {
        if (point.hz < 250.0 || point.hz > 15000.0)
            continue;

        EXPECT_NEAR (point.db, 0.0, 0.5) << point.hz << " Hz";
    }
}

TEST_F (ExportTest, TheGatedPlotsAreDrawnBesideTheOthers)
{
    recordThrough ({ { 0, 1.0f } });
    (folder / "plots").createDirectory();
    // A response shorter than two of the spectrogram's usual 20 ms windows is drawn too.
    const auto run = deconvolve ({ "--gate", "0.5ms,5ms", "--plot", "plots/", "--harmonics", "1", "--length", "0.02" });
    ASSERT_EQ (run.exitStatus, 0) << run.errors;

    const juce::StringArray names { "rec_etc.png", "rec_gated.png", "rec_magnitude.png", "rec_spectrogram.png", "rec_waterfall.png" };
    EXPECT_EQ (namesIn (folder / "plots"), names);

    for (const auto& name : names)
    {
        const auto image = juce::ImageFileFormat::loadFrom ((folder / "plots").getChildFile (name));
        ASSERT_TRUE (image.isValid()) << name;
        EXPECT_EQ (image.getWidth(), 1200) << name;
        EXPECT_NE (run.output.find ("Wrote " + ((folder / "plots").getChildFile (name)).getFullPathName().toStdString()), std::string::npos) << name;
    }
}
} // namespace
