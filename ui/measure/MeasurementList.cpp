#include "MeasurementList.h"

#include "analysis/Report.h"
#include "plots/PlotStyle.h"

#include <iterator>

namespace
{
    constexpr int listRowHeight = 22;
    constexpr int listButtonRowHeight = 28;
    constexpr int listButtonWidth = 80;
    constexpr int listGap = 6;
    constexpr int averagingBoxWidth = 130;
    constexpr int swatchInset = 4;

    // Menu item IDs: the colours after the fixed items, one per colour of the plots.
    constexpr int renameItem = 1, showItem = 2, removeItem = 3, firstColourItem = 100;

    juce::String channelsText (const MeasuredResult& measured)
    {
        const auto& settings = measured.settings;
        auto text = juce::String (settings.outputChannels.front() + 1) + juce::String::fromUTF8 (" \xe2\x86\x92 ")
                  + juce::String (settings.inputChannels.front() + 1);

        if (settings.loopbackChannel.has_value())
            text += ", loopback " + juce::String (*settings.loopbackChannel + 1);

        return text;
    }

    // The plots' curve colours, named in their order for the colour menus.
    const char* const colourNames[] { "Light blue", "Orange", "Green", "Pink", "Yellow", "Purple", "Teal", "Light grey" };
    static_assert (std::size (colourNames) == std::size (PlotStyle::curves));
} // namespace

//==============================================================================
/** The name, edited in place on a double-click; a click selects the row as a click elsewhere
    in it does, and the right button opens the row's menu. */
class MeasurementList::NameCell final : public juce::Label
{
public:
    explicit NameCell (MeasurementList& listToUse) : list (listToUse)
    {
        setComponentID ("measurementName");
        setEditable (false, true, false);
        onTextChange = [this] { list.rename (row, getText()); };
    }

    void setRow (int newRow, const juce::String& name)
    {
        row = newRow;
        setText (name, juce::dontSendNotification);
    }

    void mouseDown (const juce::MouseEvent& event) override
    {
        list.table.selectRowsBasedOnModifierKeys (row, event.mods, false);

        if (event.mods.isPopupMenu())
            list.showRowMenu (row);
    }

private:
    MeasurementList& list;
    int row = -1;
};

/** The tick that shows or hides the entry in the plots. */
class MeasurementList::ShownCell final : public juce::ToggleButton
{
public:
    explicit ShownCell (MeasurementList& listToUse) : list (listToUse)
    {
        setComponentID ("measurementShown");
        setTitle ("Show");
        onClick = [this] { list.setShown (row, getToggleState()); };
    }

    void setRow (int newRow, bool shown)
    {
        row = newRow;
        setToggleState (shown, juce::dontSendNotification);
    }

private:
    MeasurementList& list;
    int row = -1;
};

//==============================================================================
MeasurementList::MeasurementList()
{
    table.setComponentID ("measurementTable");
    table.setTitle ("Measurements");
    table.setRowHeight (listRowHeight);
    table.setMultipleSelectionEnabled (true);
    table.setOutlineThickness (1);

    auto& header = table.getHeader();
    const auto fixed = juce::TableHeaderComponent::notSortable;
    header.addColumn ("Show", shownColumn, 44, 44, 44, fixed);
    header.addColumn ({}, colourColumn, 24, 24, 24, fixed);
    header.addColumn ("Name", nameColumn, 140, 60, -1, fixed);
    header.addColumn ("Time", timeColumn, 70, 40, -1, fixed);
    header.addColumn ("Device", deviceColumn, 130, 40, -1, fixed);
    header.addColumn ("Channels", channelsColumn, 80, 40, -1, fixed);
    header.addColumn ("Takes", takesColumn, 50, 30, -1, fixed);
    header.addColumn ("Peak-to-noise", peakToNoiseColumn, 100, 40, -1, fixed);
    header.addColumn ("Latency", latencyColumn, 80, 40, -1, fixed);
    addAndMakeVisible (table);

    averagingBox.addItem ("Power average", (int) ResponseAveraging::power + 1);
    averagingBox.addItem ("Vector average", (int) ResponseAveraging::vector + 1);
    averagingBox.setSelectedId ((int) ResponseAveraging::power + 1, juce::dontSendNotification);
    averagingBox.setTooltip ("Power: the RMS of the magnitudes, for positions whose timing differs. "
                             "Vector: the mean of the responses with their peaks aligned.");

    loadButton.onClick = [this] { if (onLoadRequested != nullptr) onLoadRequested(); };
    averageButton.onClick = [this]
    {
        if (onAverageRequested != nullptr)
            onAverageRequested ((ResponseAveraging) (averagingBox.getSelectedId() - 1));
    };
    removeButton.onClick = [this] { removeSelected(); };

    const std::pair<juce::Component*, const char*> widgets[] {
        { &loadButton, "loadMeasurementButton" },
        { &averagingBox, "averagingBox" },
        { &averageButton, "averageMeasurementsButton" },
        { &removeButton, "removeMeasurementButton" },
    };

    for (const auto& [widget, id] : widgets)
    {
        widget->setComponentID (id);
        addAndMakeVisible (*widget);
    }

    updateButtons();
}

