#include "CliRunner.h"
#include "TestFolders.h"
#include "TestRecordings.h"

#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

#include <cmath>

namespace
{
constexpr int sampleRate = 48000;

/** The response of a room whose every band has the given reverberation time: tones a
    twelfth of an octave apart from 20 Hz to 20 kHz, in random phases, all decaying by 60 dB in
    reverberationSeconds, from 10 ms in; over a steady noise floor noiseDb below the decay's
    start. Unlike decaying noise, every band's energy falls along the straight line itself, so
    the figures have a known answer rather than a spread around it. */
std::vector<float> exponentialDecay (double reverberationSeconds, double lengthSeconds, double noiseDb)
{
    juce::Random random (2024);
    std::vector<double> frequencies, phases;

    for (auto f = 20.0; f < 20000.0; f *= std::pow (2.0, 1.0 / 12.0))
    {
        frequencies.push_back (f);
        phases.push_back (random.nextDouble() * juce::MathConstants<double>::twoPi);
    }

    // Each tone's share keeps the sum at an RMS level of 1 at the start, as the noise has.
    const auto toneGain = std::sqrt (2.0 / (double) frequencies.size());
    const auto noiseGain = std::pow (10.0, noiseDb / 20.0) * std::sqrt (3.0); // uniform noise of RMS 1 spans ±√3
    const auto start = sampleRate / 100;
    std::vector<float> samples ((size_t) (lengthSeconds * sampleRate));

    for (size_t i = 0; i < samples.size(); ++i)
    {
        const auto t = ((double) i - start) / sampleRate;
        auto decay = 0.0;

        if (t >= 0.0)
        {
            for (size_t k = 0; k < frequencies.size(); ++k)
                decay += std::sin (juce::MathConstants<double>::twoPi * frequencies[k] * t + phases[k]);

            decay *= toneGain * std::pow (10.0, -3.0 * t / reverberationSeconds);
        }

        samples[i] = (float) (0.1 * (decay + noiseGain * (2.0 * random.nextDouble() - 1.0)));
    }

    return samples;
}

juce::var bandNamed (const juce::var& room, const juce::String& name)
{
    for (const auto& band : *room["bands"].getArray())
        if (band["band"].toString() == name)
            return band;

    return {};
}

juce::StringArray linesOf (const juce::File& file)
{
    juce::StringArray lines;
    lines.addLines (file.loadFileAsString().trimEnd());
    return lines;
}

class AnalyseTest : public ::testing::Test
{
protected:
    void SetUp() override { writeFloatWav (folder / "ir.wav", { exponentialDecay (0.8, 2.5, -90.0) }, sampleRate); }

    CliRun analyse (const juce::StringArray& arguments) const
    {
        auto all = juce::StringArray { "analyse", "ir.wav" };
        all.addArray (arguments);
        return runCli (all, folder.get());
    }

