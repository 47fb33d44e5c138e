#include "TestSignals.h"

#include "analysis/Calibration.h"

#include <gtest/gtest.h>

namespace
{
using namespace testSignals;

/** A calibration file of the biquad's exact response, 48 points an octave over [lowHz, highHz]. */
juce::String calibrationFileOf (const PeakingBiquad& microphone, double lowHz, double highHz, bool withPhase)
{
    juce::String text = "\"Sens Factor =-1.5dB, SERNO: 1234\"\n* Freq(Hz) SPL(dB) Phase(degrees)\n";

    for (const auto f : logFrequencyGrid ({ lowHz, highHz }))
    {
        const auto response = microphone.responseAt (f);
        text << juce::String (f, 6) << "\t" << juce::String (20.0 * std::log10 (std::abs (response)), 6);

        if (withPhase)
            text << "\t" << juce::String (std::arg (response) * 180.0 / pi, 6);

        text << "\n";
    }

    return text;
}

MicrophoneCalibration parsedCalibration (const juce::String& text)
{
    auto result = parseMicrophoneCalibration (text, "mic.txt");
    EXPECT_TRUE (result.calibration) << result.error;
    return result.calibration.value_or (MicrophoneCalibration { { 1.0, 2.0 }, { 0.0, 0.0 }, {}, {}, {} });
}

TEST (MicrophoneCalibration, TakesTheMicrophonesResponseOutOfAKnownSystem)
{
    // The system halves the level and delays by 100 samples; the microphone adds a peak of
    // 6 dB at 1 kHz. Corrected, the response is the system's own: -6.02 dB throughout, with
    // the latency of the delay, which the biquad's phase would otherwise move.
    const Measurement m (shortSweep());
    const PeakingBiquad microphone (1000.0, 6.0, 1.0, m.parameters.sampleRate);
    const auto recording = microphone.process (delayed (m.played(), 100, 0.5));
    const auto calibration = parsedCalibration (calibrationFileOf (microphone, 10.0, 20000.0, true));
    EXPECT_EQ (calibration.sensitivity, -1.5);

    AnalysisOptions options;
    options.corrections = { correctionFor (calibration) };
    const auto result = m.analyse (recording, options);

    ASSERT_TRUE (result.analysis) << result.error;
    const auto& response = result.analysis->response;
    const auto levels = levelsWithin (response, response.magnitudeDb, 100.0, 5000.0);
    ASSERT_GT (levels.size(), 200u);

    for (const auto& [f, level] : levels)
        ASSERT_NEAR (level, 20.0 * std::log10 (0.5), 0.05) << f << " Hz";

    EXPECT_NEAR (result.analysis->figures.latencySamples, 100.0, 0.05);
    EXPECT_TRUE (result.analysis->warnings.isEmpty()) << result.analysis->warnings.joinIntoString ("\n");
}

TEST (MicrophoneCalibration, WithoutPhaseCorrectsTheMagnitudeAndWarnsOfTheRangeItHolds)
{
    const Measurement m (shortSweep());
    const PeakingBiquad microphone (1000.0, -6.0, 1.0, m.parameters.sampleRate);
    AnalysisOptions options;
    options.corrections = { correctionFor (parsedCalibration (calibrationFileOf (microphone, 100.0, 20000.0, false))) };

    const auto result = m.analyse (microphone.process (m.played()), options);

    ASSERT_TRUE (result.analysis) << result.error;
    const auto& response = result.analysis->response;

    for (const auto& [f, level] : levelsWithin (response, response.magnitudeDb, 200.0, 5000.0))
        ASSERT_NEAR (level, 0.0, 0.05) << f << " Hz";

    ASSERT_EQ (result.analysis->warnings.size(), 1);
    EXPECT_EQ (result.analysis->warnings[0], "The microphone calibration covers 100 Hz to 19.74 kHz only, less than the measured "
                                             "50 Hz to 7 kHz: beyond, its end values are held.");
}

TEST (MicrophoneCalibration, ReadsTheFormsMicrophonesComeWith)
{
    const struct
    {
        const char* text;
        std::vector<double> frequencies, gains, phases;
        std::optional<double> sensitivity;
        const char* unit;
    } cases[] = {
        { "20 -1.5\n1000 0\n20000 +2.25\n", { 20, 1000, 20000 }, { -1.5, 0, 2.25 }, {}, {}, "" },
        { "* comment\n; comment\n# comment\n\"quoted\"\n\n20,-1.5,10\r\n1000,0,0\r\n", { 20, 1000 }, { -1.5, 0 }, { 10, 0 }, {}, "" },
        { "\"Sens Factor =-1.378dB, SERNO: 7001234\"\n10\t0.1\n20\t0.2\n", { 10, 20 }, { 0.1, 0.2 }, {}, -1.378, "dB" },
        { "SENS:-35.2 dBFS\n  10  0.1  \n 2e1 , 0.2 \n", { 10, 20 }, { 0.1, 0.2 }, {}, -35.2, "dBFS" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        const auto calibration = parsedCalibration (c.text);
        EXPECT_EQ (calibration.frequenciesHz, c.frequencies);
        EXPECT_EQ (calibration.gainsDb, c.gains);
        EXPECT_EQ (calibration.phasesDegrees, c.phases);
        EXPECT_EQ (calibration.sensitivity, c.sensitivity);
        EXPECT_EQ (calibration.sensitivityUnit, juce::String (c.unit));
    }
}

TEST (MicrophoneCalibration, RefusesAMalformedFileNamingTheLine)
{
    const struct
    {
        const char* text;
        const char* error;
    } cases[] = {
        { "20 0\n1000 0\n500 0\n", "mic.txt line 3: frequency 500 Hz does not rise above the 1000 Hz of line 2: frequencies must be ascending" },
        { "20 0\n20 0\n", "mic.txt line 2: frequency 20 Hz does not rise above the 20 Hz of line 1" },
        { "* header\n20 0\n1000 zero\n", "mic.txt line 3: 'zero' is not a number" },
        { "20 0\n1000 nan\n", "mic.txt line 2: 'nan' is not a number" },
        { "20 0\n1000 1e999\n", "mic.txt line 2: '1e999' is not a number" },
        { "20\n", "mic.txt line 1: expected a frequency in Hz, a gain in dB and an optional phase in degrees, found 1 field" },
        { "20 0 0 0\n", "mic.txt line 1: expected a frequency in Hz, a gain in dB and an optional phase in degrees, found 4 fields" },
        { "20 0 5\n1000 0\n", "mic.txt line 2: has no phase, unlike the lines before it" },
        { "20 0\n1000 0 5\n", "mic.txt line 2: has a phase, unlike the lines before it" },
        { "0 0\n1000 0\n", "mic.txt line 1: frequency 0 Hz is out of range (above 0 Hz, at most 1 MHz)" },
        { "20 0\n2e9 0\n", "mic.txt line 2: frequency 2000000000 Hz is out of range" },
        { "20 0\n1000 250\n", "mic.txt line 2: gain 250 dB is out of range (-100 to 100 dB)" },
        { "20 0 1e5\n", "mic.txt line 1: phase 100000 degrees is out of range (-3600 to 3600 degrees)" },
        { "* only comments\n", "mic.txt: holds fewer than two points of frequency and gain" },
        { "1000 0\n", "mic.txt: holds fewer than two points" },
    };

    for (const auto& c : cases)
    {
        const auto result = parseMicrophoneCalibration (c.text, "mic.txt");
        EXPECT_FALSE (result.calibration) << c.text;
        EXPECT_TRUE (result.error.startsWith (c.error)) << result.error;
    }
}

TEST (MicrophoneCalibration, RefusesAFileThatIsNoText)
{
    const auto folder = juce::File::createTempFile ("calibration");
    ASSERT_TRUE (folder.createDirectory());
    const auto file = folder.getChildFile ("mic.txt");

    const struct
    {
        juce::MemoryBlock content;
        const char* error;
    } cases[] = {
        { juce::MemoryBlock ("20 0\n\0\0\x01\x02", 10), ": holds binary data, not the text of a microphone calibration" },
        { juce::MemoryBlock ("20 0\n\xff\xfe", 7), ": holds binary data" },
        { juce::MemoryBlock ((size_t) (2 << 20), true), ": is larger than 1 MB, so is no microphone calibration file" },
    };

    for (const auto& c : cases)
    {
        ASSERT_TRUE (file.replaceWithData (c.content.getData(), c.content.getSize()));
        const auto result = readMicrophoneCalibration (file);
        EXPECT_FALSE (result.calibration);
        EXPECT_TRUE (result.error.startsWith (file.getFullPathName() + c.error)) << result.error;
    }

    EXPECT_TRUE (readMicrophoneCalibration (folder).error.endsWith (": is a folder, not a microphone calibration file"));
    folder.deleteRecursively();
}
TEST (InterfaceCalibration, DividesTheLoopbacksResponseOutAndKeepsTheLatency)
{
    // The sound card delays by 37 samples and dips by 4 dB at 3 kHz. Its loopback response,
    // divided out of a measurement of a system that halves the level and delays by 100
    // samples, leaves the system's -6.02 dB and the whole latency of 137 samples.
    const Measurement m (shortSweep());
    const PeakingBiquad soundCard (3000.0, -4.0, 1.0, m.parameters.sampleRate);
    // Saved with a pre-roll long enough for the ringing of the band's low edge before the peak.
    AnalysisOptions loopbackOptions;
    loopbackOptions.preRollSeconds = 0.05;
    const auto loopback = m.analyse (soundCard.process (delayed (m.played(), 37)), loopbackOptions);
    ASSERT_TRUE (loopback.analysis) << loopback.error;

    auto correction = interfaceCorrectionFor (toDoubles (loopback.analysis->impulseResponse), m.parameters.sampleRate);
    ASSERT_TRUE (correction.correction) << correction.error;
    EXPECT_LT (correction.correction->range.lowHz, 50.0);
    EXPECT_GT (correction.correction->range.highHz, 7000.0);

    AnalysisOptions options;
    options.corrections = { *correction.correction };
    const auto result = m.analyse (soundCard.process (delayed (m.played(), 137, 0.5)), options);

    ASSERT_TRUE (result.analysis) << result.error;
    const auto& response = result.analysis->response;

    for (const auto& [f, level] : levelsWithin (response, response.magnitudeDb, 100.0, 5000.0))
        ASSERT_NEAR (level, 20.0 * std::log10 (0.5), 0.05) << f << " Hz";

    EXPECT_NEAR (result.analysis->figures.latencySamples, 137.0, 0.25);
    EXPECT_EQ (interfaceCorrectionFor (std::vector<double> (100, 0.0), 48000.0).error, "The impulse response is silent: every sample is zero.");
}
} // namespace
