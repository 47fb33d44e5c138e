#pragma once

#include "RenderedPlots.h"
#include "RoomFiguresTable.h"
#include "analysis/RoomAcoustics.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <optional>

/** The room acoustics of the last measurement: the band choice, the table of reverberation
    times, clarity, definition and centre time per band (each missing figure with its reason),
    and the decay curves and reverberation times as pictures. The figures are computed
    elsewhere; this only shows them. */
class RoomAcousticsView final : public juce::Component
{
public:
    RoomAcousticsView();

    /** Called when the user chooses other bands: the figures shown no longer match them. */
    std::function<void (BandSet)> onBandsChanged;

    BandSet chosenBands() const;

    void showMessage (const juce::String& message);
    void show (RoomAcoustics acousticsToShow);

    /** The figures shown, if any. */
    const std::optional<RoomAcoustics>& shownAcoustics() const { return acoustics; }

    /** The pictures as they are shown, by the name that their files carry. */
    const NamedDrawings& drawings() const { return pictures.getDrawings(); }

    void resized() override;

private:
    juce::Label bandsLabel;
    juce::ComboBox bandsBox;
    RoomFiguresTable table;
    RenderedPlots pictures { RenderedPlots::Layout::columns, {} };
    std::optional<RoomAcoustics> acoustics;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RoomAcousticsView)
};
