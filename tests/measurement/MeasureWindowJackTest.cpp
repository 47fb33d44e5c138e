// The measurement window on a real JACK server, measuring the virtual room whose response is
// known: measure_window_jack_test.sh starts a private server and gives the run a display. The
// window is driven as a user drives it: JACK and the room are picked in its device selector,
// the channels in its boxes, and the buttons are clicked through the message loop.

#include "MeasureWindowSupport.h"
#include "RoomOnJackTest.h"

#include <gtest/gtest.h>

#include <csignal>
#include <optional>

namespace
{
/** The main window's sweep controls set to the sweep that the room's known answers assume. */
void useShortSweep (ComponentUnderTest& ui)
{
    const auto sweep = shortSweep();
    ui.slider ("startFrequencySlider").setValue (sweep.startFrequencyHz, juce::sendNotificationSync);
    ui.slider ("endFrequencySlider").setValue (sweep.endFrequencyHz, juce::sendNotificationSync);
    ui.slider ("sweepTimeSlider").setValue (sweep.sweepTimeSeconds, juce::sendNotificationSync);
    ui.slider ("preSilenceSlider").setValue (sweep.preSilenceSeconds, juce::sendNotificationSync);
    ui.slider ("postSilenceSlider").setValue (sweep.postSilenceSeconds, juce::sendNotificationSync);
    ui.slider ("levelSlider").setValue (sweep.levelDbfs, juce::sendNotificationSync);
}

std::vector<double> numbersOf (const juce::var& array)
{
    std::vector<double> values;

    if (const auto* items = array.getArray())
        for (const auto& item : *items)
            values.push_back ((double) item);

    return values;
}

/** The server that measure_window_jack_test.sh started, or none when run some other way. */
std::optional<pid_t> jackServerPid()
{
    const auto pid = juce::SystemStats::getEnvironmentVariable ("ARVENSTROM_JACK_SERVER_PID", {}).getIntValue();
    return pid > 0 ? std::optional<pid_t> (pid) : std::nullopt;
}

struct Channels
{
    int takes = 1;
    int input = 0;                   // counted from 0, as the box lists them
    std::optional<int> loopback = 1; // the room's second input comes straight back on its second output
};

//==============================================================================
class MeasureWindowOnJack : public RoomOnJackTest
{
protected:
    /** The window open with JACK chosen in its selector and the room as output and input, the
        sweep generated with the room's known answers in mind. */
    bool openOnTheRoom (Channels channels)
    {
        useShortSweep (setup.ui);

        if (! setup.generateAndOpen()
            || ! chooseInSelector (setup, "Audio device type:", "JACK")
            || ! chooseInSelector (setup, "Output:", roomName)
            || ! chooseInSelector (setup, "Input:", roomName))
            return false;

        // The window lists the room's ports once it has heard of the new device.
        auto& loopbackBox = setup.inWindow<juce::ComboBox> ("loopbackChannelBox");

        if (! pumpUntil ([&] { return loopbackBox.getNumItems() == 3; }, 10000))
            return false;

        setup.inWindow<juce::ComboBox> ("inputChannelBox").setSelectedItemIndex (channels.input, juce::sendNotificationSync);
        loopbackBox.setSelectedItemIndex (channels.loopback.has_value() ? *channels.loopback + 1 : 0, juce::sendNotificationSync);
        setTakes (channels.takes);
        return true;
    }

    void setTakes (int takes) { setup.inWindow<juce::Slider> ("takesSlider").setValue (takes, juce::sendNotificationSync); }

    juce::String log() { return setup.ui.logMessages().joinIntoString ("\n"); }

    /** Nothing to save and nothing saved. */
    void expectNothingKept()
    {
        EXPECT_FALSE (setup.inWindow<juce::Button> ("saveMeasurementButton").isEnabled());
        EXPECT_FALSE (setup.inWindow<MeasurementPlots> ("measurementPlots").isShowing());
        EXPECT_TRUE (setup.folder.getFiles().isEmpty());
        EXPECT_EQ (setup.ui.countLogMessagesStartingWith ("Measurement complete: "), 0) << log();
    }

    double shownPeakToNoiseDb() { return figureAfter (setup.windowText ("figuresLabel"), "Peak-to-noise: "); }

