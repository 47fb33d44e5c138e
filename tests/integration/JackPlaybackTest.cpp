// Playback through a real audio system: the program's own device manager, left to find its
// device by itself, plays on the JACK server that jack_playback_test.sh started, and
// jack_capture records what reaches the server's playback ports.

#include "RiffReader.h"
#include "SampleSearch.h"
#include "UiTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace
{
    /** The server's settings, as jack_playback_test.sh exports them; 0 when they are missing. */
    int serverSetting (const char* name)
    {
        const auto* value = std::getenv (name);
        return value != nullptr ? std::atoi (value) : 0;
    }

    const int serverSampleRate = serverSetting ("ARVENSTROM_JACK_SAMPLE_RATE");
    const int serverBufferSize = serverSetting ("ARVENSTROM_JACK_BUFFER_SIZE");

    //==============================================================================
    /** jack_capture recording the server's two playback ports into a WAV file of 32-bit
        floats, its default. It also follows connections made to those ports after it started. */
    class Capture
    {
    public:
        explicit Capture (const juce::File& fileToWrite)
            : file (fileToWrite)
        {
            const auto path = file.getFullPathName().toStdString();
            const char* arguments[] { "jack_capture", "--daemon",
                                      "--port", "system:playback_1", "--port", "system:playback_2",
                                      path.c_str(), nullptr };

            if (posix_spawnp (&pid, "jack_capture", nullptr, nullptr, const_cast<char**> (arguments), environ) != 0)
                pid = -1;
        }

        ~Capture() { stop(); }

        /** Waits until both of the recorder's inputs are connected, which they are once it has
            joined the program's connections to the playback ports. */
        bool waitUntilRecordingTheProgram()
        {
            for (int attempt = 0; attempt < 200; ++attempt)
            {
                if (pid < 0 || waitpid (pid, nullptr, WNOHANG) != 0)
                    return false;

                if (isConnected ("jack_capture:input1") && isConnected ("jack_capture:input2"))
                    return true;

                juce::Thread::sleep (50);
            }

            return false;
        }

        /** Ends the recording as Ctrl-C does; true if the recorder finished its file and exited
            cleanly. */
        bool stop()
        {
            if (pid < 0)
                return false;

            kill (pid, SIGINT);
            int status = 0;
            bool exited = false;

            for (int attempt = 0; attempt < 200 && ! exited; ++attempt)
            {
                exited = waitpid (pid, &status, WNOHANG) == pid;

                if (! exited)
                    juce::Thread::sleep (50);
            }

            if (! exited)
            {
                kill (pid, SIGKILL);
                waitpid (pid, &status, 0);
            }

            pid = -1;
            return exited && WIFEXITED (status) && WEXITSTATUS (status) == 0;
        }

        const juce::File file;

    private:
        static bool isConnected (const juce::String& port)
        {
            juce::ChildProcess lister;

            if (! lister.start (juce::StringArray { "jack_lsp", "-c", port }))
                return false;

            // jack_lsp -c lists the port, then each port connected to it on an indented line.
            const auto lines = juce::StringArray::fromLines (lister.readAllProcessOutput());
            return lines.size() > 1 && lines[0] == port && lines[1].startsWithChar (' ');
        }

        pid_t pid = -1;
    };

    //==============================================================================
    std::vector<float> channelOf (const riff::WavFile& wav, int channel)
    {
        std::vector<float> samples;

        for (size_t frame = 0; frame < wav.numFrames(); ++frame)
            samples.push_back (wav.floatSample (frame, channel));

        return samples;
    }

    /** True if samples[begin, end) are all zero; end -1 stands for the end of samples. */
    bool isSilent (const std::vector<float>& samples, long begin, long end = -1)
    {
        const auto size = (long) samples.size();
        end = end < 0 ? size : std::min (end, size);
        return std::all_of (samples.begin() + std::min (begin, end), samples.begin() + end, [] (float x) { return x == 0.0f; });
    }

    /** First index from which played differs from expected, played being aligned so that
        expected[0] is played[offset]; expected.size() when all of expected was played. */
    long firstDifference (const std::vector<float>& played, long offset, const std::vector<float>& expected)
    {
        for (long i = 0; i < (long) expected.size(); ++i)
            if (offset + i >= (long) played.size() || played[(size_t) (offset + i)] != expected[(size_t) i])
                return i;

        return (long) expected.size();
    }

    /** Mean frequency of samples[begin, end) at sampleRate, from the time between its first and
        last zero crossing, each placed between its two samples by linear interpolation. */
    double zeroCrossingFrequency (const std::vector<float>& samples, long begin, long end, double sampleRate)
    {
        double firstCrossing = -1.0, lastCrossing = -1.0;
        int crossings = 0;

        for (auto i = begin; i + 1 < end; ++i)
        {
            const double a = samples[(size_t) i], b = samples[(size_t) i + 1];

            if ((a < 0.0) != (b < 0.0))
            {
                lastCrossing = (double) i + a / (a - b);

                if (crossings++ == 0)
                    firstCrossing = lastCrossing;
            }
        }

        // Two zero crossings per period.
        return crossings < 2 ? 0.0 : (crossings - 1) * 0.5 * sampleRate / (lastCrossing - firstCrossing);
    }

    //==============================================================================
    /** The default settings with a short sweep, so that each playback takes about a second. */
    SweepParameters shortSweep (double sampleRate, double sweepTimeSeconds, double preSilenceSeconds, double postSilenceSeconds)
    {
        auto parameters = SweepParameters::defaults();
        parameters.sampleRate = sampleRate;
        parameters.sweepTimeSeconds = sweepTimeSeconds;
        parameters.preSilenceSeconds = preSilenceSeconds;
        parameters.postSilenceSeconds = postSilenceSeconds;
        return parameters;
    }

    class JackPlayback : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            ASSERT_TRUE (serverSampleRate > 0 && serverBufferSize > 0)
                << "run through jack_playback_test.sh, which starts the JACK server";
            // The sweeps below are made at 48000 Hz to play unconverted, and at 44100 Hz to be
            // converted.
            ASSERT_EQ (serverSampleRate, 48000);

            // The default device manager: with ALSA showing no device, it finds JACK by itself.
            ui = std::make_unique<ComponentUnderTest> (std::make_unique<MainComponent>());
            capture = std::make_unique<Capture> (folder.get().getChildFile ("capture.wav"));
            ASSERT_TRUE (capture->waitUntilRecordingTheProgram())
                << "the program's outputs did not reach the JACK server's playback ports";
        }

        /** Sets the controls to wanted; returns the settings that the program now holds, the
            sliders having rounded each value to their steps. */
        SweepParameters useSettings (const SweepParameters& wanted)
        {
            auto& rateBox = ui->comboBox ("sampleRateBox");
            for (int i = 0; i < rateBox.getNumItems(); ++i)
                if (rateBox.getItemText (i) == juce::String (juce::roundToInt (wanted.sampleRate)))
                    rateBox.setSelectedItemIndex (i, juce::sendNotificationSync);

            const std::pair<const char*, double SweepParameters::*> sliders[] {
                { "startFrequencySlider", &SweepParameters::startFrequencyHz },
                { "endFrequencySlider", &SweepParameters::endFrequencyHz },
                { "sweepTimeSlider", &SweepParameters::sweepTimeSeconds },
                { "preSilenceSlider", &SweepParameters::preSilenceSeconds },
                { "postSilenceSlider", &SweepParameters::postSilenceSeconds },
                { "fadeInSlider", &SweepParameters::fadeInSeconds },
                { "fadeOutSlider", &SweepParameters::fadeOutSeconds },
            };

            auto parameters = wanted;

            for (const auto& [id, field] : sliders)
            {
                auto& slider = ui->slider (id);
                slider.setValue (wanted.*field, juce::sendNotificationSync);
                parameters.*field = slider.getValue();
            }

            return parameters;
        }

        /** Generates with the given settings and returns the sweep the program made, which
            the generator, a pure function, makes again here. */
        std::vector<float> generate (const SweepParameters& wanted)
        {
            const auto expected = SweepGenerator::generate (useSettings (wanted)).sweep;
            EXPECT_TRUE (ui->generate());
            EXPECT_EQ (ui->countLogMessagesStartingWith ("Sweep generated: " + juce::String (expected.getNumSamples() / wanted.sampleRate, 2)
                                                         + "s, " + juce::String (expected.getNumSamples()) + " samples."),
                       1);
            return samplesOf (expected);
        }

        /** Presses Play; the time at which it was pressed, in milliseconds. */
        double play()
        {
            const auto pressed = juce::Time::getMillisecondCounterHiRes();
            ui->click ("playButton");
            EXPECT_TRUE (ui->waitForLogMessage ("Playing sweep..."));
            return pressed;
        }

        /** Stops the recorder and reads what it recorded, two channels of 32-bit floats. */
        std::vector<std::vector<float>> recording()
        {
            EXPECT_TRUE (capture->stop());
            const auto wav = riff::readWavFile (capture->file.getFullPathName().toStdString());
            EXPECT_TRUE (wav.isValid()) << wav.problem;
            EXPECT_EQ (wav.formatTag, riff::formatIeeeFloat);
            EXPECT_EQ (wav.numChannels, 2);
            EXPECT_EQ ((int) wav.sampleRate, serverSampleRate);

            if (wav.numChannels != 2 || wav.formatTag != riff::formatIeeeFloat)
                return { {}, {} };

            return { channelOf (wav, 0), channelOf (wav, 1) };
        }

        void expectReady()
        {
            EXPECT_TRUE (ui->isEnabled ("playButton"));
            EXPECT_FALSE (ui->isEnabled ("stopButton"));
        }

        TemporaryFolder folder;
        std::unique_ptr<ComponentUnderTest> ui;
        std::unique_ptr<Capture> capture;
    };

