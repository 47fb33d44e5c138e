#include "CliRunner.h"
#include "TestFolders.h"
#include "TestRecordings.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
constexpr int calibratorRate = 48000;

/** Two seconds of a 1 kHz sine of the given amplitude, clipped at full scale as an input would. */
std::vector<float> calibratorTone (double amplitude)
{
    std::vector<float> tone (2 * calibratorRate);

    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = (float) std::clamp (amplitude * std::sin (2.0 * juce::MathConstants<double>::pi * 1000.0 * (double) i / calibratorRate), -1.0, 1.0);

    return tone;
}

TEST (Calibrate, ACalibratorsToneGivesTheLevelAtFullScale)
{
    // A 94 dB SPL calibrator recorded at -20 dBFS (amplitude 0.1) on channel 2: full scale is
    // 114 dB SPL.
    ScratchFolder folder;
    writeFloatWav (folder / "tone.wav", { std::vector<float> (2 * calibratorRate, 0.0f), calibratorTone (0.1) }, calibratorRate);

    const auto run = runCli ({ "calibrate", "tone.wav", "--spl", "94", "--channel", "2", "-o", "level.json" }, folder.get());
    ASSERT_EQ (run.exitStatus, 0) << run.errors;
    EXPECT_NE (run.output.find ("Tone: 1000.0 Hz at -20.00 dBFS"), std::string::npos) << run.output;
    EXPECT_NE (run.output.find ("Full scale: 114.00 dB SPL"), std::string::npos) << run.output;
    EXPECT_NEAR ((double) juce::JSON::parse (folder / "level.json")["splAtFullScaleDb"], 114.0, 0.05);
}

TEST (Calibrate, FromSensitivityIsThePressureThatFullScaleStandsFor)
{
    // 50 mV/Pa into an input whose full scale is 1 V: 20 Pa, 120 dB SPL.
    ScratchFolder folder;
    const auto run = runCli ({ "calibrate", "--sensitivity", "50", "--full-scale-volts", "1" }, folder.get());
    ASSERT_EQ (run.exitStatus, 0) << run.errors;
    EXPECT_NE (run.output.find ("Full scale: 120.00 dB SPL"), std::string::npos) << run.output;
}

TEST (Calibrate, RefusesARecordingWithoutAUsableToneAndWritesNothing)
{
    const struct
    {
        std::vector<float> recording;
        const char* error;
    } cases[] = {
        { std::vector<float> (2 * calibratorRate, 0.0f), "The recording is silent" },
        { calibratorTone (1.5), "The recording is clipped (" },
        { std::vector<float> (calibratorRate / 10, 0.1f), "The recording is too short" },
        { [] { auto noise = std::vector<float> (2 * calibratorRate); juce::Random random (1); for (auto& v : noise) v = random.nextFloat() - 0.5f; return noise; }(),
          "The recording holds no steady tone" },
    };

    for (const auto& c : cases)
    {
        ScratchFolder folder;
        writeFloatWav (folder / "tone.wav", { c.recording }, calibratorRate);

        const auto run = runCli ({ "calibrate", "tone.wav", "--spl", "94", "-o", "level.json" }, folder.get());
        EXPECT_EQ (run.exitStatus, 1) << c.error;
        EXPECT_NE (run.errors.find (c.error), std::string::npos) << run.errors;
        EXPECT_FALSE ((folder / "level.json").exists());
    }
}

TEST (Calibrate, UsageErrorsExitWith2)
{
    const std::vector<juce::StringArray> cases {
        { "calibrate", "tone.wav" },                                         // no --spl
        { "calibrate", "tone.wav", "--spl", "300" },                         // out of range
        { "calibrate", "--sensitivity", "50" },                              // without the full scale
        { "calibrate", "tone.wav", "--sensitivity", "50", "--full-scale-volts", "1" },
        { "calibrate", "--spl", "94" },                                      // no recording
    };

    for (const auto& arguments : cases)
    {
        ScratchFolder folder;
        writeFloatWav (folder / "tone.wav", { calibratorTone (0.1) }, calibratorRate);
        const auto run = runCli (arguments, folder.get());
        EXPECT_EQ (run.exitStatus, 2) << arguments.joinIntoString (" ") << "\n" << run.errors;
    }
}
} // namespace
