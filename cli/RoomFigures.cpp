#include "cli/RoomFigures.h"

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

void analyseRooms (std::vector<ChannelAnalysis>& channels, BandSet bands, const juce::String& channelWord, ProgressBar& progress)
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
    }
}
