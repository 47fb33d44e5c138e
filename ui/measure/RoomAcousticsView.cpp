/*
 * Puts a band choice above a table and two pictures, and keeps the table, the pictures and the
 * stored figures in step: show() and showMessage() each replace all three. Choosing other bands
 * only calls onBandsChanged, so the old figures stay until the owner calls one of those two.
 */
#include "RoomAcousticsView.h"

#include "plots/RoomPlots.h"

namespace
{
    constexpr int bandRowHeight = 26;
    constexpr int roomViewGap = 6;
    constexpr int bandsLabelWidth = 60;
    constexpr int bandsBoxWidth = 280;

    // The table takes the upper part, the two pictures share the rest side by side.
    constexpr float tableShare = 0.45f;

    constexpr int octaveId = 1;
    constexpr int thirdOctaveId = 2;
} // namespace

RoomAcousticsView::RoomAcousticsView()
{
    bandsLabel.setText ("Bands", juce::dontSendNotification);
    addAndMakeVisible (bandsLabel);

    bandsBox.addItem ("Octaves, 63 Hz to 8 kHz", octaveId);
    bandsBox.addItem ("One-third octaves, 50 Hz to 10 kHz", thirdOctaveId);
    bandsBox.setSelectedId (octaveId, juce::dontSendNotification);
    bandsBox.onChange = [this]
    {
        if (onBandsChanged)
            onBandsChanged (chosenBands());
    };
    addAndMakeVisible (bandsBox);

    addAndMakeVisible (table);
    addAndMakeVisible (pictures);

    bandsBox.setComponentID ("roomBandsBox");
    table.setComponentID ("roomFiguresTable");
    showMessage ("The room acoustics of a measurement appear here.");
}

BandSet RoomAcousticsView::chosenBands() const
{
    // No selection (ID 0) counts as octaves as well.
    return bandsBox.getSelectedId() == thirdOctaveId ? BandSet::thirdOctave : BandSet::octave;
}

void RoomAcousticsView::showMessage (const juce::String& message)
{
    acoustics.reset();
    table.showMessage (message);
    // An empty list drops the pictures along with the views chosen in them, so the next show()
    // starts with new ones.
    pictures.setDrawings ({});
}

void RoomAcousticsView::show (RoomAcoustics acousticsToShow)
{
    acoustics = std::move (acousticsToShow);
    table.show (*acoustics);
    // The same two names at each call let RenderedPlots keep the user's views. The plots are made
    // from the member, as the parameter has been moved from.
    pictures.setPlots ({ { "decay", RoomPlots::explorableDecayCurves (*acoustics) },
                         { "reverberation", RoomPlots::explorableReverberationTimes (*acoustics) } });
}

void RoomAcousticsView::resized()
{
    auto area = getLocalBounds();
    auto bandsRow = area.removeFromTop (bandRowHeight);
    bandsLabel.setBounds (bandsRow.removeFromLeft (bandsLabelWidth));
    bandsBox.setBounds (bandsRow.removeFromLeft (bandsBoxWidth));
    area.removeFromTop (roomViewGap);
    // The share is of what remains below the band row: of 400 pixels the table gets 180 and, after
    // the gap, the pictures get 214.
    table.setBounds (area.removeFromTop (juce::roundToInt ((float) area.getHeight() * tableShare)));
    area.removeFromTop (roomViewGap);
    pictures.setBounds (area);
}