TEST_F (JackPlayback, PlaysTheWholeSweepSampleForSampleOnTheFirstChannel)
{
    const auto expected = generate (shortSweep (48000.0, 1.0, 0.1, 0.3));

    const auto pressed = play();
    ASSERT_TRUE (ui->waitForLogMessage ("Playback finished."));
    const auto elapsedMs = juce::Time::getMillisecondCounterHiRes() - pressed;
    expectReady();

    // The end is noticed in the audio block that reads past it, which the server plays in its
    // next period, so the line may come up to one buffer before the last sample sounds.
    EXPECT_GE (elapsedMs, 1000.0 * (double) ((long) expected.size() - serverBufferSize) / serverSampleRate);

    // The recorder writes the server's last periods a little later; recording on for a while
    // makes sure that it holds the whole buffer and silence after it.
    pumpFor (300);
    const auto channels = recording();
    const auto& played = channels[0];
    const auto offset = firstAbove (0.0f, played) - firstAbove (0.0f, expected);
    ASSERT_GE (offset, 0) << "no sound recorded";
    ASSERT_GT ((long) played.size(), offset + (long) expected.size()) << "the recording ends inside the buffer";

    // Same rate, float all the way: the samples arrive bit for bit, silences included.
    EXPECT_TRUE (isSilent (played, 0, offset));
    EXPECT_EQ (firstDifference (played, offset, expected), (long) expected.size());
    EXPECT_TRUE (isSilent (played, offset + (long) expected.size()));
    EXPECT_TRUE (isSilent (channels[1], 0)) << "sound on the second channel";
    EXPECT_EQ (ui->countLogMessages ("Playback stopped."), 0);
}