MeasurementList::~MeasurementList()
{
    // The table asks its model about its rows until it goes.
    table.setModel (nullptr);
}

void MeasurementList::add (std::shared_ptr<const MeasuredResult> measured, const juce::String& name, std::optional<RoomAcoustics> room)
{
    const auto isAverage = measured->average.has_value();
    const auto defaultName = isAverage ? "Average " + juce::String (++averagesMade) : "Measurement " + juce::String (++measurementsMade);

    entries.push_back ({ std::move (measured), name.isNotEmpty() ? name : defaultName, juce::Time::getCurrentTime(),
                         PlotStyle::curveColour ((size_t) coloursGiven++), true, std::move (room), name.isNotEmpty() });
    table.updateContent();
    select (size() - 1);
    changed();
}

const MeasurementEntry* MeasurementList::selected() const
{
    const auto row = table.getLastRowSelected();
    return juce::isPositiveAndBelow (row, size()) ? &entries[(size_t) row] : nullptr;
}

void MeasurementList::select (int row)
{
    table.selectRow (row);
    table.scrollToEnsureRowIsOnscreen (row);
}

std::vector<const MeasurementEntry*> MeasurementList::shownEntries() const
{
    std::vector<const MeasurementEntry*> shown;

    for (const auto& entry : entries)
        if (entry.shown)
            shown.push_back (&entry);

    return shown;
}

std::vector<NamedMeasurement> MeasurementList::entriesToAverage() const
{
    std::vector<NamedMeasurement> chosen;
    const auto rows = table.getSelectedRows();

    for (int i = 0; i < rows.size(); ++i)
        if (juce::isPositiveAndBelow (rows[i], size()))
            chosen.push_back ({ entries[(size_t) rows[i]].name, entries[(size_t) rows[i]].measured });

    if (chosen.size() >= 2)
        return chosen;

    chosen.clear();

    for (const auto* entry : shownEntries())
        chosen.push_back ({ entry->name, entry->measured });

    return chosen;
}

void MeasurementList::rename (int row, const juce::String& newName)
{
    if (! juce::isPositiveAndBelow (row, size()))
        return;

    // A name is what the legend and the files go by: an empty one keeps the old.
    if (auto& entry = entries[(size_t) row]; newName.trim().isNotEmpty() && newName.trim() != entry.name)
    {
        entry.name = newName.trim();
        entry.named = true;
    }

    table.updateContent();
    table.repaint();
    changed();
}

void MeasurementList::remove (int row)
{
    if (! juce::isPositiveAndBelow (row, size()))
        return;

    entries.erase (entries.begin() + row);
    table.updateContent();

    if (size() > 0 && table.getNumSelectedRows() == 0)
        table.selectRow (juce::jmin (row, size() - 1));

    selectedRowsChanged (table.getLastRowSelected());
    table.repaint();
    changed();
}

