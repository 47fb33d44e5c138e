/*
 * Turns the results of a room analysis into rows of display cells, a plain-text table and CSV
 * text. One list of columns, chosen by whether strength was measured, drives all three, so
 * headings, cells and CSV fields keep the same order. Each column's function picks its figure out
 * of a band and scales it to the column's unit. The text table is built from the same rows as the
 * display cells, and gathers the reasons for missing and doubtful figures into lists below it. The
 * CSV text reads the columns directly, at its own precision, and carries neither reasons nor
 * warnings.
 */
#include "analysis/RoomTable.h"

#include "analysis/Report.h"

#include <cmath>

namespace
{
// Must exceed the longest label, "Broadband" with 9 characters, as padding never shortens a text.
constexpr int bandColumnWidth = 10;
// Includes the place of the star: "C50 (dB)" and its trailing blank take 9 of the 10, which leaves
// one space between columns.
constexpr int figureColumnWidth = 10;

/** A figure of one band as the table and the CSV file show it. */
struct Cell
{
    std::optional<double> value; // in the column's unit
    juce::String missingReason;
    juce::String warning;
};

struct Column
{
    juce::String name;     // in the lists of reasons: "T30"
    juce::String heading;  // in the table: "T30 (s)"
    juce::String csvName;  // "t30_s"
    int tableDecimals;
    int csvDecimals;
    // Must work for the broadband figures as well as for a band, since both kinds of row go
    // through it.
    std::function<Cell (const BandAcoustics&)> cell;
};

Cell cellOf (const ReverberationTime& time)
{
    return { time.seconds, time.missingReason, time.warning };
}

// The scale converts to the column's unit: a D50 of 0.456 times 100 becomes 45.6 %. A missing
// value stays missing and keeps its reason.
Cell cellOf (const RoomFigure& figure, double scale)
{
    return { figure.value ? std::optional<double> (*figure.value * scale) : std::nullopt, figure.missingReason, {} };
}

/** G stands only where a free-field reference was given: without one it is no figure at all. */
const std::vector<Column>& figureColumns (const RoomAcoustics& acoustics)
{
    static const std::vector<Column> columns {
        { "EDT", "EDT (s)", "edt_s", 2, 3, [] (const BandAcoustics& b) { return cellOf (b.edt); } },
        { "T20", "T20 (s)", "t20_s", 2, 3, [] (const BandAcoustics& b) { return cellOf (b.t20); } },
        { "T30", "T30 (s)", "t30_s", 2, 3, [] (const BandAcoustics& b) { return cellOf (b.t30); } },
        { "C50", "C50 (dB)", "c50_db", 1, 2, [] (const BandAcoustics& b) { return cellOf (b.c50Db, 1.0); } },
        { "C80", "C80 (dB)", "c80_db", 1, 2, [] (const BandAcoustics& b) { return cellOf (b.c80Db, 1.0); } },
        { "D50", "D50 (%)", "d50_percent", 1, 2, [] (const BandAcoustics& b) { return cellOf (b.d50, 100.0); } },
        { "Ts", "Ts (ms)", "ts_ms", 0, 1, [] (const BandAcoustics& b) { return cellOf (b.centreTimeSeconds, 1000.0); } },
    };
    // A copy of the common columns with G appended, so the earlier columns keep their positions in
    // both lists. Both lists are static, so the reference returned stays valid after the call.
    static const std::vector<Column> withStrength = []
    {
        auto all = columns;
        all.push_back ({ "G", "G (dB)", "g_db", 1, 2, [] (const BandAcoustics& b) { return cellOf (b.strengthDb, 1.0); } });
        return all;
    }();
    return acoustics.measuresStrength ? withStrength : columns;
}

// A NaN or infinite value counts as missing, even though the optional is set.
bool isPresent (const Cell& cell)
{
    return cell.value.has_value() && std::isfinite (*cell.value);
}

/** Every band, then the broadband figures, each with its label. */
std::vector<std::pair<juce::String, const BandAcoustics*>> rowsOf (const RoomAcoustics& acoustics)
{
    // The pointers lead into the caller's acoustics, which must outlive the rows and keep its
    // bands unchanged meanwhile.
    std::vector<std::pair<juce::String, const BandAcoustics*>> rows;

    for (const auto& band : acoustics.bands)
        rows.push_back ({ bandLabel (band), &band });

    rows.push_back ({ "Broadband", &acoustics.broadband });
    return rows;
}

/** The bands that share one reason for one figure, so that a reason that holds across many
    bands is listed once. */
struct Explanation
{
    juce::String figure;
    juce::String reason;
    juce::StringArray bands;
};

// Bands are merged only where figure and reason match exactly, so a reason whose wording differs
// from band to band gets a line for each. Entries stay in the order in which they were first met.
void addExplanation (std::vector<Explanation>& explanations, const juce::String& figure, const juce::String& reason, const juce::String& band)
{
    for (auto& explanation : explanations)
        if (explanation.figure == figure && explanation.reason == reason)
        {
            explanation.bands.add (band);
            return;
        }

    explanations.push_back ({ figure, reason, { band } });
}

void appendExplanations (juce::StringArray& lines, const juce::String& heading, const std::vector<Explanation>& explanations)
{
    if (explanations.empty())
        return;

    lines.add (heading);

    // T30 missing at two bands for one reason gives "  T30 at 63 Hz, 125 Hz: " and the reason.
    for (const auto& explanation : explanations)
        lines.add ("  " + explanation.figure + " at " + explanation.bands.joinIntoString (", ") + ": " + explanation.reason);
}

RoomTableCell tableCellOf (const Cell& cell, int decimals)
{
    // Comes first because the branches below dereference the value. A missing figure's warning is
    // dropped.
    if (! isPresent (cell))
        return { RoomTableCell::Kind::missing, "-", cell.missingReason.isNotEmpty() ? cell.missingReason : "not measured" };

    if (cell.warning.isNotEmpty())
        return { RoomTableCell::Kind::doubtful, fixedText (*cell.value, decimals) + "*", cell.warning };

    return { RoomTableCell::Kind::sound, fixedText (*cell.value, decimals), {} };
}

/** The cell in its column of the text table: a sound or missing figure leaves the star's
    place blank, so that the numbers stay aligned. */
juce::String paddedCell (const RoomTableCell& cell)
{
    const auto text = cell.kind == RoomTableCell::Kind::doubtful ? cell.text : cell.text + " ";
    return text.paddedLeft (' ', figureColumnWidth);
}
} // namespace