    ScratchFolder folder;
};

TEST_F (AnalyseTest, AKnownDecayGivesItsReverberationTime)
{
    const auto run = analyse ({ "--json", "--quiet" });
    ASSERT_EQ (run.exitStatus, 0) << run.errors;

    const auto room = juce::JSON::parse (juce::String (run.output))["room"];
    ASSERT_EQ (room["bands"].size(), 8);

    for (const auto* name : { "250", "500", "1k", "2k", "4k" })
    {
        const auto band = bandNamed (room, name);
        EXPECT_NEAR ((double) band["t20"]["seconds"], 0.8, 0.024) << name << " Hz";
        EXPECT_NEAR ((double) band["t30"]["seconds"], 0.8, 0.024) << name << " Hz";
        EXPECT_LT ((double) band["t20"]["correlation"], -0.99) << name << " Hz";
        EXPECT_NEAR ((double) band["startSeconds"], 0.01, 0.001) << name << " Hz";
    }

    EXPECT_NEAR ((double) room["broadband"]["t20"]["seconds"], 0.8, 0.024);
    EXPECT_NEAR ((double) room["startSeconds"], 0.01, 0.001);

    // The curves are for the pictures only.
    EXPECT_FALSE (juce::JSON::toString (room).contains ("decayCurve"));
}

TEST_F (AnalyseTest, PrintsATableOfEveryBand)
{
    const auto run = analyse ({});
    ASSERT_EQ (run.exitStatus, 0) << run.errors;

    juce::StringArray lines;
    lines.addLines (juce::String (run.output));
    const auto header = lines.indexOf ("Band        EDT (s)   T20 (s)   T30 (s)  C50 (dB)  C80 (dB)   D50 (%)   Ts (ms)");
    ASSERT_GE (header, 0) << run.output;
    EXPECT_TRUE (lines[header + 1].startsWith ("63 Hz ")) << run.output;
    EXPECT_TRUE (lines[header + 5].startsWith ("1 kHz ")) << run.output;
    EXPECT_TRUE (lines[header + 9].startsWith ("Broadband ")) << run.output;

    // Every figure of a clean decay is there: seven numbers, no dash.
    juce::StringArray cells;
    cells.addTokens (lines[header + 9].fromFirstOccurrenceOf ("Broadband", false, false), " ", "");
    cells.removeEmptyStrings();
    EXPECT_EQ (cells.size(), 7) << lines[header + 9];
    EXPECT_FALSE (cells.contains ("-")) << lines[header + 9];
}

TEST_F (AnalyseTest, WritesTheReportTheTableAndThePicturesAsOneSet)
{
    const auto run = analyse ({ "--report", "r.json", "--csv", "r.csv", "--plot", "p" });
    ASSERT_EQ (run.exitStatus, 0) << run.errors;
    EXPECT_EQ (namesIn (folder.get()), (juce::StringArray { "ir.wav", "p_decay.png", "p_reverberation.png", "r.csv", "r.json" }));

    const auto report = juce::JSON::parse (folder / "r.json");
    EXPECT_EQ (report["impulseResponse"]["file"].toString(), (folder / "ir.wav").getFullPathName());
    EXPECT_EQ (report["room"]["bandSet"].toString(), "octave");
    EXPECT_EQ (report["room"]["bands"].size(), 8);
    EXPECT_TRUE (report["room"]["broadband"]["centreHz"].isVoid());

    const auto csv = linesOf (folder / "r.csv");
    ASSERT_EQ (csv.size(), 10);
    EXPECT_EQ (csv[0], "band,centre_hz,edt_s,t20_s,t30_s,c50_db,c80_db,d50_percent,ts_ms,peak_to_noise_db,truncation_s");
    EXPECT_TRUE (csv[5].startsWith ("1k,1000.0,")) << csv[5];
    EXPECT_TRUE (csv[9].startsWith ("broadband,,")) << csv[9];

    for (const auto& row : csv)
    {
        juce::StringArray cells;
        cells.addTokens (row, ",", "");
        EXPECT_EQ (cells.size(), 11) << row;
    }

    for (const auto* name : { "p_decay.png", "p_reverberation.png" })
    {
        const auto image = juce::ImageFileFormat::loadFrom (folder / name);
        EXPECT_EQ (image.getWidth(), 1200) << name;
        EXPECT_EQ (image.getHeight(), 700) << name;
    }

    // One file that cannot be written keeps every other one from appearing.
    const auto failed = analyse ({ "--report", "new.json", "--csv", "new.csv", "--plot", "missing/p" });
    EXPECT_EQ (failed.exitStatus, 1);
    EXPECT_NE (failed.errors.find ("no such folder"), std::string::npos) << failed.errors;
    EXPECT_FALSE ((folder / "new.json").exists());
    EXPECT_FALSE ((folder / "new.csv").exists());
}

TEST_F (AnalyseTest, SoundStrengthComparesWithAFreeFieldResponseOrItsLevel)
{
    // The same response 6 dB weaker, taken for the free field at 10 m: G is 6 dB in every band.
    auto weaker = exponentialDecay (0.8, 2.5, -90.0);
    for (auto& s : weaker)
        s *= 0.5f;

    writeFloatWav (folder / "free.wav", { weaker }, sampleRate);
    const auto run = analyse ({ "--strength-reference", "free.wav", "--csv", "g.csv", "--report", "g.json" });
    ASSERT_EQ (run.exitStatus, 0) << run.errors;
    EXPECT_NE (run.output.find ("Sound strength reference: " + (folder / "free.wav").getFullPathName().toStdString() + " (free field at 10 m)\n"),
               std::string::npos) << run.output;
    EXPECT_NE (run.output.find ("Ts (ms)    G (dB)\n"), std::string::npos) << run.output;

    const auto csv = linesOf (folder / "g.csv");
    EXPECT_EQ (csv[0], "band,centre_hz,edt_s,t20_s,t30_s,c50_db,c80_db,d50_percent,ts_ms,g_db,peak_to_noise_db,truncation_s");
    EXPECT_TRUE (csv[9].startsWith ("broadband,")) << csv[9];
    EXPECT_TRUE (csv[9].contains (",6.02,")) << csv[9];

    const auto report = juce::JSON::parse (folder / "g.json");
    EXPECT_EQ (report["strengthReference"]["file"].toString(), (folder / "free.wav").getFullPathName());
    EXPECT_EQ ((double) report["strengthReference"]["distanceMetres"], 10.0);

    for (const auto& band : *report["room"]["bands"].getArray())
        EXPECT_NEAR ((double) band["strength"]["db"], 20.0 * std::log10 (2.0), 1.0e-3) << band["band"].toString();

    // Given as its level: the broadband energy of the response itself gives 0 dB.
    const auto energyDb = (double) report["room"]["broadband"]["energy"]["db"];
    const auto levelRun = analyse ({ "--strength-reference-level", juce::String (energyDb, 6), "--json", "-q" });
    ASSERT_EQ (levelRun.exitStatus, 0) << levelRun.errors;
    const auto room = juce::JSON::parse (juce::String (levelRun.output))["room"];
    EXPECT_NEAR ((double) room["broadband"]["strength"]["db"], 0.0, 1.0e-5);
    EXPECT_NEAR ((double) bandNamed (room, "1k")["strength"]["db"], (double) bandNamed (room, "1k")["energy"]["db"] - energyDb, 1.0e-5);
}

TEST_F (AnalyseTest, ThirdOctavesGiveTwentyFourBands)
{
    ASSERT_EQ (analyse ({ "--bands", "third", "--csv", "t.csv", "-q" }).exitStatus, 0);

    const auto csv = linesOf (folder / "t.csv");
    ASSERT_EQ (csv.size(), 26);
    EXPECT_TRUE (csv[1].startsWith ("50,")) << csv[1];
    EXPECT_TRUE (csv[24].startsWith ("10k,")) << csv[24];
}

TEST (AnalyseMissingFigures, AreDashesWithTheirReasonsAndNullInTheReport)
{
    // Noise 30 dB below the decay's start leaves too little of the decay for T30.
    const ScratchFolder folder;
    writeFloatWav (folder / "noisy.wav", { exponentialDecay (0.8, 2.0, -30.0) }, sampleRate);

    const auto run = runCli ({ "analyse", "noisy.wav", "--report", "r.json", "--csv", "r.csv" }, folder.get());
    ASSERT_EQ (run.exitStatus, 0) << run.errors;

    juce::StringArray lines;
    lines.addLines (juce::String (run.output));
    juce::String row;
    for (const auto& line : lines)
        if (line.startsWith ("Broadband "))
            row = line;

    juce::StringArray cells;
    cells.addTokens (row.fromFirstOccurrenceOf ("Broadband", false, false), " ", "");
    cells.removeEmptyStrings();
    ASSERT_EQ (cells.size(), 7) << run.output;
    EXPECT_EQ (cells[2], "-") << "T30 in\n" << run.output;

    const auto missing = lines.indexOf ("Missing (-):");
    ASSERT_GE (missing, 0) << run.output;
    EXPECT_TRUE (lines[missing + 1].startsWith ("  ")) << run.output;
    EXPECT_NE (run.output.find ("T30 at "), std::string::npos) << run.output;

    const auto t30 = juce::JSON::parse (folder / "r.json")["room"]["broadband"]["t30"];
    EXPECT_TRUE (t30["seconds"].isVoid());
    EXPECT_TRUE (t30["missingReason"].isString());
    EXPECT_TRUE (t30["missingReason"].toString().isNotEmpty());

    // The CSV leaves the cell empty.
    juce::StringArray csvCells;
    csvCells.addTokens (linesOf (folder / "r.csv")[9], ",", "");
    EXPECT_EQ (csvCells[4], "");
}

//==============================================================================
struct BadImpulseResponse
{
    const char* name;
    std::function<void (const juce::File& folder)> prepare;
    juce::StringArray moreArguments;
    int exitStatus;
    std::vector<std::string> expectedInErrors;
};

void PrintTo (const BadImpulseResponse& c, std::ostream* os) { *os << c.name; }

class AnalyseBadInputTest : public ::testing::TestWithParam<BadImpulseResponse> {};

TEST_P (AnalyseBadInputTest, FailsWithAMessageAndWritesNothing)
{
    const auto& c = GetParam();
    const ScratchFolder folder;
    c.prepare (folder.get());
    const auto inputs = namesIn (folder.get());

    juce::StringArray arguments { "analyse", "ir.wav", "--report", "r.json", "--csv", "r.csv", "--plot", "p" };
    arguments.addArray (c.moreArguments);
    const auto run = runCli (arguments, folder.get());

    EXPECT_EQ (run.exitStatus, c.exitStatus) << run.errors;
    EXPECT_EQ (run.output, "");

    for (const auto& expected : c.expectedInErrors)
        EXPECT_NE (run.errors.find (expected), std::string::npos) << expected << " in: " << run.errors;

    EXPECT_EQ (namesIn (folder.get()), inputs);
}

void writeDecay (const juce::File& folder) { writeFloatWav (folder.getChildFile ("ir.wav"), { exponentialDecay (0.8, 1.0, -90.0) }, sampleRate); }

INSTANTIATE_TEST_SUITE_P (Inputs, AnalyseBadInputTest, ::testing::Values (
    BadImpulseResponse { "missing file", [] (const juce::File&) {}, {}, 1, { "ir.wav" } },
    BadImpulseResponse { "silent",
                         [] (const juce::File& folder) { writeFloatWav (folder.getChildFile ("ir.wav"), { std::vector<float> (48000, 0.0f) }, sampleRate); },
                         {}, 1, { "ir.wav: " } },
    BadImpulseResponse { "shorter than 50 ms",
                         [] (const juce::File& folder) { writeFloatWav (folder.getChildFile ("ir.wav"), { exponentialDecay (0.8, 0.02, -90.0) }, sampleRate); },
                         {}, 1, { "ir.wav: ", "50 ms" } },
    BadImpulseResponse { "missing channel", writeDecay, { "--channel", "2" }, 1, { "Channel 2 does not exist" } },
    BadImpulseResponse { "two strength references", writeDecay, { "--strength-reference", "ir.wav", "--strength-reference-level", "3" }, 2,
                         { "options '--strength-reference' and '--strength-reference-level' give the same reference: choose one" } },
    BadImpulseResponse { "reference distance alone", writeDecay, { "--strength-reference-distance", "3" }, 2,
                         { "option '--strength-reference-distance' needs '--strength-reference'" } },
    BadImpulseResponse { "missing strength reference", writeDecay, { "--strength-reference", "free.wav" }, 1, { "free.wav" } },
    BadImpulseResponse { "strength reference at another rate",
                         [] (const juce::File& folder)
                         {
                             writeDecay (folder);
                             writeFloatWav (folder.getChildFile ("free.wav"), { exponentialDecay (0.3, 0.5, -90.0) }, 44100);
                         },
                         { "--strength-reference", "free.wav" }, 1,
                         { "free.wav: the free-field reference is sampled at 44100 Hz and the response at 48000 Hz" } },
    BadImpulseResponse { "silent strength reference",
                         [] (const juce::File& folder)
                         {
                             writeDecay (folder);
                             writeFloatWav (folder.getChildFile ("free.wav"), { std::vector<float> (4800, 0.0f) }, sampleRate);
                         },
                         { "--strength-reference", "free.wav" }, 1, { "free.wav: the free-field reference: The impulse response is silent" } },
    BadImpulseResponse { "unknown band set", writeDecay, { "--bands", "sixth" }, 2,
                         { "option '--bands': 'sixth' is not octave or third", "Try 'arvenstrom-cli analyse --help'" } }));
} // namespace