TEST_F (JackPlayback, StopEndsTheSoundMidwayWithoutAFinishedLine)
{
    const auto expected = generate (shortSweep (48000.0, 2.0, 0.0, 0.5));

    const auto pressed = play();
    pumpFor (500);
    ui->click ("stopButton");
    ASSERT_TRUE (ui->waitForLogMessage ("Playback stopped."));
    expectReady();

    // Well past the time the whole buffer would have taken.
    const auto bufferMs = 1000.0 * (double) expected.size() / serverSampleRate;
    pumpFor (juce::jmax (0, juce::roundToInt (pressed + bufferMs + 300.0 - juce::Time::getMillisecondCounterHiRes())));
    EXPECT_EQ (ui->countLogMessages ("Playback finished."), 0);
    expectReady();

    const auto channels = recording();
    const auto& played = channels[0];
    const auto offset = firstAbove (0.0f, played) - firstAbove (0.0f, expected);
    ASSERT_GE (offset, 0) << "no sound recorded";

    // Played exactly up to the stop, after at least a part of the half second that passed
    // before it; then the transport fades its last block out over 256 samples, and silence.
    const auto playedUpTo = firstDifference (played, offset, expected);
    EXPECT_GT (playedUpTo, serverSampleRate / 4);
    EXPECT_LT (playedUpTo, lastAbove (0.0f, expected) - serverSampleRate / 2) << "not stopped midway";
    EXPECT_TRUE (isSilent (played, offset + playedUpTo + 256));
    EXPECT_TRUE (isSilent (channels[1], 0)) << "sound on the second channel";
}