juce::String bandLabel (const BandAcoustics& acoustics)
{
    // "63" becomes "63 Hz" and "1.25k" becomes "1.25 kHz". The broadband name would wrongly gain a
    // unit here, so rowsOf labels that row itself.
    const auto& name = acoustics.band.name;
    return name.endsWithChar ('k') ? name.dropLastCharacters (1) + " kHz" : name + " Hz";
}

juce::String roomTableTitle (const RoomAcoustics& acoustics)
{
    return "Room acoustics in " + juce::String (acoustics.bandSet == BandSet::octave ? "octave" : "one-third octave")
         + " bands (the response starts at " + fixedText (acoustics.startSeconds * 1000.0, 1) + " ms)";
}

juce::StringArray roomTableHeadings (const RoomAcoustics& acoustics)
{
    juce::StringArray headings;

    for (const auto& column : figureColumns (acoustics))
        headings.add (column.heading);

    return headings;
}

std::vector<RoomTableRow> roomTableRows (const RoomAcoustics& acoustics)
{
    std::vector<RoomTableRow> rows;

    for (const auto& [label, band] : rowsOf (acoustics))
    {
        RoomTableRow row { label, {} };

        for (const auto& column : figureColumns (acoustics))
            row.cells.push_back (tableCellOf (column.cell (*band), column.tableDecimals));

        rows.push_back (std::move (row));
    }

    return rows;
}

juce::StringArray roomTableLines (const RoomAcoustics& acoustics)
{
    juce::StringArray lines;
    lines.add (roomTableTitle (acoustics) + ":");

    auto heading = juce::String ("Band").paddedRight (' ', bandColumnWidth);
    // The added blank stands over the star's place, so a heading ends above the last digit of its
    // figures.
    for (const auto& column : roomTableHeadings (acoustics))
        heading << (column + " ").paddedLeft (' ', figureColumnWidth);

    lines.add (heading.trimEnd());

    std::vector<Explanation> missing, doubtful;
    // The same acoustics gives the same list here as in roomTableRows, so index i means the same
    // column in both.
    const auto& columns = figureColumns (acoustics);

    for (const auto& row : roomTableRows (acoustics))
    {
        auto line = row.band.paddedRight (' ', bandColumnWidth);

        for (size_t i = 0; i < columns.size(); ++i)
        {
            const auto& cell = row.cells[i];
            line << paddedCell (cell);

            if (cell.kind == RoomTableCell::Kind::missing)
                addExplanation (missing, columns[i].name, cell.reason, row.band);
            else if (cell.kind == RoomTableCell::Kind::doubtful)
                addExplanation (doubtful, columns[i].name, cell.reason, row.band);
        }

        // Removes the blank that an unstarred last cell leaves at the end.
        lines.add (line.trimEnd());
    }

    appendExplanations (lines, "Missing (-):", missing);
    appendExplanations (lines, "Doubtful (*):", doubtful);
    return lines;
}

juce::String roomCsvText (const RoomAcoustics& acoustics)
{
    juce::StringArray header { "band", "centre_hz" };
    for (const auto& column : figureColumns (acoustics))
        header.add (column.csvName);

    header.addArray ({ "peak_to_noise_db", "truncation_s" });

    juce::String text = header.joinIntoString (",") + "\n";

    for (const auto& [label, band] : rowsOf (acoustics))
    {
        // Compares addresses, which works because rowsOf points at this very object and not at a
        // copy.
        const auto isBroadband = band == &acoustics.broadband;
        // Uses the bare band name, "1k" and not "1 kHz", and leaves the broadband centre empty,
        // since its stored 0 is no real frequency. Cells are joined without quoting, so a name
        // must not contain a comma.
        juce::StringArray cells { isBroadband ? juce::String ("broadband") : band->band.name,
                                  isBroadband ? juce::String() : csvNumber (band->band.centreHz, 1) };

        for (const auto& column : figureColumns (acoustics))
            cells.add (csvNumber (column.cell (*band).value, column.csvDecimals));

        // These two must stay last and in this order, to match the names added at the end of the
        // header.
        cells.add (csvNumber (band->peakToNoiseDb, 1));
        cells.add (csvNumber (band->truncationSeconds, 3));
        text << cells.joinIntoString (",") << "\n";
    }

    return text;
}