void MeasurementList::setShown (int row, bool shouldBeShown)
{
    if (! juce::isPositiveAndBelow (row, size()))
        return;

    entries[(size_t) row].shown = shouldBeShown;
    table.updateContent();
    changed();
}

void MeasurementList::setColour (int row, juce::Colour newColour)
{
    if (! juce::isPositiveAndBelow (row, size()))
        return;

    entries[(size_t) row].colour = newColour;
    table.repaintRow (row);
    changed();
}

void MeasurementList::keepRoom (const std::shared_ptr<const MeasuredResult>& measured, const RoomAcoustics& room)
{
    for (auto& entry : entries)
        if (entry.measured == measured)
            entry.room = room;
}

void MeasurementList::changed()
{
    updateButtons();

    if (onShownChanged != nullptr)
        onShownChanged();
}

void MeasurementList::updateButtons()
{
    averageButton.setEnabled (entriesToAverage().size() >= 2);
    removeButton.setEnabled (table.getNumSelectedRows() > 0);
}

void MeasurementList::removeSelected()
{
    const auto rows = table.getSelectedRows();

    // From the last, so that the rows still to go keep their numbers.
    for (int i = rows.size(); --i >= 0;)
        remove (rows[i]);
}

//==============================================================================
void MeasurementList::resized()
{
    auto area = getLocalBounds();
    auto buttons = area.removeFromBottom (listButtonRowHeight);
    area.removeFromBottom (listGap);
    table.setBounds (area);

    loadButton.setBounds (buttons.removeFromLeft (listButtonWidth));
    buttons.removeFromLeft (listGap);
    averagingBox.setBounds (buttons.removeFromLeft (averagingBoxWidth));
    buttons.removeFromLeft (listGap);
    averageButton.setBounds (buttons.removeFromLeft (listButtonWidth));
    removeButton.setBounds (buttons.removeFromRight (listButtonWidth));
}

void MeasurementList::paintRowBackground (juce::Graphics& g, int, int, int, bool isSelected)
{
    if (isSelected)
        g.fillAll (findColour (juce::TextEditor::highlightColourId));
}

void MeasurementList::paintCell (juce::Graphics& g, int row, int columnId, int width, int height, bool)
{
    if (! juce::isPositiveAndBelow (row, size()))
        return;

    const auto& entry = entries[(size_t) row];

    if (columnId == colourColumn)
    {
        g.setColour (entry.colour.withMultipliedAlpha (entry.shown ? 1.0f : 0.3f));
        g.fillRect (juce::Rectangle<int> (width, height).reduced (swatchInset));
        return;
    }

    g.setColour (findColour (juce::ListBox::textColourId));
    g.setFont (juce::FontOptions ((float) height * 0.6f));
    g.drawText (cellText (entry, columnId), juce::Rectangle<int> (width, height).reduced (4, 0), juce::Justification::centredLeft, true);
}

juce::String MeasurementList::cellText (int row, int columnId) const
{
    if (! juce::isPositiveAndBelow (row, size()))
        return {};

    return columnId == nameColumn ? entries[(size_t) row].name : cellText (entries[(size_t) row], columnId);
}

juce::String MeasurementList::cellText (const MeasurementEntry& entry, int columnId) const
{
    const auto& measured = *entry.measured;
    const auto& figures = measured.result.channels.front().analysis.figures;

    // An average has no device, channels, takes, noise or latency of its own.
    if (measured.average.has_value())
    {
        const auto& origin = *measured.average;

        if (columnId == timeColumn)
            return entry.time.toString (false, true, true, true);

        return columnId == deviceColumn ? toString (origin.averaging) + " average of " + juce::String (origin.names.size())
                                        : juce::String();
    }

    switch (columnId)
    {
        case timeColumn:        return entry.time.toString (false, true, true, true);
        case deviceColumn:      return measured.deviceName;
        case channelsColumn:    return channelsText (measured);
        case takesColumn:       return juce::String (measured.result.takes);
        case peakToNoiseColumn: return fixedText (figures.peakToNoiseDb, 1) + " dB";
        case latencyColumn:     return fixedText (figures.latencyMs, 2) + " ms";
        default:                return {};
    }
}

