/*
 * Runs the deconvolve command on single recordings and checks the figures, reports, messages and
 * files it produces. The fixture has the program export a sweep and its inverse, and the tests
 * build recordings from that sweep by delaying, scaling or silencing samples, so the right
 * latency, level or gain can be worked out by hand. Results are read back from the JSON report,
 * the JSON output, the readable text or the written WAV files. Several tests feed one run's output
 * file into the next, so their runs must keep their order. Exit status 1 marks input that can't be
 * processed, 2 a command line that is refused.
 */
#include "CliRunner.h"
#include "TestFolders.h"
#include "TestRecordings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace
{
// A short sweep keeps every run quick.
juce::StringArray with (juce::StringArray arguments, const juce::StringArray& more)
{
    // The list is a copy, so a caller's constant list can be extended several times, each time
    // from the same start.
    arguments.addArray (more);
    return arguments;
}

// Compares magnitudes, so a negative peak counts: { 0.1, -0.8, 0.5 } gives 1. Of equal peaks the
// first wins, and an empty vector gives 0.
size_t indexOfPeak (const std::vector<double>& samples)
{
    return (size_t) std::distance (samples.begin(), std::max_element (samples.begin(), samples.end(), [] (double a, double b)
    {
        return std::abs (a) < std::abs (b);
    }));
}

// Needs at least one sample, since the index 0 that indexOfPeak gives for an empty vector would be
// read out of range. For { 0.1, -0.8, 0.5 } the result is 0.8, without the sign.
double peakOf (const std::vector<double>& samples)
{
    return std::abs (samples[indexOfPeak (samples)]);
}

/** A folder holding the exported pair of the short sweep as 32-bit float, "s_sweep.wav" and
    "s_inverse.wav", which also serves as a recording of a system that changes nothing. */
class DeconvolveTest : public ::testing::Test
{
protected:
    // If the export fails, the fatal assertion keeps the test body from running, so a test can
    // rely on both files being there.
    void SetUp() override
    {
        const auto run = runCli (shortFloatSweepGeneration(), folder.get());
        ASSERT_EQ (run.exitStatus, 0) << run.errors;
    }

    // Puts the subcommand first and the options describing the short sweep last. A test that must
    // leave those options out calls runCli itself.
    CliRun deconvolve (const juce::StringArray& arguments) const
    {
        return runCli (with (with ({ "deconvolve" }, arguments), shortSweepOptions), folder.get());
    }

    // Reads the file anew at each call, so a test may change the samples it gets. They're narrowed
    // to float because that is what writeFloatWav takes.
    std::vector<float> sweepSamples() const
    {
        const auto samples = readSamples (folder / "s_sweep.wav");
        return { samples.begin(), samples.end() };
    }

    // GoogleTest builds a new fixture for each test, so files written by one test are not in the
    // way of another's exact folder listing.
    ScratchFolder folder;
};

TEST_F (DeconvolveTest, TheSweepItselfGivesAPeakAtTimeZero)
{
    const auto run = deconvolve ({ "s_sweep.wav", "-o", "ir.wav", "--report", "ir.json" });
    ASSERT_EQ (run.exitStatus, 0) << run.errors;
    EXPECT_EQ (run.errors, "");

    const auto report = juce::JSON::parse (folder / "ir.json");
    const auto measurement = report["channels"][0]["measurement"];
    const auto ir = readSamples (folder / "ir.wav");

    // The peak helpers below need samples, so an empty file has to end the test here.
    ASSERT_FALSE (ir.empty());
    // The report's time zero and the file's samples must count from the same start, or a reader of
    // both would look in the wrong place.
    EXPECT_EQ ((int) indexOfPeak (ir), (int) measurement["timeZeroIndex"]);
    // Float keeps the system's own gain: here that of a pulse band-limited to 20 kHz of 24.
    EXPECT_NEAR (peakOf (ir), 20.0 / 24.0, 0.01);
    EXPECT_EQ ((int) measurement["impulseResponseSamples"], (int) ir.size());

    // The sweep file itself, on the player's own clock: no drift, and nothing corrected.
    EXPECT_NEAR ((double) measurement["figures"]["clockDriftPpm"], 0.0, 0.1);
    // The measured drift is an estimate and may stray by 0.1 ppm, but the correction must be
    // exactly zero: an estimate this small may not cause any resampling.
    EXPECT_EQ ((double) measurement["figures"]["driftCorrectionPpm"], 0.0);

    // Figures known beforehand are matched with their values, the others by their labels alone.
    for (const auto* expected : { "Latency:        0.000 ms", "Peak-to-noise:  ", "Recording peak: -3.0 dBFS", "Clock drift:    ", "Wrote " })
        EXPECT_NE (run.output.find (expected), std::string::npos) << expected << " in\n" << run.output;
}

TEST_F (DeconvolveTest, TheReportHoldsEveryFigureAndTable)
{
    ASSERT_EQ (deconvolve ({ "s_sweep.wav", "--report", "ir.json", "--smoothing", "3" }).exitStatus, 0);
    const auto report = juce::JSON::parse (folder / "ir.json");

    EXPECT_EQ (report["program"].toString(), juce::String ("arvenstrom-cli ") + ARVENSTROM_VERSION_STRING);
    EXPECT_EQ (report["recording"]["file"].toString(), (folder / "s_sweep.wav").getFullPathName());
    EXPECT_EQ ((double) report["recording"]["sampleRate"], 48000.0);
    EXPECT_EQ ((int) report["recording"]["channelsInFile"], 1);
    EXPECT_DOUBLE_EQ ((double) report["sweep"]["sweepTimeSeconds"], 1.0);
    EXPECT_EQ (report["sweep"]["sweepType"].toString(), "exponential");
    EXPECT_EQ (report["analysisOptions"]["method"].toString(), "division");
    // The value given on the command line has to come back here, and again with the response it
    // was applied to.
    EXPECT_EQ ((int) report["analysisOptions"]["smoothingFraction"], 3);
    EXPECT_EQ (report["analysisOptions"]["drift"].toString(), "auto");
    // The format is reported even though this run writes no WAV file.
    EXPECT_EQ (report["output"]["format"].toString(), "float32");

    const auto measurement = report["channels"][0]["measurement"];
    const auto figures = measurement["figures"];
    EXPECT_NEAR ((double) figures["latencyMs"], 0.0, 0.01);
    EXPECT_GT ((double) figures["peakToNoiseDb"], 60.0);
    EXPECT_NEAR ((double) figures["recordingPeakDbfs"], -3.0, 0.01);
    EXPECT_EQ ((int) figures["clippedSamples"], 0);
    // A missing property and a JSON null both read as void, so either will do for a recording that
    // never clips.
    EXPECT_TRUE (figures["firstClipSeconds"].isVoid());

    const auto response = measurement["frequencyResponse"];
    const auto points = response["frequenciesHz"].size();
    // The flatness check runs over the middle half of the table, leaving out the band's edges:
    // with 400 points, indices 100 to 299. A table without points would make that loop pass
    // without checking anything, so the size is tested first.
    EXPECT_GT (points, 100);
    EXPECT_EQ (response["magnitudeDb"].size(), points);
    EXPECT_EQ (response["smoothedMagnitudeDb"].size(), points);
    EXPECT_EQ ((int) response["smoothingFraction"], 3);

    // The sweep deconvolved with itself is flat in its band.
    for (int i = points / 4; i < 3 * points / 4; ++i)
        EXPECT_NEAR ((double) response["smoothedMagnitudeDb"][i], 0.0, 0.5) << (double) response["frequenciesHz"][i] << " Hz";

    const auto distortion = measurement["harmonicDistortion"];
    // Orders 2 to 5, the fundamental not being counted. They're the same four that
    // "--harmonic-files" writes as "_h2" to "_h5" in EveryChannelGetsFilesOfItsOwn.
    EXPECT_EQ (distortion["harmonics"].size(), 4);
    EXPECT_EQ ((int) distortion["harmonics"][0]["order"], 2);
    EXPECT_EQ (distortion["thdDb"].size(), distortion["frequenciesHz"].size());
    // Both lists must exist even when there is nothing to say, so that a reader of the report can
    // loop over them without a test.
    EXPECT_TRUE (measurement["warnings"].isArray());
    EXPECT_TRUE (measurement["notes"].isArray());
}

TEST_F (DeconvolveTest, JsonPrintsTheKeyFigures)
{
    // "--quiet" silences the readable text but not the JSON, which was asked for by name;
    // QuietPrintsNothing shows the same option without "--json".
    const auto run = deconvolve ({ "s_sweep.wav", "--json", "--quiet" });
    ASSERT_EQ (run.exitStatus, 0) << run.errors;

    const auto json = juce::JSON::parse (juce::String (run.output));
    const auto channel = json["channels"][0];
    // Channel numbers count from 1, while the array's index counts from 0.
    EXPECT_EQ ((int) channel["channel"], 1);
    EXPECT_NEAR ((double) channel["latencyMs"], 0.0, 0.01);
    EXPECT_GT ((double) channel["peakToNoiseDb"], 60.0);
    EXPECT_NEAR ((double) channel["recordingPeakDbfs"], -3.0, 0.01);
    EXPECT_TRUE (channel["warnings"].isArray());
    // No "-o" was given, so no file may be named here, and the folder must hold only the exported
    // pair.
    EXPECT_TRUE (channel["files"]["impulseResponse"].isVoid());
    EXPECT_EQ (namesIn (folder.get()), (juce::StringArray { "s_inverse.wav", "s_sweep.wav" }));
}

TEST_F (DeconvolveTest, RoomAddsTheRoomAcousticsOfEachChannel)
{
    const auto run = deconvolve ({ "s_sweep.wav", "--room", "--bands", "third", "--report", "r.json", "--plot", "p", "--json" });
    ASSERT_EQ (run.exitStatus, 0) << run.errors;

    const auto room = juce::JSON::parse (folder / "r.json")["channels"][0]["room"];
    EXPECT_EQ (room["bandSet"].toString(), "third");
    // Third-octave bands, as chosen by "--bands". The system under test is a bare pulse with no
    // real decay, so the test looks for the presence of the room figures and not for their values.
    EXPECT_EQ (room["bands"].size(), 24);
    EXPECT_TRUE (room["broadband"]["t20"].isObject());
    EXPECT_TRUE (juce::JSON::parse (juce::String (run.output))["channels"][0]["room"]["bands"].isArray());
    EXPECT_TRUE ((folder / "p_decay.png").existsAsFile());
    EXPECT_TRUE ((folder / "p_reverberation.png").existsAsFile());

    // A second run without "--json", because the table belongs to the readable output.
    const auto table = deconvolve ({ "s_sweep.wav", "--room" });
    ASSERT_EQ (table.exitStatus, 0) << table.errors;
    EXPECT_NE (table.output.find ("  Band        EDT (s)   T20 (s)"), std::string::npos) << table.output;
    EXPECT_NE (table.output.find ("  Broadband "), std::string::npos) << table.output;
}

TEST_F (DeconvolveTest, QuietPrintsNothing)
{
    const auto run = deconvolve ({ "s_sweep.wav", "-q", "-o", "ir.wav" });
    EXPECT_EQ (run.exitStatus, 0);
    EXPECT_EQ (run.output, "");
    EXPECT_EQ (run.errors, "");
    // Being quiet concerns the console only: the response is still written.
    EXPECT_TRUE ((folder / "ir.wav").existsAsFile());
}

TEST_F (DeconvolveTest, BothMethodsFindTheSameDelay)
{
    // The "system": half the level, 48 samples (1 ms) late.
    auto delayed = std::vector<float> (48, 0.0f);
    // The zeros go in front and nothing is cut from the end, so the recording is 48 samples longer
    // than the sweep and still holds all of it.
    for (auto sample : sweepSamples())
        delayed.push_back (sample * 0.5f);
    writeFloatWav (folder / "rec.wav", { delayed }, 48000);

    for (const auto* method : { "division", "inverse-filter" })
    {
        const auto run = deconvolve ({ "rec.wav", "--method", method, "--json" });
        ASSERT_EQ (run.exitStatus, 0) << run.errors;
        // One sample at 48 kHz lasts 0.021 ms, so a tolerance of 0.01 ms catches an error of a
        // single sample in either method. The halved level must not move the result.
        EXPECT_NEAR ((double) juce::JSON::parse (juce::String (run.output))["channels"][0]["latencyMs"], 1.0, 0.01) << method;
    }
}

TEST_F (DeconvolveTest, EveryChannelGetsFilesOfItsOwn)
{
    const auto sweep = sweepSamples();
    auto delayed = std::vector<float> (96, 0.0f);
    // Dropping the last 96 samples makes up for the 96 zeros in front, so both channels have one
    // length. At 48 kHz the delay is 2 ms.
    delayed.insert (delayed.end(), sweep.begin(), sweep.end() - 96);
    writeFloatWav (folder / "rec.wav", { sweep, delayed }, 48000);

    const auto run = deconvolve ({ "rec.wav", "--channel", "all", "-o", "ir.wav", "--harmonic-files", "--plot", "p", "--json" });
    ASSERT_EQ (run.exitStatus, 0) << run.errors;

    const auto json = juce::JSON::parse (juce::String (run.output));
    EXPECT_NEAR ((double) json["channels"][0]["latencyMs"], 0.0, 0.01);
    EXPECT_NEAR ((double) json["channels"][1]["latencyMs"], 2.0, 0.01);
    EXPECT_EQ (json["channels"][1]["files"]["impulseResponse"].toString(), (folder / "ir_ch2.wav").getFullPathName());

    // Starts from the files that exist before the run. Each channel then adds eight: one response,
    // four harmonics and three plots, which makes 19 names in all.
    juce::StringArray expected { "rec.wav", "s_inverse.wav", "s_sweep.wav" };
    for (const auto* channel : { "_ch1", "_ch2" })
    {
        expected.add (juce::String ("ir") + channel + ".wav");
        for (const auto* harmonic : { "_h2", "_h3", "_h4", "_h5" })
            expected.add (juce::String ("ir") + channel + harmonic + ".wav");
        for (const auto* plot : { "_etc", "_magnitude", "_distortion" })
            expected.add (juce::String ("p") + channel + plot + ".png");
    }
    // The loop adds names channel by channel, but the comparison depends on order, so the list is
    // sorted, with regard to case, before it is held against the folder's.
    expected.sort (false);
    EXPECT_EQ (namesIn (folder.get()), expected);

    // One channel asked for: plain names.
    const auto second = deconvolve ({ "rec.wav", "--channel", "2", "-o", "second.wav", "--json" });
    ASSERT_EQ (second.exitStatus, 0) << second.errors;
    // The array holds only the channels that were analysed, so channel 2 of the file stands at
    // index 0 here.
    EXPECT_NEAR ((double) juce::JSON::parse (juce::String (second.output))["channels"][0]["latencyMs"], 2.0, 0.01);
    EXPECT_TRUE ((folder / "second.wav").existsAsFile());
}

/** The system delays the sweep by 480 samples (10 ms), the loopback wire by 96 (2 ms): time
    zero from the loopback leaves the system's own 8 ms. */
TEST_F (DeconvolveTest, TheLoopbackChannelPutsTimeZeroInPlace)
{
    const auto sweep = sweepSamples();
    // Gives back as many samples as the sweep has: zeros in front, and as many samples cut from
    // the end. The cast keeps the iterator arithmetic signed.
    const auto delayedBy = [&sweep] (size_t samples)
    {
        auto delayed = std::vector<float> (samples, 0.0f);
        delayed.insert (delayed.end(), sweep.begin(), sweep.end() - (long) samples);
        return delayed;
    };
    // Channel 1 is the system and channel 2 the loopback, in that order; the options below count
    // on it.
    writeFloatWav (folder / "rec.wav", { delayedBy (480), delayedBy (96) }, 48000);

    const auto withLoopback = deconvolve ({ "rec.wav", "--loopback-channel=2", "--json" });
    ASSERT_EQ (withLoopback.exitStatus, 0) << withLoopback.errors;
    const auto json = juce::JSON::parse (juce::String (withLoopback.output));
    // The loopback channel serves as the reference and gets no entry of its own.
    ASSERT_EQ (json["channels"].size(), 1);
    EXPECT_EQ ((int) json["channels"][0]["channel"], 1);
    EXPECT_NEAR ((double) json["channels"][0]["latencyMs"], 8.0, 0.01);

    // The same file without the option is the control: the whole 10 ms shows, so the 8 ms above
    // come from the loopback and not from the recording.
    const auto without = deconvolve ({ "rec.wav", "--json" });
    ASSERT_EQ (without.exitStatus, 0) << without.errors;
    EXPECT_NEAR ((double) juce::JSON::parse (juce::String (without.output))["channels"][0]["latencyMs"], 10.0, 0.01);

    // Asking for the reference itself as the channel to analyse fails with status 1, not as a
    // usage error. The option's value is given here as a separate argument, above after an equals
    // sign; both forms must work.
    const auto loopbackAnalysed = deconvolve ({ "rec.wav", "--loopback-channel", "2", "--channel", "2" });
    EXPECT_EQ (loopbackAnalysed.exitStatus, 1);
    EXPECT_NE (loopbackAnalysed.errors.find ("channel 2 is the loopback channel"), std::string::npos) << loopbackAnalysed.errors;
}

struct DriftCase
{
    const char* drift;
    const char* reported;     // as the report's analysis options give it
    // Zero for "auto" as well, since there is no drift to find. A drift given by hand is applied
    // as told, even to a recording that has none.
    double correctionPpm;     // applied to a recording on the player's own clock
};

class DriftOptionTest : public DeconvolveTest, public ::testing::WithParamInterface<DriftCase> {};

TEST_P (DriftOptionTest, IsReportedAndCorrectsByAGivenDrift)
{
    const auto& c = GetParam();
    const auto run = deconvolve ({ "s_sweep.wav", "--drift", c.drift, "--report", "r.json" });
    ASSERT_EQ (run.exitStatus, 0) << run.errors;
    EXPECT_NE (run.output.find ("Clock drift:"), std::string::npos) << run.output;

    const auto report = juce::JSON::parse (folder / "r.json");
    EXPECT_EQ (report["analysisOptions"]["drift"].toString(), juce::String (c.reported));
    // The tolerance only allows for rounding: the figure must be the one given, not one estimated
    // from the recording.
    EXPECT_NEAR ((double) report["channels"][0]["measurement"]["figures"]["driftCorrectionPpm"], c.correctionPpm, 1.0e-9);
}

// The unit may be written or left out, and the report spells both in one way: "-20ppm" becomes
// "-20 ppm" and "150" becomes "150 ppm". The leading minus also checks that such a value isn't
// taken for another option.
INSTANTIATE_TEST_SUITE_P (Settings, DriftOptionTest, ::testing::Values (
    DriftCase { "auto", "auto", 0.0 },
    DriftCase { "off", "off", 0.0 },
    DriftCase { "-20ppm", "-20 ppm", -20.0 },
    DriftCase { "150", "150 ppm", 150.0 }));

TEST_F (DeconvolveTest, AnUnknownDriftIsAUsageError)
{
    const auto run = deconvolve ({ "s_sweep.wav", "--drift", "fast" });
    // A bad option value is refused with status 2, and the message has to list what would be
    // accepted.
    EXPECT_EQ (run.exitStatus, 2);
    EXPECT_NE (run.errors.find ("option '--drift': 'fast' is not auto, off or a drift in ppm from -1000 to 1000"), std::string::npos)
        << run.errors;
}

TEST_F (DeconvolveTest, PcmIsScaledToPeakAtMinusOneDbfs)
{
    // A quiet system: the response peaks some 40 dB down.
    auto quiet = sweepSamples();
    for (auto& sample : quiet)
        sample *= 0.01f;
    writeFloatWav (folder / "rec.wav", { quiet }, 48000);

    // The float file keeps the system's own level, so it supplies the peak from which the gain of
    // the PCM file is worked out below.
    ASSERT_EQ (deconvolve ({ "rec.wav", "-o", "float.wav" }).exitStatus, 0);
    const auto run = deconvolve ({ "rec.wav", "-o", "pcm.wav", "--format", "pcm24" });
    ASSERT_EQ (run.exitStatus, 0) << run.errors;

    const auto systemPeak = peakOf (readSamples (folder / "float.wav"));
    // The gain that lifts the peak to -1 dBFS. The pulse of 20 / 24 is at -1.58 dB and the
    // recording 40 dB lower, so the peak lies at -41.58 dB and the gain is -1 + 41.58 = 40.58 dB.
    const auto expectedGainDb = -1.0 - 20.0 * std::log10 (systemPeak);
    EXPECT_NEAR (expectedGainDb, 40.6, 0.1);
    EXPECT_NE (run.output.find ("Gain of the PCM responses: " + juce::String (expectedGainDb, 2).toStdString()
                                + " dB (loudest peak at -1 dBFS)"), std::string::npos) << run.output;

    const auto wav = riff::readWavFile ((folder / "pcm.wav").getFullPathName().toStdString());
    EXPECT_EQ (wav.bitsPerSample, 24);
    // -1 dBFS is 0.891 of full scale. Reading the file back shows that the gain was applied to the
    // samples and not just printed.
    EXPECT_NEAR (peakOf (readSamples (folder / "pcm.wav")), std::pow (10.0, -1.0 / 20.0), 1.0e-4);
}

TEST_F (DeconvolveTest, TheExportedPairNeedsTheLawForHarmonics)
{
    // These runs go through runCli because deconvolve() would append the short sweep's options,
    // and the first run has to do without them.
    const juce::StringArray files { "deconvolve", "s_sweep.wav", "--sweep", "s_sweep.wav", "--inverse", "s_inverse.wav" };

    const auto withoutLaw = runCli (with (files, { "--plot", "p" }), folder.get());
    ASSERT_EQ (withoutLaw.exitStatus, 0) << withoutLaw.errors;
    // The missing law costs only the distortion figures, with a note to say so; the run succeeds
    // and the latency is still found.
    EXPECT_NE (withoutLaw.output.find ("Note: Harmonic distortion is not measured"), std::string::npos) << withoutLaw.output;
    EXPECT_FALSE ((folder / "p_distortion.png").exists());
    EXPECT_NE (withoutLaw.output.find ("Latency:        0.000 ms"), std::string::npos);

    // The same files with the sweep's law added: 20 Hz to 20 kHz in one second. The new prefix "q"
    // keeps this run's plots apart from those of the first.
    const auto withLaw = runCli (with (files, { "--start", "20", "--end", "20000", "--time", "1", "--plot", "q" }), folder.get());
    ASSERT_EQ (withLaw.exitStatus, 0) << withLaw.errors;
    EXPECT_TRUE ((folder / "q_distortion.png").existsAsFile());
}
TEST_F (DeconvolveTest, MicrophoneCalibrationTakesItsGainOutAndIsReported)
{
    // A microphone 6 dB too loud everywhere: the corrected response is the sweep's own, 6 dB down.
    (folder / "mic.txt").replaceWithText ("\"Sens Factor =-1.5dB\"\n* Hz dB\n10, 6\n30000, 6\n");

    const auto run = deconvolve ({ "s_sweep.wav", "--mic-cal", "mic.txt", "-o", "ir.wav", "--report", "ir.json" });
    ASSERT_EQ (run.exitStatus, 0) << run.errors;
    EXPECT_EQ (run.errors, "");
    EXPECT_NE (run.output.find (("Microphone calibration: " + (folder / "mic.txt").getFullPathName() + " (10 Hz to 30 kHz)").toStdString()), std::string::npos)
        << run.output;

    // Taking 6 dB out divides by 1.995, so the peak falls from 0.833 to 0.418; the plain half used
    // here, 0.417, is well within the tolerance.
    EXPECT_NEAR (peakOf (readSamples (folder / "ir.wav")), 20.0 / 24.0 / 2.0, 0.01);
    const auto microphone = juce::JSON::parse (folder / "ir.json")["microphoneCalibration"];
    EXPECT_EQ (microphone["file"].toString(), (folder / "mic.txt").getFullPathName());
    // The range comes from the first and last data lines, and the sensitivity from the quoted
    // header; the line starting with an asterisk must be passed over.
    EXPECT_EQ ((double) microphone["lowHz"], 10.0);
    EXPECT_EQ ((double) microphone["highHz"], 30000.0);
    EXPECT_EQ ((double) microphone["sensitivity"], -1.5);
}

TEST_F (DeconvolveTest, AMalformedMicrophoneCalibrationFailsNamingItsLineAndWritesNothing)
{
    (folder / "mic.txt").replaceWithText ("20 0\n1000 0\n500 0\n");

    const auto run = deconvolve ({ "s_sweep.wav", "--mic-cal", "mic.txt", "-o", "ir.wav" });
    // The command line is in order and the file's content is not, hence status 1. The message
    // counts lines from 1: the third, 500 Hz, comes after 1000 Hz and breaks the rising order.
    EXPECT_EQ (run.exitStatus, 1);
    EXPECT_NE (run.errors.find (((folder / "mic.txt").getFullPathName() + " line 3: frequency 500 Hz does not rise above").toStdString()), std::string::npos)
        << run.errors;
    // The bad calibration has to stop the run before the response is written, or an uncorrected
    // file could be taken for a corrected one.
    EXPECT_FALSE ((folder / "ir.wav").exists());
}
TEST_F (DeconvolveTest, SoundLevelCalibrationGivesTheResponseInDbSplAtTheSweepsLevel)
{
    // The sweep itself, at -3 dBFS, through a system of unit gain: with full scale at 120 dB
    // SPL the response reads 117 dB SPL.
    const auto calibrate = runCli ({ "calibrate", "--sensitivity", "50", "--full-scale-volts", "1", "-o", "level.json" }, folder.get());
    // The level file comes from the program's own calibrate command, so the test also covers that
    // what one command writes the other can read.
    ASSERT_EQ (calibrate.exitStatus, 0) << calibrate.errors;

    const auto run = deconvolve ({ "s_sweep.wav", "--spl-cal", "level.json", "--report", "ir.json" });
    ASSERT_EQ (run.exitStatus, 0) << run.errors;
    EXPECT_NE (run.output.find ("  Level at 1 kHz: 117.0 dB SPL (the sweep at -3.0 dBFS)"), std::string::npos) << run.output;

    const auto level = juce::JSON::parse (folder / "ir.json")["channels"][0]["soundPressureLevel"];
    EXPECT_EQ (level["unit"].toString(), "dB SPL");
    EXPECT_NEAR ((double) level["levelAt1kHz"], 117.0, 0.05);
    // The response is flat, so a point elsewhere in the table must read the same as the one at 1
    // kHz.
    EXPECT_NEAR ((double) level["smoothedMagnitude"][100], 117.0, 0.05);

    (folder / "bad.json").replaceWithText ("{ \"splAtFullScaleDb\": \"loud\" }");
    // The key is present but holds text, which must count as no figure at all and not be read as a
    // level of zero.
    const auto refused = deconvolve ({ "s_sweep.wav", "--spl-cal", "bad.json" });
    EXPECT_EQ (refused.exitStatus, 1);
    EXPECT_NE (refused.errors.find ("bad.json: holds no 'splAtFullScaleDb' figure"), std::string::npos) << refused.errors;
}
TEST_F (DeconvolveTest, SoundStrengthComparesWithAFreeFieldResponseOrALevelInDbSpl)
{
    // The sweep's own response taken for the free field at 10 m: the same response gives 0 dB.
    ASSERT_EQ (deconvolve ({ "s_sweep.wav", "-o", "free.wav", "-q" }).exitStatus, 0);
    // "free.wav" has to exist before this run, which reads it as the reference.
    const auto againstFile = deconvolve ({ "s_sweep.wav", "--room", "--strength-reference", "free.wav", "--report", "g.json" });
    ASSERT_EQ (againstFile.exitStatus, 0) << againstFile.errors;
    EXPECT_NE (againstFile.output.find ("Sound strength reference: " + (folder / "free.wav").getFullPathName().toStdString() + " (free field at 10 m)"),
               std::string::npos) << againstFile.output;
    EXPECT_NE (againstFile.output.find ("G (dB)\n"), std::string::npos) << againstFile.output;

    const auto report = juce::JSON::parse (folder / "g.json");
    EXPECT_EQ (report["strengthReference"]["file"].toString(), (folder / "free.wav").getFullPathName());
    const auto room = report["channels"][0]["room"];
    // Response and reference have the same energy, so the ratio is 1 and G is 0 dB but for
    // rounding, both broadband and within a single band.
    EXPECT_NEAR ((double) room["broadband"]["strength"]["db"], 0.0, 1.0e-9);
    EXPECT_NEAR ((double) room["bands"][4]["strength"]["db"], 0.0, 1.0e-9);

    // With full scale at 120 dB SPL the sweep at -3 dBFS puts the response's levels 117 dB above
    // its energy in dB: a free field of 100 dB SPL at 10 m leaves G at the energy plus 17 dB.
    const auto calibrate = runCli ({ "calibrate", "--sensitivity", "50", "--full-scale-volts", "1", "-o", "level.json" }, folder.get());
    ASSERT_EQ (calibrate.exitStatus, 0) << calibrate.errors;
    const auto againstLevel = deconvolve ({ "s_sweep.wav", "--room", "--spl-cal", "level.json", "--strength-reference-level", "100", "--json", "-q" });
    ASSERT_EQ (againstLevel.exitStatus, 0) << againstLevel.errors;
    const auto broadband = juce::JSON::parse (juce::String (againstLevel.output))["channels"][0]["room"]["broadband"];
    // The level is the energy plus 117 dB, and G is that level less the reference: 117 - 100 = 17
    // dB above the energy. Comparing with the reported energy spares the test a fixed figure for
    // it.
    EXPECT_NEAR ((double) broadband["strength"]["db"], (double) broadband["energy"]["db"] + 17.0, 1.0e-6);

    // Sound strength is one of the room figures, so a reference without "--room" would have no
    // effect; it is refused as a usage error instead of being ignored.
    const auto withoutRoom = deconvolve ({ "s_sweep.wav", "--strength-reference-level", "100" });
    EXPECT_EQ (withoutRoom.exitStatus, 2);
    EXPECT_NE (withoutRoom.errors.find ("option '--strength-reference-level' needs '--room'"), std::string::npos) << withoutRoom.errors;
}

TEST_F (DeconvolveTest, InterfaceCalibrationDividesTheLoopbacksGainOut)
{
    // An interface that halves the level: its loopback response, divided out of a recording
    // made through it, gives back the sweep's own pulse of 20 / 24.
    std::vector<float> halved;
    for (const auto v : sweepSamples())
        halved.push_back (0.5f * v);

    writeFloatWav (folder / "half.wav", { halved }, 48000);
    // No format is asked for, so "loop.wav" is float and keeps the gain of one half. A PCM file
    // would be scaled to peak at -1 dBFS, and dividing by it would give the wrong level.
    const auto loopback = deconvolve ({ "half.wav", "--pre-roll", "0.05", "-o", "loop.wav" });
    ASSERT_EQ (loopback.exitStatus, 0) << loopback.errors;

    const auto run = deconvolve ({ "half.wav", "--interface-cal", "loop.wav", "-o", "ir.wav", "--report", "ir.json" });
    ASSERT_EQ (run.exitStatus, 0) << run.errors;
    EXPECT_NE (run.output.find ("Interface calibration: " + (folder / "loop.wav").getFullPathName().toStdString()), std::string::npos) << run.output;
    // Recording and loopback both carry the gain of 1/2, which cancels out. Without the
    // calibration the peak would be 0.417 instead of 0.833.
    EXPECT_NEAR (peakOf (readSamples (folder / "ir.wav")), 20.0 / 24.0, 0.01);
    EXPECT_EQ (juce::JSON::parse (folder / "ir.json")["interfaceCalibration"]["file"].toString(), (folder / "loop.wav").getFullPathName());

    // A silent response has a spectrum of zeros, which nothing can be divided by, so it must be
    // refused with its file named.
    writeFloatWav (folder / "silent.wav", { std::vector<float> (4800, 0.0f) }, 48000);
    const auto refused = deconvolve ({ "half.wav", "--interface-cal", "silent.wav" });
    EXPECT_EQ (refused.exitStatus, 1);
    EXPECT_NE (refused.errors.find ("silent.wav: The impulse response is silent: every sample is zero."), std::string::npos) << refused.errors;
}
} // namespace
