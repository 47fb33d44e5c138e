// Measurements on a real JACK server (measurement_test.sh starts a private one), played into a
// virtual room whose response, distortion and noise are known, through JUCE's JACK devices as
// the program uses them.

#include "RoomOnJackTest.h"
#include "measurement/DeviceManager.h"
#include "measurement/DeviceSetup.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
SweepReference sweepAt (SweepParameters parameters)
{
    return makeSweepReference (parameters, SweepGenerator::generate (parameters));
}

//==============================================================================
struct Settings
{
    int takes = 1;
    std::optional<int> loopback = 1;
    int input = 0;
    double levelDbfs = sweepLevelDbfs;
};

MeasurementSettings settingsOf (Settings s)
{
    MeasurementSettings settings;
    settings.outputChannels = { 0 };
    settings.inputChannels = { s.input };
    settings.loopbackChannel = s.loopback;
    settings.takes = s.takes;
    return settings;
}

//==============================================================================
class MeasurementOnJack : public RoomOnJackTest
{
protected:
    static MeasurementResult measure (Settings s)
    {
        MeasurementDeviceManager manager;
        const auto settings = settingsOf (s);
        const auto error = openForMeasurement (manager, { "JACK", roomName, roomName }, settings, roomSampleRate);

        if (error.isNotEmpty())
            return failureOf (error);

        auto sweep = shortSweep();
        sweep.levelDbfs = s.levelDbfs;
        Measurement measurement (manager, sweepAt (sweep), settings);
        return measurement.run();
    }

    static MeasurementResult failureOf (juce::String error)
    {
        MeasurementResult result;
        result.error = std::move (error);
        return result;
    }

    /** The measurement that several tests look at, made once: four takes with loopback. */
    static const MeasurementResult& fourTakes()
    {
        static const auto result = measure ({ 4 });
        return result;
    }

    /** The room's noise 20 dB louder while it lives: enough to cover what the deconvolution
        leaves in the noise region by itself, so that the noise floor is the room's noise. */
    struct LouderNoise
    {
        LouderNoise() { room->setNoiseGain ((float) fromDb (20.0)); }
        ~LouderNoise() { room->setNoiseGain (1.0f); }
    };
};

//==============================================================================
TEST_F (MeasurementOnJack, MagnitudeMatchesTheRoom)
{
    ASSERT_TRUE (fourTakes().succeeded()) << fourTakes().error;
    const auto& response = fourTakes().channels[0].analysis.response;
    const auto largestError = largestMagnitudeErrorDb (response.frequenciesHz, response.magnitudeDb, room->acoustics.impulseResponse);

    std::cout << "largest magnitude error: " << largestError << " dB" << std::endl;
    EXPECT_LT (largestError, 0.2);
}

TEST_F (MeasurementOnJack, LoopbackPutsTimeZeroOnTheSweep)
{
    const auto& result = fourTakes();

    ASSERT_TRUE (result.succeeded()) << result.error;
    EXPECT_EQ (result.timeReference, TimeReference::loopback);

    const auto latency = result.channels[0].analysis.figures.latencySamples;
    std::cout << "latency: " << latency << " samples, loopback delay " << result.timeZeroShiftSamples << std::endl;
    EXPECT_NEAR (latency, roomDelay, 1.0);
}

TEST_F (MeasurementOnJack, OneDeviceShowsNoClockDrift)
{
    // Playback and recording run on one clock: the drift read off the response is zero within
    // the error the estimate states, the room's resonance included, and nothing is resampled.
    const auto& result = fourTakes();

    ASSERT_TRUE (result.succeeded()) << result.error;
    const auto& figures = result.channels[0].analysis.figures;
    ASSERT_TRUE (figures.clockDriftPpm);
    std::cout << "clock drift: " << *figures.clockDriftPpm << " +- " << figures.clockDriftUncertaintyPpm << " ppm" << std::endl;
    EXPECT_LE (std::abs (*figures.clockDriftPpm), 3.0 * figures.clockDriftUncertaintyPpm);
    EXPECT_EQ (figures.driftCorrectionPpm, 0.0);
}

TEST_F (MeasurementOnJack, HarmonicsMatchThePolynomial)
{
    ASSERT_TRUE (fourTakes().succeeded()) << fourTakes().error;
    const auto& distortion = fourTakes().channels[0].analysis.distortion;

    for (size_t index = 0; index < 2; ++index) // H2 and H3
    {
        const auto& curve = distortion.harmonics.at (index);
        const auto relative = Distortion().relativeDb (curve.order);
        const auto largestError = largestHarmonicErrorDb (distortion.frequenciesHz, curve.levelDb, curve.order, room->acoustics.impulseResponse);

        std::cout << "H" << curve.order << " at " << relative << " dB: largest error " << largestError << " dB" << std::endl;
        EXPECT_LT (largestError, 1.0) << "H" << curve.order;
    }
}