TEST_F (JackPlayback, SweepAt44100HzKeepsItsDurationAndPitchOnA48000HzServer)
{
    // A narrow sweep without fades: its ends are sharp, and near its end the frequency changes
    // by only 0.5 % in the 50 ms window measured below.
    auto sweep = shortSweep (44100.0, 1.0, 0.1, 0.3);
    sweep.startFrequencyHz = 900.0;
    sweep.endFrequencyHz = 1000.0;
    sweep.fadeInSeconds = 0.0;
    sweep.fadeOutSeconds = 0.0;
    const auto expected = generate (sweep);

    play();
    ASSERT_TRUE (ui->waitForLogMessage ("Playback finished."));
    const auto played = recording()[0];

    // The resampler's low-pass filter rings on faintly after the sweep and smooths its edges,
    // so both spans run between the first and last samples above 1 % of full scale.
    constexpr float threshold = 0.01f;
    const auto expectedBegin = firstAbove (threshold, expected), expectedEnd = lastAbove (threshold, expected) + 1;
    const auto playedBegin = firstAbove (threshold, played), playedEnd = lastAbove (threshold, played) + 1;
    ASSERT_GE (playedBegin, 0) << "no sound recorded";

    const auto rateRatio = serverSampleRate / sweep.sampleRate;
    EXPECT_NEAR ((double) (playedEnd - playedBegin), (double) (expectedEnd - expectedBegin) * rateRatio, 2.0);

    const auto window = 0.05;
    const auto expectedFrequency = zeroCrossingFrequency (expected, expectedEnd - juce::roundToInt (window * sweep.sampleRate),
                                                          expectedEnd, sweep.sampleRate);
    const auto playedFrequency = zeroCrossingFrequency (played, playedEnd - juce::roundToInt (window * serverSampleRate),
                                                        playedEnd, serverSampleRate);

    // Played unconverted, the pitch would rise by 8.8 %. The resampler's interpolation moves
    // each zero crossing by a tiny fraction of a sample, far less than 0.01 % of the window.
    EXPECT_NEAR (expectedFrequency, sweep.endFrequencyHz, sweep.endFrequencyHz * 0.01);
    EXPECT_NEAR (playedFrequency, expectedFrequency, expectedFrequency * 0.0001);
}
} // namespace
