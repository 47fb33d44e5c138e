/*
 * Shows figures in a TableListBox and offers them as CSV text. show() derives headings, rows,
 * title and CSV from one set of acoustics, so they belong together; showMessage() empties the rows
 * and the CSV. In between, the table calls back into this model, which answers from the stored
 * rows, with cellAt() turning a row and a column ID into a figure. An empty csv is the sign that
 * there is nothing to copy.
 */
#include "RoomFiguresTable.h"

namespace
{
    constexpr int bandColumnId = 1; // the figures follow from 2 on, in the order of their headings
    constexpr int bandColumnWidthPx = 90;
    constexpr int figureColumnWidthPx = 80;
    constexpr int tableRowHeight = 22;
    constexpr int tableTitleHeight = 26;
    constexpr int legendHeight = 22;
    constexpr int copyButtonWidth = 110;
    constexpr int tableGap = 4;

    const juce::Colour doubtfulColour = juce::Colours::orange;

    // Column 2 gives index 0. The band column gives -1, which cellAt() rejects.
    int figureIndexOf (int columnId) { return columnId - bandColumnId - 1; }
} // namespace

RoomFiguresTable::RoomFiguresTable()
{
    table.setRowHeight (tableRowHeight);
    table.setColour (juce::ListBox::outlineColourId, juce::Colours::grey);
    table.setOutlineThickness (1);
    addAndMakeVisible (table);

    titleLabel.setMinimumHorizontalScale (1.0f);
    addAndMakeVisible (titleLabel);

    legendLabel.setText ("-: missing, *: doubtful. Point at a figure for the reason.", juce::dontSendNotification);
    legendLabel.setColour (juce::Label::textColourId, juce::Colours::grey);
    addAndMakeVisible (legendLabel);

    copyButton.setHasFocusOutline (true);
    copyButton.setTooltip ("Puts the figures on the clipboard as comma-separated values, for a spreadsheet.");
    copyButton.onClick = [this] { copyAsCsv(); };
    addAndMakeVisible (copyButton);

    table.setComponentID ("roomTable");
    titleLabel.setComponentID ("roomTableTitle");
    copyButton.setComponentID ("copyRoomCsvButton");
    // Headings for empty acoustics give the table its columns before the first show().
    setColumns (roomTableHeadings ({}));
    showMessage ({});
}

RoomFiguresTable::~RoomFiguresTable()
{
    // The table is declared before rows and csv, so it is destroyed after them. Detaching the
    // model here keeps it from asking for rows that are already gone.
    table.setModel (nullptr);
}

/** The columns of the figures that the analysis holds: G joins them where it was measured. */
void RoomFiguresTable::setColumns (const juce::StringArray& headings)
{
    auto& header = table.getHeader();
    const auto columnFlags = juce::TableHeaderComponent::visible | juce::TableHeaderComponent::resizable;

    // Only the number of columns is compared, with one added for the band column. When it is
    // unchanged the columns stay, and so do the widths that the user dragged.
    if (header.getNumColumns (false) == headings.size() + 1)
        return;

    header.removeAllColumns();
    header.addColumn ("Band", bandColumnId, bandColumnWidthPx, 40, -1, columnFlags);

    // IDs follow the count of columns so far: the first heading finds only the band column and
    // gets 1 + 1 = 2, as figureIndexOf() expects.
    for (const auto& heading : headings)
        header.addColumn (heading, header.getNumColumns (false) + 1, figureColumnWidthPx, 40, -1,
                          columnFlags | juce::TableHeaderComponent::notSortable);
}

void RoomFiguresTable::show (const RoomAcoustics& acoustics)
{
    setColumns (roomTableHeadings (acoustics));
    rows = roomTableRows (acoustics);
    csv = roomCsvText (acoustics);
    titleLabel.setText (roomTableTitle (acoustics), juce::dontSendNotification);
    copyButton.setEnabled (true);
    legendLabel.setVisible (true);
    // The rows must be in place by now, since updateContent() asks getNumRows() again. The repaint
    // redraws cells whose text changed while the number of rows stayed the same.
    table.updateContent();
    table.repaint();
}

void RoomFiguresTable::showMessage (const juce::String& message)
{
    rows.clear();
    csv.clear();
    titleLabel.setText (message, juce::dontSendNotification);
    copyButton.setEnabled (false);
    legendLabel.setVisible (false);
    table.updateContent();
    table.repaint();
}

