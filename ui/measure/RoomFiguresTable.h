#pragma once

#include "analysis/RoomTable.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

/** The room-acoustic figures as a table: a row per band and one broadband, a column per figure.
    A doubtful figure is starred and a missing one is a dash, each with its reason as the
    cell's tooltip. Copy as CSV (the button, or the table's right-click menu) puts the figures
    on the clipboard as the command line's CSV file holds them. */
class RoomFiguresTable final : public juce::Component,
                               private juce::TableListBoxModel
{
public:
    RoomFiguresTable();
    ~RoomFiguresTable() override;

    void show (const RoomAcoustics& acoustics);

    /** No figures: the message instead, and nothing to copy. */
    void showMessage (const juce::String& message);

    void copyAsCsv();

    /** The text of a cell as shown: the band in column 1, the figures from 2 on. */
    juce::String cellText (int row, int columnId) const;

    void resized() override;

private:
    int getNumRows() override;
    void paintRowBackground (juce::Graphics& g, int row, int width, int height, bool selected) override;
    void paintCell (juce::Graphics& g, int row, int columnId, int width, int height, bool selected) override;
    juce::String getCellTooltip (int row, int columnId) override;
    void cellClicked (int row, int columnId, const juce::MouseEvent& event) override;
    void backgroundClicked (const juce::MouseEvent& event) override;

    void setColumns (const juce::StringArray& headings);
    const RoomTableCell* cellAt (int row, int columnId) const;
    void offerMenu (const juce::MouseEvent& event);

    juce::Label titleLabel, legendLabel;
    juce::TextButton copyButton { "Copy as CSV" };
    juce::TableListBox table { "Room acoustics", this };
    std::vector<RoomTableRow> rows;
    juce::String csv;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RoomFiguresTable)
};