TEST_F (MeasurementOnJack, FourTakesLowerTheNoiseBySixDb)
{
    const LouderNoise louderNoise;
    const auto one = measure ({ 1 });
    const auto four = measure ({ 4 });

    ASSERT_TRUE (one.succeeded()) << one.error;
    ASSERT_TRUE (four.succeeded()) << four.error;

    const auto oneTake = one.channels[0].analysis.figures.peakToNoiseDb;
    const auto fourTakes = four.channels[0].analysis.figures.peakToNoiseDb;
    std::cout << "peak to noise: " << oneTake << " dB with 1 take, " << fourTakes << " dB with 4" << std::endl;
    EXPECT_NEAR (fourTakes - oneTake, 6.0, 1.5);
    EXPECT_TRUE (four.warnings.isEmpty()) << four.warnings.joinIntoString ("\n");
}

TEST_F (MeasurementOnJack, ClippingInputFailsWithHowFarToTurnDown)
{
    room->setGain (8.0f);
    const auto result = measure ({});
    room->setGain (1.0f);

    ASSERT_EQ (result.outcome, MeasurementResult::Outcome::failed);
    std::cout << result.error << std::endl;
    EXPECT_TRUE (result.error.contains ("Input 1 clipped in take 1 of 1: turn the input down by at least ")) << result.error;
    EXPECT_GE (result.error.fromLastOccurrenceOf ("at least ", false, false).getIntValue(), 12);
}

TEST_F (MeasurementOnJack, SilentInputFailsWithItsMessage)
{
    // The room's second output carries the loopback wire, on which nothing is played here.
    const auto result = measure ({ 1, std::nullopt, 1 });

    ASSERT_EQ (result.outcome, MeasurementResult::Outcome::failed);
    EXPECT_TRUE (result.error.startsWith ("Input 2 received no signal in take 1 of 1")) << result.error;
}

TEST_F (MeasurementOnJack, ASweepLostInTheNoiseFailsWithNoSweepFound)
{
    // 10 dB under the room's noise: no lag of the deconvolution stands out of the noise.
    const LouderNoise louderNoise;
    const auto result = measure ({ 1, 1, 0, -80.0 });

    ASSERT_EQ (result.outcome, MeasurementResult::Outcome::failed);
    EXPECT_TRUE (result.error.startsWith ("Input 1: No sweep found: ")) << result.error;
}

TEST_F (MeasurementOnJack, CancelInTheMiddleOfATake)
{
    MeasurementDeviceManager manager;
    const auto settings = settingsOf ({ 4 });
    ASSERT_EQ (openForMeasurement (manager, { "JACK", roomName, roomName }, settings, roomSampleRate), juce::String());

    Measurement measurement (manager, sweepAt (shortSweep()), settings);
    std::atomic<double> fraction { 0.0 };
    std::atomic<bool> ended { false };
    MeasurementResult result;
    std::thread runner ([&]
    {
        result = measurement.run ([&] (MeasurementProgress p) { fraction.store (p.fraction); });
        ended = true;
    });

    float loudest = 0.0f;

    while (fraction.load() < 0.3 && ! ended)
    {
        loudest = std::max (loudest, measurement.inputPeak());
        juce::Thread::sleep (20);
    }

    const auto cancelledAt = juce::Time::getMillisecondCounterHiRes();
    measurement.cancel();
    runner.join();

    EXPECT_EQ (result.outcome, MeasurementResult::Outcome::cancelled);
    EXPECT_TRUE (result.channels.empty());
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - cancelledAt, 500.0);
    EXPECT_GT (loudest, 0.1f) << "the meter saw the sweep come back";
}

TEST_F (MeasurementOnJack, DeviceAtAnotherRateNamesItsRates)
{
    MeasurementDeviceManager manager;
    auto parameters = shortSweep();
    parameters.sampleRate = 44100.0;
    const auto error = openForMeasurement (manager, { "JACK", roomName, roomName }, settingsOf ({}), parameters.sampleRate);
    EXPECT_TRUE (error.contains ("does not run at the sweep's sample rate of 44100 Hz; it offers 48000 Hz")) << error;
}
} // namespace

int main (int argc, char** argv)
{
    // The framework's singletons, and a message thread for the device manager's notices.
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    ::testing::InitGoogleTest (&argc, argv);
    return RUN_ALL_TESTS();
}
