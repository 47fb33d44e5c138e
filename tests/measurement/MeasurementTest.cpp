// Measurements on a real JACK server (measurement_test.sh starts a private one), played into a
// virtual room whose response, distortion and noise are known, through JUCE's JACK devices as
// the program uses them.

#include "TestRoom.h"
#include "measurement/DeviceSetup.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <thread>

namespace
{
double toDb (double level) { return 20.0 * std::log10 (level); }

SweepReference sweepAt (SweepParameters parameters)
{
    return makeSweepReference (parameters, SweepGenerator::generate (parameters));
}

/** Power mean of |H|^2 over the 1/48-octave cell around f, as the analysis measures it. */
double cellPower (const std::vector<float>& h, double f)
{
    constexpr int points = 16;
    double sum = 0.0;

    for (int p = 0; p < points; ++p)
    {
        const auto at = f * std::pow (2.0, ((p + 0.5) / points - 0.5) / 48.0);
        std::complex<double> response;

        for (size_t n = 0; n < h.size(); ++n)
            if (h[n] != 0.0f)
                response += (double) h[n] * std::polar (1.0, -2.0 * juce::MathConstants<double>::pi * at * (double) n / roomSampleRate);

        sum += std::norm (response);
    }

    return sum / points;
}

double powerDb (double power) { return 10.0 * std::log10 (power); }

//==============================================================================
/** What the polynomial makes of a sine of amplitude A: the fundamental grows by 3 a3 A^2 / 4,
    the second harmonic has amplitude a2 A^2 / 2 and the third a3 A^3 / 4; relative to the
    input's amplitude, as the deconvolution scales them. */
struct Distortion
{
    double amplitude = fromDb (sweepLevelDbfs);
    double fundamental = 1.0 + 3.0 * a3 * amplitude * amplitude / 4.0;
    double second = a2 * amplitude / 2.0;
    double third = a3 * amplitude * amplitude / 4.0;
};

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
class MeasurementOnJack : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        room = std::make_unique<VirtualRoom> (roomName, testRoomAcoustics(), 8192);
    }

    static void TearDownTestSuite() { room.reset(); }

    void SetUp() override
    {
        if (! room->isRunning())
            GTEST_SKIP() << "no JACK server to play into";
    }

    static MeasurementResult measure (Settings s)
    {
        juce::AudioDeviceManager manager;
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

    static std::unique_ptr<VirtualRoom> room;
};

std::unique_ptr<VirtualRoom> MeasurementOnJack::room;

bool withinCompared (double f, int order = 1)
{
    const auto parameters = shortSweep();
    return f >= 2.0 * parameters.startFrequencyHz && order * f <= parameters.endFrequencyHz / 2.0;
}

//==============================================================================
TEST_F (MeasurementOnJack, MagnitudeMatchesTheRoom)
{
    ASSERT_TRUE (fourTakes().succeeded()) << fourTakes().error;
    const auto& response = fourTakes().channels[0].analysis.response;
    const auto gainDb = toDb (Distortion().fundamental);
    double largestError = 0.0;

    for (size_t i = 0; i < response.frequenciesHz.size(); ++i)
    {
        const auto f = response.frequenciesHz[i];

        if (withinCompared (f))
            largestError = std::max (largestError, std::abs (response.magnitudeDb[i] - gainDb - powerDb (cellPower (room->acoustics.impulseResponse, f))));
    }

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

TEST_F (MeasurementOnJack, HarmonicsMatchThePolynomial)
{
    ASSERT_TRUE (fourTakes().succeeded()) << fourTakes().error;
    const auto& distortion = fourTakes().channels[0].analysis.distortion;
    const Distortion expected;
    const double amplitudes[] { expected.second, expected.third };
    const auto& h = room->acoustics.impulseResponse;

    for (int index = 0; index < 2; ++index)
    {
        const auto& curve = distortion.harmonics.at ((size_t) index);
        const auto relative = toDb (amplitudes[index] / expected.fundamental);
        double largestError = 0.0;

        for (size_t i = 0; i < curve.levelDb.size(); ++i)
        {
            const auto f = distortion.frequenciesHz[i];

            if (withinCompared (f, curve.order))
            {
                const auto level = relative + powerDb (cellPower (h, curve.order * f)) - powerDb (cellPower (h, f));
                largestError = std::max (largestError, std::abs (curve.levelDb[i] - level));
            }
        }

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

TEST_F (MeasurementOnJack, QuietSweepWarnsOfALowPeakToNoiseRatio)
{
    const LouderNoise louderNoise;
    const auto result = measure ({ 1, 1, 0, -80.0 });

    ASSERT_TRUE (result.succeeded()) << result.error;
    std::cout << result.warnings.joinIntoString ("\n") << std::endl;
    ASSERT_EQ (result.warnings.size(), 1);
    EXPECT_TRUE (result.warnings[0].startsWith ("Input 1: the impulse response's peak lies only ")) << result.warnings[0];
    EXPECT_TRUE (result.warnings[0].contains ("less than 20 dB")) << result.warnings[0];
}

TEST_F (MeasurementOnJack, CancelInTheMiddleOfATake)
{
    juce::AudioDeviceManager manager;
    const auto settings = settingsOf ({ 4 });
    ASSERT_EQ (openForMeasurement (manager, { "JACK", roomName, roomName }, settings, roomSampleRate), juce::String());

    Measurement measurement (manager, sweepAt (shortSweep()), settings);
    std::atomic<double> fraction { 0.0 };
    MeasurementResult result;
    std::thread runner ([&] { result = measurement.run ([&] (MeasurementProgress p) { fraction.store (p.fraction); }); });

    float loudest = 0.0f;

    while (fraction.load() < 0.3)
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
    juce::AudioDeviceManager manager;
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