void RoomFiguresTable::copyAsCsv()
{
    // Without figures the clipboard keeps what it holds, even when this is called other than by
    // the disabled button.
    if (csv.isNotEmpty())
        juce::SystemClipboard::copyTextToClipboard (csv);
}

void RoomFiguresTable::resized()
{
    auto area = getLocalBounds();
    auto titleRow = area.removeFromTop (tableTitleHeight);
    copyButton.setBounds (titleRow.removeFromRight (copyButtonWidth));
    titleLabel.setBounds (titleRow);
    area.removeFromTop (tableGap);
    legendLabel.setBounds (area.removeFromBottom (legendHeight));
    table.setBounds (area);
}

//==============================================================================
int RoomFiguresTable::getNumRows()
{
    return (int) rows.size();
}

void RoomFiguresTable::paintRowBackground (juce::Graphics& g, int row, int, int, bool selected)
{
    const auto background = table.findColour (juce::ListBox::backgroundColourId);

    // Rows count from 0, so the second, fourth and so on are shaded; the others paint nothing and
    // leave the list's background showing.
    if (selected)
        g.fillAll (findColour (juce::TextEditor::highlightColourId));
    else if (row % 2 == 1)
        g.fillAll (background.contrasting (0.05f));
}

/** The band to the left, the figures to the right so that their decimals line up. */
void RoomFiguresTable::paintCell (juce::Graphics& g, int row, int columnId, int width, int height, bool)
{
    // The table may ask for a row beyond the end of the data.
    if (! juce::isPositiveAndBelow (row, (int) rows.size()))
        return;

    const auto bounds = juce::Rectangle<int> (width, height).reduced (6, 0);
    const auto textColour = table.findColour (juce::ListBox::textColourId);
    const auto* cell = cellAt (row, columnId);

    // The row is known to be valid here, so null means the band column or a column without a
    // figure in this row. Both get the plain text colour and left alignment.
    if (cell == nullptr)
        g.setColour (textColour);
    else if (cell->kind == RoomTableCell::Kind::doubtful)
        g.setColour (doubtfulColour);
    else
        g.setColour (textColour.withMultipliedAlpha (cell->kind == RoomTableCell::Kind::missing ? 0.6f : 1.0f));

    g.drawText (cellText (row, columnId), bounds, cell != nullptr ? juce::Justification::centredRight : juce::Justification::centredLeft);
}

juce::String RoomFiguresTable::cellText (int row, int columnId) const
{
    // The band is not among the cells, so cellAt() would return null for it.
    if (columnId == bandColumnId && juce::isPositiveAndBelow (row, (int) rows.size()))
        return rows[(size_t) row].band;

    const auto* cell = cellAt (row, columnId);
    return cell != nullptr ? cell->text : juce::String();
}

juce::String RoomFiguresTable::getCellTooltip (int row, int columnId)
{
    const auto* cell = cellAt (row, columnId);
    return cell != nullptr ? cell->reason : juce::String();
}

void RoomFiguresTable::cellClicked (int, int, const juce::MouseEvent& event)
{
    offerMenu (event);
}

void RoomFiguresTable::backgroundClicked (const juce::MouseEvent& event)
{
    offerMenu (event);
}

const RoomTableCell* RoomFiguresTable::cellAt (int row, int columnId) const
{
    if (! juce::isPositiveAndBelow (row, (int) rows.size()))
        return nullptr;

    const auto& cells = rows[(size_t) row].cells;
    const auto index = figureIndexOf (columnId);
    // With five cells, column IDs 2 to 6 are valid. The pointer leads into rows and holds only
    // until the next show() or showMessage().
    return juce::isPositiveAndBelow (index, (int) cells.size()) ? &cells[(size_t) index] : nullptr;
}

void RoomFiguresTable::offerMenu (const juce::MouseEvent& event)
{
    // Ordinary clicks arrive here too, through cellClicked() and backgroundClicked(), and are
    // ignored.
    if (! event.mods.isPopupMenu() || csv.isEmpty())
        return;

    juce::PopupMenu menu;
    // The menu is answered later, when this component may be gone; the SafePointer is null by then
    // and the choice does nothing.
    menu.addItem ("Copy as CSV", [safe = juce::Component::SafePointer<RoomFiguresTable> (this)]
    {
        if (safe != nullptr)
            safe->copyAsCsv();
    });
    menu.showMenuAsync (juce::PopupMenu::Options().withMousePosition());
}