juce::Component* MeasurementList::refreshComponentForCell (int row, int columnId, bool, juce::Component* existing)
{
    if (columnId == nameColumn)
    {
        auto* cell = dynamic_cast<NameCell*> (existing);

        if (cell == nullptr)
        {
            delete existing;
            cell = new NameCell (*this);
        }

        cell->setRow (row, juce::isPositiveAndBelow (row, size()) ? entries[(size_t) row].name : juce::String());
        return cell;
    }

    if (columnId == shownColumn)
    {
        auto* cell = dynamic_cast<ShownCell*> (existing);

        if (cell == nullptr)
        {
            delete existing;
            cell = new ShownCell (*this);
        }

        cell->setRow (row, juce::isPositiveAndBelow (row, size()) && entries[(size_t) row].shown);
        return cell;
    }

    delete existing;
    return nullptr;
}

void MeasurementList::cellClicked (int row, int columnId, const juce::MouseEvent& event)
{
    if (event.mods.isPopupMenu())
        return showRowMenu (row);

    if (columnId == colourColumn)
        showColourMenu (row);
}

void MeasurementList::cellDoubleClicked (int row, int, const juce::MouseEvent&)
{
    startRenaming (row);
}

void MeasurementList::selectedRowsChanged (int)
{
    updateButtons();
    const auto* entry = selected();
    const auto now = entry != nullptr ? entry->measured : nullptr;

    if (now == selectionTold)
        return;

    selectionTold = now;

    if (onSelectionChanged != nullptr)
        onSelectionChanged();
}

void MeasurementList::deleteKeyPressed (int)
{
    removeSelected();
}

void MeasurementList::startRenaming (int row)
{
    if (auto* cell = dynamic_cast<NameCell*> (table.getCellComponent (nameColumn, row)))
        cell->showEditor();
}

juce::PopupMenu MeasurementList::colourMenu (int row) const
{
    juce::PopupMenu colours;

    for (size_t i = 0; i < std::size (PlotStyle::curves); ++i)
        colours.addColouredItem (firstColourItem + (int) i, colourNames[i], PlotStyle::curves[i], true,
                                 entries[(size_t) row].colour == PlotStyle::curves[i]);

    return colours;
}

void MeasurementList::showRowMenu (int row)
{
    if (! juce::isPositiveAndBelow (row, size()))
        return;

    juce::PopupMenu menu;
    menu.addItem (renameItem, "Rename");
    menu.addItem (showItem, "Show in the plots", true, entries[(size_t) row].shown);
    menu.addSubMenu ("Colour", colourMenu (row));
    menu.addSeparator();
    menu.addItem (removeItem, "Remove");
    showMenu (menu, row);
}

void MeasurementList::showColourMenu (int row)
{
    if (juce::isPositiveAndBelow (row, size()))
        showMenu (colourMenu (row), row);
}

void MeasurementList::showMenu (juce::PopupMenu menu, int row)
{
    menu.showMenuAsync (juce::PopupMenu::Options().withMousePosition(),
                        [list = juce::Component::SafePointer<MeasurementList> (this), row] (int chosen)
                        {
                            if (list != nullptr)
                                list->applyMenuChoice (row, chosen);
                        });
}

/** The row may have gone while the menu was open: then the choice is let go. */
void MeasurementList::applyMenuChoice (int row, int chosen)
{
    if (! juce::isPositiveAndBelow (row, size()))
        return;

    if (chosen == renameItem)
        startRenaming (row);
    else if (chosen == showItem)
        setShown (row, ! entries[(size_t) row].shown);
    else if (chosen == removeItem)
        remove (row);
    else if (chosen >= firstColourItem)
        setColour (row, PlotStyle::curveColour ((size_t) (chosen - firstColourItem)));
}
