#pragma once

#include "MeasurementAverage.h"
#include "MeasurementSave.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

/** One measurement of the list: made here, read back from its files, or averaged. */
struct MeasurementEntry
{
    std::shared_ptr<const MeasuredResult> measured;
    juce::String name;
    juce::Time time; // when it was made, read or averaged
    juce::Colour colour;
    bool shown = true;
    std::optional<RoomAcoustics> room; // its figures in the bands last analysed, once they are in
    bool named = false;                // by the user, or by the files it came from; not numbered here
};

/** Every measurement since the program started, as a table beside the plots: name, time,
    device, channels, takes and the main figures. The selected one is the one shown and saved;
    those ticked Show are drawn over one another. Each can be renamed (double-click its name,
    or the row's menu), recoloured (click its swatch), hidden and removed. Below the table,
    Load... reads saved sets back and Average makes a new entry of the selected ones (or, with
    fewer than two selected, of the shown ones). The work itself is the owner's: the list
    only asks for it through its callbacks. */
class MeasurementList final : public juce::Component,
                              private juce::TableListBoxModel
{
public:
    /** The table's columns; the first two hold the Show tick and the colour's swatch. */
    enum ColumnId
    {
        shownColumn = 1,
        colourColumn,
        nameColumn,
        timeColumn,
        deviceColumn,
        channelsColumn,
        takesColumn,
        peakToNoiseColumn,
        latencyColumn
    };

    MeasurementList();
    ~MeasurementList() override;

    /** Adds an entry, named "Measurement 1", "Average 1", ... unless a name is given, in the
        next colour, shown, with its room's figures if they are in already, and selects it. */
    void add (std::shared_ptr<const MeasuredResult> measured, const juce::String& name = {}, std::optional<RoomAcoustics> room = {});

    int size() const { return (int) entries.size(); }
    const MeasurementEntry& operator[] (int row) const { return entries[(size_t) row]; }

    /** What a column shows of the entry in row, as the table draws it. */
    juce::String cellText (int row, int columnId) const;

    /** The entry shown and saved; null when the list is empty. */
    const MeasurementEntry* selected() const;
    void select (int row);

    /** The entries that the plots draw over one another, in the list's order. */
    std::vector<const MeasurementEntry*> shownEntries() const;

    /** The selected entries when there are two or more, otherwise the shown ones. */
    std::vector<NamedMeasurement> entriesToAverage() const;

    void rename (int row, const juce::String& newName);
    void remove (int row);
    void setShown (int row, bool shouldBeShown);
    void setColour (int row, juce::Colour newColour);

    /** Keeps the room's figures with the entry of measured, if it is still listed. */
    void keepRoom (const std::shared_ptr<const MeasuredResult>& measured, const RoomAcoustics& room);

    std::function<void()> onSelectionChanged; // another entry is selected, or none is left
    std::function<void()> onShownChanged;     // what the overlaid plots draw changed: names, colours, shown
    std::function<void()> onLoadRequested;
    std::function<void (ResponseAveraging)> onAverageRequested;

    //==============================================================================
    void resized() override;

private:
    class NameCell;
    class ShownCell;

    int getNumRows() override { return size(); }
    void paintRowBackground (juce::Graphics& g, int row, int width, int height, bool isSelected) override;
    void paintCell (juce::Graphics& g, int row, int columnId, int width, int height, bool isSelected) override;
    juce::Component* refreshComponentForCell (int row, int columnId, bool isSelected, juce::Component* existing) override;
    void cellClicked (int row, int columnId, const juce::MouseEvent& event) override;
    void cellDoubleClicked (int row, int columnId, const juce::MouseEvent& event) override;
    void selectedRowsChanged (int lastRowSelected) override;
    void deleteKeyPressed (int lastRowSelected) override;

    juce::String cellText (const MeasurementEntry& entry, int columnId) const;
    juce::PopupMenu colourMenu (int row) const;
    void showRowMenu (int row);
    void showColourMenu (int row);
    void showMenu (juce::PopupMenu menu, int row);
    void applyMenuChoice (int row, int chosen);
    void startRenaming (int row);
    void removeSelected();
    void updateButtons();
    void changed();

    std::vector<MeasurementEntry> entries;
    int measurementsMade = 0, averagesMade = 0, coloursGiven = 0;
    std::shared_ptr<const MeasuredResult> selectionTold; // what onSelectionChanged last told of

    juce::TableListBox table { {}, this };
    juce::TextButton loadButton { "Load..." }, averageButton { "Average" }, removeButton { "Remove" };
    juce::ComboBox averagingBox;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MeasurementList)
};