    /** The room's noise 20 dB louder while it lives: enough to cover what the deconvolution
        leaves in the noise region by itself, so that the noise floor is the room's noise. */
    struct LouderNoise
    {
        LouderNoise() { room->setNoiseGain ((float) fromDb (20.0)); }
        ~LouderNoise() { room->setNoiseGain (1.0f); }
    };

    /** The room turned up far enough to clip the input while it lives. */
    struct ClippingGain
    {
        ClippingGain() { room->setGain (8.0f); }
        ~ClippingGain() { room->setGain (1.0f); }
    };

    MeasureSetup setup { MeasurementDeviceTypeFactory {} }; // the platform's own device types
};

//==============================================================================
TEST_F (MeasureWindowOnJack, FourTakesMatchTheRoomAndSaveTheirSetAgainInPlace)
{
    ASSERT_TRUE (openOnTheRoom ({ 4 })) << log();
    ASSERT_TRUE (setup.measure()) << log();

    const auto line = setup.lastMeasurementEnd();
    ASSERT_TRUE (line.startsWith ("Measurement complete: ")) << log();
    EXPECT_TRUE (line.endsWith (", 4 takes, time zero from the loopback.")) << line;

    // The loopback takes the device's own delay away: what is left is the room's.
    const auto figures = setup.windowText ("figuresLabel");
    EXPECT_NEAR (figureAfter (figures, " ms ("), roomDelay, 1.0) << figures;
    EXPECT_TRUE (setup.inWindow<MeasurementPlots> ("measurementPlots").isShowing());

    const auto first = setup.save();
    setup.saveDialogs->replaceWhenAsked (true);
    const auto second = setup.save();

    for (const auto* name : { "room_ir.wav", "room_recording.wav", "room_report.json", "room_etc.png", "room_magnitude.png", "room_distortion.png" })
        EXPECT_TRUE (first.contains (name)) << name << " in " << first.joinIntoString (", ");

    // The second set, agreed to, takes the place of the first.
    EXPECT_EQ (second, first) << log();
    EXPECT_EQ (setup.saveDialogs->getQuestionsAsked(), 1);
    EXPECT_EQ (setup.folder.getFiles().size(), first.size());

    // The saved report against the room's known answers.
    const auto report = juce::JSON::parse (setup.folder.get().getChildFile ("room_report.json"));
    const auto measurement = report["measurement"];
    const auto& h = room->acoustics.impulseResponse;
    EXPECT_NEAR ((double) measurement["figures"]["latencySamples"], roomDelay, 1.0);

    const auto response = measurement["frequencyResponse"];
    const auto magnitudeError = largestMagnitudeErrorDb (numbersOf (response["frequenciesHz"]), numbersOf (response["magnitudeDb"]), h);
    std::cout << "largest magnitude error: " << magnitudeError << " dB" << std::endl;
    EXPECT_LT (magnitudeError, 0.2);

    const auto distortion = measurement["harmonicDistortion"];
    const auto* harmonics = distortion["harmonics"].getArray();
    ASSERT_TRUE (harmonics != nullptr && harmonics->size() >= 2);

    for (int index = 0; index < 2; ++index) // H2 and H3
    {
        const auto curve = (*harmonics)[index];
        const auto order = (int) curve["order"];
        const auto error = largestHarmonicErrorDb (numbersOf (distortion["frequenciesHz"]), numbersOf (curve["levelDb"]), order, h);
        std::cout << "H" << order << ": largest error " << error << " dB" << std::endl;
        EXPECT_LT (error, 1.0) << "H" << order;
    }
}

TEST_F (MeasureWindowOnJack, FourTakesRaiseThePeakToNoiseBySixDb)
{
    const LouderNoise louderNoise;
    ASSERT_TRUE (openOnTheRoom ({ 1 })) << log();
    ASSERT_TRUE (setup.measure()) << log();
    ASSERT_TRUE (setup.lastMeasurementEnd().startsWith ("Measurement complete: ")) << log();
    const auto oneTake = shownPeakToNoiseDb();

    setTakes (4);
    ASSERT_TRUE (setup.measure()) << log();
    ASSERT_TRUE (setup.lastMeasurementEnd().startsWith ("Measurement complete: ")) << log();
    const auto fourTakes = shownPeakToNoiseDb();

    std::cout << "peak to noise: " << oneTake << " dB with 1 take, " << fourTakes << " dB with 4" << std::endl;
    EXPECT_NEAR (fourTakes - oneTake, 6.0, 1.5);
}

TEST_F (MeasureWindowOnJack, UnwiredInputSaysItHeardNothingAndKeepsNothing)
{
    // The room's second output carries the loopback wire, on which nothing is played here.
    ASSERT_TRUE (openOnTheRoom ({ 1, 1, std::nullopt })) << log();
    ASSERT_TRUE (setup.measure()) << log();

    const auto line = setup.lastMeasurementEnd();
    EXPECT_TRUE (line.startsWith ("ERROR: Input 2 received no signal in take 1 of 1")) << log();
    EXPECT_EQ (setup.windowText ("statusLabel"), line);
    expectNothingKept();
}

TEST_F (MeasureWindowOnJack, ClippingInputSaysHowFarToTurnDownAndKeepsNothing)
{
    const ClippingGain clipping;
    ASSERT_TRUE (openOnTheRoom ({ 1 })) << log();
    ASSERT_TRUE (setup.measure()) << log();

    const auto line = setup.lastMeasurementEnd();
    EXPECT_TRUE (line.startsWith ("ERROR: Input 1 clipped in take 1 of 1: turn the input down by at least ")) << log();
    expectNothingKept();
}

TEST_F (MeasureWindowOnJack, CancelMidTakeKeepsNothing)
{
    ASSERT_TRUE (openOnTheRoom ({ 4 })) << log();
    setup.startMeasuring();
    ASSERT_TRUE (setup.waitUntilRecording()) << log();

    setup.inWindow<juce::Button> ("cancelMeasurementButton").triggerClick();
    ASSERT_TRUE (setup.waitForMeasurementEnd (10000)) << log();

    EXPECT_EQ (setup.lastMeasurementEnd(), "Measurement cancelled.") << log();
    EXPECT_EQ (setup.windowText ("statusLabel"), "Measurement cancelled; nothing was kept.");
    EXPECT_TRUE (setup.inWindow<juce::Button> ("startMeasurementButton").isEnabled());
    expectNothingKept();
}

// Last: it ends the server.
TEST_F (MeasureWindowOnJack, ServerGoneMidTakeSaysSoAndTheWindowCarriesOn)
{
    const auto server = jackServerPid();

    if (! server.has_value())
        GTEST_SKIP() << "ARVENSTROM_JACK_SERVER_PID does not name the server to stop";

    ASSERT_TRUE (openOnTheRoom ({ 4 })) << log();
    setup.startMeasuring();

    // Each take is a quarter of the recording, which is 0.8 of the whole: 0.3 is mid second take.
    ASSERT_TRUE (pumpUntil ([&] { return setup.shownProgress() > 0.3; }, 30000)) << log();
    ASSERT_EQ (::kill (*server, SIGTERM), 0);

    ASSERT_TRUE (setup.waitForMeasurementEnd (30000)) << log();
    const auto line = setup.lastMeasurementEnd();
    std::cout << line << std::endl;
    EXPECT_TRUE (line.startsWith ("ERROR: ")) << log();
    EXPECT_TRUE (setup.inWindow<juce::Button> ("startMeasurementButton").isEnabled());
    expectNothingKept();

    // The meter does not hold on to the sweep's peak of a device that is gone.
    auto& meter = setup.inWindow<LevelMeter> ("inputLevelMeter");
    EXPECT_TRUE (pumpUntil ([&] { return meter.getHeldPeakDbfs() == -100.0f; }, 5000)) << meter.getHeldPeakDbfs();

    // With no server to measure on, Measure says so rather than wait.
    ASSERT_TRUE (setup.measure (30000)) << log();
    const auto again = setup.lastMeasurementEnd();
    std::cout << again << std::endl;
    EXPECT_TRUE (again.startsWith ("ERROR: ")) << log();
    EXPECT_TRUE (setup.inWindow<juce::Button> ("startMeasurementButton").isEnabled());
    expectNothingKept();
}
} // namespace
