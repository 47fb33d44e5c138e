#include "cli/RoomFigures.h"

#include "analysis/Report.h"
#include "cli/Command.h"

namespace
{
// A free-field reference stands well outside the source's near field, and inside any chamber.
constexpr double shortestReferenceMetres = 1.0;
constexpr double farthestReferenceMetres = 100.0;
constexpr double largestReferenceLevelDb = 300.0; // either way: any level a response can have
} // namespace

CommandOption bandsCommandOption()
{
    return { "bands", {}, "BANDS", "Filter bands of the room-acoustics figures: octave (63 Hz to 8 kHz) or third "
                                   "(one-third octaves, 50 Hz to 10 kHz)",
             toString (BandSet::octave) };
}

BandSet bandSetFrom (const ParsedArguments& arguments)
{
    const auto name = arguments.value ("bands");

    if (! name.has_value())
        return BandSet::octave;

    if (const auto bands = bandSetFromString (name->trim()))
        return *bands;

    throw notAChoice ("bands", *name, { toString (BandSet::octave), toString (BandSet::thirdOctave) });
}

std::vector<CommandOption> strengthCommandOptions()
{
    return {
        { "strength-reference", {}, "FILE",
          "Also measure sound strength G (ISO 3382-1): the response's energy in each band over that of FILE, the "
          "impulse response of the same source in a free field at 10 m (or --strength-reference-distance), at the "
          "same sample rate and through the same chain, as deconvolve -o writes it in float32 (PCM is scaled, and "
          "loses the gain)",
          {} },
        { "strength-reference-distance", {}, "METRES",
          "The distance at which the free-field response of --strength-reference was measured, " + numberText (shortestReferenceMetres)
              + " to " + numberText (farthestReferenceMetres) + " m; its energy is brought to 10 m by the inverse-square law",
          "10" },
        { "strength-reference-level", {}, "DB",
          "Instead of --strength-reference, the free-field energy at 10 m in every band and broadband, in dB as the "
          "report's 'energy' of each band gives it (re a unit impulse) or, where --spl-cal is given, in dB SPL",
          {} },
    };
}

std::optional<StrengthReferenceOption> strengthReferenceFrom (const ParsedArguments& arguments, BandSet bands)
{
    if (arguments.has ("strength-reference") && arguments.has ("strength-reference-level"))
        throw UsageError ("options '--strength-reference' and '--strength-reference-level' give the same reference: choose one");

    if (arguments.has ("strength-reference-distance") && ! arguments.has ("strength-reference"))
        throw UsageError ("option '--strength-reference-distance' needs '--strength-reference'");

    StrengthReferenceOption option;

    if (arguments.has ("strength-reference-level"))
    {
        option.levelDb = rangedNumberOption (arguments, "strength-reference-level", -largestReferenceLevelDb, largestReferenceLevelDb, "dB");
        return option;
    }

    option.file = fileOption (arguments, "strength-reference");

    if (! option.file.has_value())
        return {};

    if (arguments.has ("strength-reference-distance"))
        option.distanceMetres = rangedNumberOption (arguments, "strength-reference-distance", shortestReferenceMetres, farthestReferenceMetres, "m");

    const auto freeField = readRecordingOrFail (*option.file, 1, "an impulse response");
    const auto& samples = freeField.channels.front();
    auto analysed = analyseRoom (std::vector<float> (samples.begin(), samples.end()), freeField.sampleRate, bands);

    if (! analysed.acoustics.has_value())
        throw RunError (option.file->getFullPathName() + ": the free-field reference: " + analysed.error);

    option.freeField = std::make_shared<const RoomAcoustics> (std::move (*analysed.acoustics));
    return option;
}

StrengthReference strengthReferenceFor (const StrengthReferenceOption& option, BandSet bands, double sampleRate, double levelOffsetDb)
{
    if (option.levelDb.has_value())
        return strengthReferenceAt (*option.levelDb - levelOffsetDb, bands);

    if (option.freeField->sampleRate != sampleRate)
        throw RunError (option.file->getFullPathName() + ": the free-field reference is sampled at " + numberText (option.freeField->sampleRate)
                        + " Hz and the response at " + numberText (sampleRate) + " Hz: their energies compare at one rate only");

    return strengthReferenceOf (*option.freeField, option.distanceMetres);
}

juce::String strengthReferenceLine (const StrengthReferenceOption& option, const juce::String& levelUnit)
{
    const auto text = option.levelDb.has_value() ? fixedText (*option.levelDb, 1) + " " + levelUnit + " at 10 m"
                                                 : option.file->getFullPathName() + " (free field at " + numberText (option.distanceMetres) + " m)";
    return "Sound strength reference: " + text;
}

juce::var strengthReferenceJson (const StrengthReferenceOption& option)
{
    auto object = std::make_unique<juce::DynamicObject>();
    object->setProperty ("file", option.file.has_value() ? juce::var (option.file->getFullPathName()) : juce::var());
    object->setProperty ("distanceMetres", option.file.has_value() ? juce::var (option.distanceMetres) : juce::var());
    object->setProperty ("levelAt10mDb", option.levelDb.has_value() ? juce::var (*option.levelDb) : juce::var());
    return object.release();
}

void analyseRooms (std::vector<ChannelAnalysis>& channels, BandSet bands, const StrengthReference* strength,
                   const juce::String& channelWord, ProgressBar& progress)
{
    const auto count = channels.size();

    for (size_t i = 0; i < count; ++i)
    {
        auto& channel = channels[i];
        auto analysed = analyseRoom (channel.analysis.impulseResponse, channel.analysis.sampleRate, bands, [&progress, i, count] (double fraction)
        {
            progress.setProgress (((double) i + fraction) / (double) count);
        });

        if (! analysed.acoustics.has_value())
        {
            const auto prefix = count > 1 ? channelWord + " " + juce::String (channel.channelNumber) + ": " : juce::String();
            throw RunError (prefix + "room acoustics: " + analysed.error);
        }

        channel.room = std::move (*analysed.acoustics);

        if (strength != nullptr)
            measureStrength (*channel.room, *strength);
    }
}
