#include "analysis/Report.h"
#include "analysis/RoomAcoustics.h"
#include "analysis/RoomTable.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>

// Sound strength against references whose energy is known in closed form: a decaying sine
// A r^n sin (w n) holds A^2 / 2 (1 / (1 - r^2) - Re 1 / (1 - r^2 e^2iw)) over all time, all of it
// within a few hertz of its frequency.
namespace
{
constexpr double strengthRate = 16000.0;
constexpr double toneHz = 1000.0;
constexpr double toneDelaySeconds = 0.01;

struct DecayingTone
{
    double amplitude;
    double t60;
    double lengthSeconds;

    double ratio() const { return std::pow (10.0, -3.0 / (t60 * strengthRate)); }
    double omega() const { return 2.0 * juce::MathConstants<double>::pi * toneHz / strengthRate; }

    double energy() const
    {
        const auto r2 = ratio() * ratio();
        const auto oscillating = 1.0 / (1.0 - r2 * std::polar (1.0, 2.0 * omega()));
        return 0.5 * amplitude * amplitude * (1.0 / (1.0 - r2) - oscillating.real());
    }

    std::vector<float> samples() const
    {
        const auto delay = (int) (toneDelaySeconds * strengthRate);
        std::vector<float> response ((size_t) (lengthSeconds * strengthRate), 0.0f);

        for (size_t i = (size_t) delay; i < response.size(); ++i)
        {
            const auto n = (double) i - delay;
            response[i] = (float) (amplitude * std::pow (ratio(), n) * std::sin (omega() * n));
        }

        return response;
    }
};

// Both fall by far more than 100 dB within their length. The faster a tone decays, the wider
// its spectrum: this reference's lies within its octave but for some 1 %.
const DecayingTone hall { 0.5, 0.5, 1.1 };
const DecayingTone freeField { 0.25, 0.2, 0.5 };

RoomAcoustics roomOf (const std::vector<float>& response)
{
    auto analysed = analyseRoom (response, strengthRate, BandSet::octave);
    EXPECT_TRUE (analysed.acoustics.has_value()) << analysed.error;
    return analysed.acoustics.value_or (RoomAcoustics {});
}

RoomAcoustics strengthOf (const DecayingTone& room, const StrengthReference& reference)
{
    auto acoustics = roomOf (room.samples());
    measureStrength (acoustics, reference);
    return acoustics;
}

std::vector<float> scaledByDb (std::vector<float> samples, double gainDb)
{
    for (auto& s : samples)
        s *= (float) std::pow (10.0, gainDb / 20.0);

    return samples;
}

const BandAcoustics& bandAt (const RoomAcoustics& acoustics, const juce::String& name)
{
    for (const auto& band : acoustics.bands)
        if (band.band.name == name)
            return band;

    return acoustics.broadband;
}

double closedFormStrengthDb() { return 10.0 * std::log10 (hall.energy() / freeField.energy()); }

TEST (SoundStrength, EnergyOfADecayingToneIsItsClosedForm)
{
    const auto acoustics = roomOf (hall.samples());
    ASSERT_TRUE (acoustics.broadband.energyDb.value.has_value()) << acoustics.broadband.energyDb.missingReason;
    EXPECT_NEAR (*acoustics.broadband.energyDb.value, 10.0 * std::log10 (hall.energy()), 0.01);
}

TEST (SoundStrength, AgainstAFreeFieldResponseIsTheRatioOfTheirEnergies)
{
    const auto reference = strengthReferenceOf (roomOf (freeField.samples()));
    const auto acoustics = strengthOf (hall, reference);

    EXPECT_TRUE (acoustics.measuresStrength);
    ASSERT_TRUE (acoustics.broadband.strengthDb.value.has_value()) << acoustics.broadband.strengthDb.missingReason;
    EXPECT_NEAR (*acoustics.broadband.strengthDb.value, closedFormStrengthDb(), 0.02);

    // The tones' energy lies in their own octave, whose filter passes its middle unchanged.
    const auto& tonesBand = bandAt (acoustics, "1k");
    ASSERT_TRUE (tonesBand.strengthDb.value.has_value()) << tonesBand.strengthDb.missingReason;
    EXPECT_NEAR (*tonesBand.strengthDb.value, closedFormStrengthDb(), 0.1);
}

TEST (SoundStrength, FollowsTheReferencesLevelInEveryBand)
{
    const auto room = roomOf (hall.samples());
    const auto asItsOwn = strengthOf (hall, strengthReferenceOf (room));
    const auto sixDbWeaker = strengthOf (hall, strengthReferenceOf (roomOf (scaledByDb (hall.samples(), -6.0))));
    const auto measuredAt5m = strengthOf (hall, strengthReferenceOf (room, 5.0));

    int bandsWithStrength = 0;

    for (size_t i = 0; i <= room.bands.size(); ++i)
    {
        const auto& own = i < room.bands.size() ? asItsOwn.bands[i] : asItsOwn.broadband;
        const auto& weaker = i < room.bands.size() ? sixDbWeaker.bands[i] : sixDbWeaker.broadband;
        const auto& halfTheDistance = i < room.bands.size() ? measuredAt5m.bands[i] : measuredAt5m.broadband;
        SCOPED_TRACE (own.band.name);

        ASSERT_EQ (own.strengthDb.value.has_value(), own.energyDb.value.has_value());

        if (! own.strengthDb.value)
            continue;

        ++bandsWithStrength;
        EXPECT_NEAR (*own.strengthDb.value, 0.0, 1.0e-9);
        EXPECT_NEAR (*weaker.strengthDb.value, 6.0, 1.0e-4);
        // At 10 m a point source is 6.02 dB weaker than at 5 m.
        EXPECT_NEAR (*halfTheDistance.strengthDb.value, 20.0 * std::log10 (2.0), 1.0e-9);
    }

    EXPECT_GE (bandsWithStrength, 6);
}

TEST (SoundStrength, AgainstALevelIsTheEnergyLessThatLevel)
{
    const auto acoustics = strengthOf (hall, strengthReferenceAt (-40.0, BandSet::octave));

    for (const auto* band : { &bandAt (acoustics, "1k"), &acoustics.broadband })
    {
        ASSERT_TRUE (band->strengthDb.value.has_value());
        EXPECT_NEAR (*band->strengthDb.value, *band->energyDb.value + 40.0, 1.0e-9);
    }
}

TEST (SoundStrength, IsMissingWithTheReasonWhereEitherEnergyIs)
{
    // At 16 kHz the 8 kHz band reaches past half the sample rate, in the room as in the reference.
    auto reference = strengthReferenceOf (roomOf (freeField.samples()));
    reference.bandEnergyDb[3] = { std::nullopt, "no decay stands 10 dB above the noise" };
    const auto acoustics = strengthOf (hall, reference);

    EXPECT_FALSE (acoustics.bands.back().strengthDb.value.has_value());
    EXPECT_EQ (acoustics.bands.back().strengthDb.missingReason, "the band reaches above half the sample rate");
    EXPECT_FALSE (acoustics.bands[3].strengthDb.value.has_value());
    EXPECT_EQ (acoustics.bands[3].strengthDb.missingReason, "the free-field reference has no energy to compare: no decay stands 10 dB above the noise");
}

TEST (SoundStrength, StandsInTheTableCsvAndJsonOnlyWhereMeasured)
{
    const auto without = roomOf (hall.samples());
    const auto with = strengthOf (hall, strengthReferenceOf (roomOf (freeField.samples())));

    EXPECT_FALSE (roomTableLines (without)[1].contains ("G (dB)"));
    EXPECT_TRUE (roomTableLines (with)[1].endsWith ("G (dB)"));
    EXPECT_TRUE (roomTableLines (with).joinIntoString ("\n").contains ("G at 8 kHz: the band reaches above half the sample rate"));

    EXPECT_FALSE (roomCsvText (without).contains ("g_db"));
    EXPECT_TRUE (roomCsvText (with).upToFirstOccurrenceOf ("\n", false, false).endsWith ("ts_ms,g_db,peak_to_noise_db,truncation_s"));
    const auto broadbandRow = juce::StringArray::fromLines (roomCsvText (with))[(int) with.bands.size() + 1];
    EXPECT_TRUE (broadbandRow.startsWith ("broadband,"));
    EXPECT_EQ (juce::StringArray::fromTokens (broadbandRow, ",", {})[9], fixedText (*with.broadband.strengthDb.value, 2));

    const auto json = juce::JSON::parse (juce::JSON::toString (toJson (with)));
    EXPECT_NEAR ((double) json["broadband"]["strength"]["db"], *with.broadband.strengthDb.value, 1.0e-9);
    EXPECT_NEAR ((double) json["broadband"]["energy"]["db"], *with.broadband.energyDb.value, 1.0e-9);
    EXPECT_TRUE (json["bands"][7]["strength"]["db"].isVoid());
    EXPECT_EQ (json["bands"][7]["strength"]["missingReason"].toString(), "the band reaches above half the sample rate");
    EXPECT_FALSE (juce::JSON::parse (juce::JSON::toString (toJson (without)))["broadband"].hasProperty ("strength"));
}
} // namespace
