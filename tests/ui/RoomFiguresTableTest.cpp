// The room's figures as a table widget, shown by the room-acoustics view as the measurement
// window does, for a response whose figures are known in closed form.

#include "UiTestSupport.h"
#include "analysis/RoomTable.h"
#include "ui/measure/RoomAcousticsView.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

namespace
{
constexpr double roomSampleRate = 48000.0;
constexpr double roomT60 = 0.5;
constexpr double decayPerT60 = 6.0 * 2.302585092994046; // e-folds of energy over the reverberation time

/** Samples of random sign under an exponential energy decay, -60 dB at roomT60, after 10 ms of
    silence, with stationary noise noiseDb below the first sample when finite. Every sample's
    energy is the envelope's, so the broadband decay is that exponential exactly, and with it
    the figures: EDT = T20 = T30 = T60, C80 = 10 log10 (exp (k 0.08 / T60) - 1),
    D50 = 1 - exp (-k 0.05 / T60) and Ts = T60 / k, k the e-folds of energy over T60. */
std::vector<float> decayingResponse (double noiseDb)
{
    const auto delay = (int) (0.01 * roomSampleRate);
    const auto length = delay + (int) (2.0 * roomT60 * roomSampleRate);
    const auto noise = std::isfinite (noiseDb) ? std::pow (10.0, noiseDb / 20.0) : 0.0;
    std::mt19937 random (5);
    std::normal_distribution<double> gauss;
    std::vector<float> response ((size_t) length, 0.0f);

    for (int i = 0; i < length; ++i)
    {
        const auto sign = (random() & 1u) != 0 ? 1.0 : -1.0;
        const auto decay = i >= delay ? sign * 0.5 * std::exp (-0.5 * decayPerT60 * (i - delay) / roomSampleRate / roomT60) : 0.0;
        response[(size_t) i] = (float) (decay + 0.5 * noise * gauss (random));
    }

    return response;
}

RoomAcoustics analysedRoom (double noiseDb)
{
    auto analysed = analyseRoom (decayingResponse (noiseDb), roomSampleRate, BandSet::octave);

    if (! analysed.acoustics.has_value())
        throw std::runtime_error (analysed.error.toStdString());

    return std::move (*analysed.acoustics);
}

/** A figure as the table shows it: the analysis' value and its reasons, at the table's decimals. */
struct ShownFigure
{
    std::optional<double> value;
    juce::String missingReason, warning;
    int decimals;
};

/** The figures of a band in the order of the table's columns, EDT to Ts, in their units. */
std::vector<ShownFigure> figuresOf (const BandAcoustics& band)
{
    const auto scaled = [] (const RoomFigure& figure, double scale, int decimals)
    {
        return ShownFigure { figure.value ? std::optional<double> (*figure.value * scale) : std::nullopt, figure.missingReason, {}, decimals };
    };
    const auto time = [] (const ReverberationTime& t) { return ShownFigure { t.seconds, t.missingReason, t.warning, 2 }; };

    return { time (band.edt), time (band.t20), time (band.t30), scaled (band.c50Db, 1.0, 1),
             scaled (band.c80Db, 1.0, 1), scaled (band.d50, 100.0, 1), scaled (band.centreTimeSeconds, 1000.0, 0) };
}

/** The room-acoustics view at the measurement window's size, showing acoustics. */
struct ShownRoom
{
    explicit ShownRoom (const RoomAcoustics& acousticsToShow)
        : acoustics (acousticsToShow)
    {
        view.setSize (840, 780);
        view.show (acoustics);
    }

    template <typename Widget>
    Widget& find (const juce::String& id)
    {
        auto* widget = dynamic_cast<Widget*> (ComponentUnderTest::findDescendant (view, id));

        if (widget == nullptr)
            throw std::runtime_error ("no widget of that kind with ID " + id.toStdString());

        return *widget;
    }

    juce::TableListBox& listBox() { return find<juce::TableListBox> ("roomTable"); }
    RoomFiguresTable& table() { return find<RoomFiguresTable> ("roomFiguresTable"); }

    const RoomAcoustics acoustics;
    RoomAcousticsView view;
};

std::vector<const BandAcoustics*> rowsOf (const RoomAcoustics& acoustics)
{
    std::vector<const BandAcoustics*> rows;

    for (const auto& band : acoustics.bands)
        rows.push_back (&band);

    rows.push_back (&acoustics.broadband);
    return rows;
}

/** Every cell against the analysis: the figure at the table's decimals, starred when doubtful,
    a dash when missing; the tooltip gives the reason of either. */
void expectCellsShowTheAnalysis (ShownRoom& shown)
{
    auto& listBox = shown.listBox();
    const auto rows = rowsOf (shown.acoustics);
    ASSERT_EQ (listBox.getTableListBoxModel()->getNumRows(), (int) rows.size());

    for (int row = 0; row < (int) rows.size(); ++row)
    {
        const auto figures = figuresOf (*rows[(size_t) row]);
        EXPECT_EQ (shown.table().cellText (row, 1), row + 1 < (int) rows.size() ? bandLabel (*rows[(size_t) row]) : "Broadband");

        for (int column = 0; column < (int) figures.size(); ++column)
        {
            const auto& figure = figures[(size_t) column];
            const auto columnId = column + 2;
            const auto text = shown.table().cellText (row, columnId);
            const auto tooltip = listBox.getTableListBoxModel()->getCellTooltip (row, columnId);
            const auto where = shown.table().cellText (row, 1) + ", column " + juce::String (columnId);

            if (! figure.value.has_value())
            {
                EXPECT_EQ (text, "-") << where;
                EXPECT_EQ (tooltip, figure.missingReason.isNotEmpty() ? figure.missingReason : "not measured") << where;
                continue;
            }

            EXPECT_NEAR (text.trimCharactersAtEnd ("*").getDoubleValue(), *figure.value, 0.5001 * std::pow (10.0, -figure.decimals)) << where;
            EXPECT_EQ (text.endsWithChar ('*'), figure.warning.isNotEmpty()) << where;
            EXPECT_EQ (tooltip, figure.warning) << where;
        }
    }
}

TEST (RoomFiguresTable, ShowsEveryBandWithTheFiguresOfTheAnalysis)
{
    ShownRoom shown (analysedRoom (-std::numeric_limits<double>::infinity()));
    auto& header = shown.listBox().getHeader();
    const juce::StringArray headings { "Band", "EDT (s)", "T20 (s)", "T30 (s)", "C50 (dB)", "C80 (dB)", "D50 (%)", "Ts (ms)" };

    for (int i = 0; i < headings.size(); ++i)
        EXPECT_EQ (header.getColumnName (header.getColumnIdOfIndex (i, true)), headings[i]);

    EXPECT_EQ (shown.find<juce::Label> ("roomTableTitle").getText(), "Room acoustics in octave bands (the response starts at 10.0 ms)");
    EXPECT_EQ (shown.table().cellText (0, 1), "63 Hz");
    EXPECT_EQ (shown.table().cellText (7, 1), "8 kHz");
    expectCellsShowTheAnalysis (shown);

    // The broadband row holds the figures of the exponential decay.
    const auto broadband = [&] (int columnId) { return shown.table().cellText (8, columnId).getDoubleValue(); };
    const auto k = decayPerT60 / roomT60;

    for (const auto columnId : { 2, 3, 4 })
        EXPECT_NEAR (broadband (columnId), roomT60, 0.01) << columnId;

    EXPECT_NEAR (broadband (6), 10.0 * std::log10 (std::exp (k * 0.08) - 1.0), 0.1);
    EXPECT_NEAR (broadband (7), 100.0 * (1.0 - std::exp (-k * 0.05)), 0.1);
    EXPECT_NEAR (broadband (8), 1000.0 / k, 1.0);
}

TEST (RoomFiguresTable, AWithheldFigureIsADashWithItsReasonAsTheTooltip)
{
    // Noise 40 dB down leaves too little range for T30, which needs 45 dB.
    ShownRoom shown (analysedRoom (-40.0));
    const auto& t30 = shown.acoustics.broadband.t30;
    ASSERT_FALSE (t30.seconds.has_value());

    EXPECT_EQ (shown.table().cellText (8, 4), "-");
    EXPECT_EQ (shown.listBox().getTableListBoxModel()->getCellTooltip (8, 4), t30.missingReason);
    EXPECT_TRUE (t30.missingReason.contains ("T30 needs 45 dB")) << t30.missingReason;
    expectCellsShowTheAnalysis (shown);
}

TEST (RoomFiguresTable, CopyAsCsvPutsTheSameFiguresOnTheClipboard)
{
    ShownRoom shown (analysedRoom (-40.0));
    auto& copy = shown.find<juce::Button> ("copyRoomCsvButton");
    juce::SystemClipboard::copyTextToClipboard ({});
    copy.triggerClick();
    ASSERT_TRUE (pumpUntil ([] { return juce::SystemClipboard::getTextFromClipboard().isNotEmpty(); }, 5000));

    const auto lines = juce::StringArray::fromLines (juce::SystemClipboard::getTextFromClipboard().trimEnd());
    ASSERT_EQ (lines.size(), 1 + shown.listBox().getTableListBoxModel()->getNumRows());
    EXPECT_TRUE (lines[0].startsWith ("band,centre_hz,edt_s,t20_s,t30_s,c50_db,c80_db,d50_percent,ts_ms")) << lines[0];

    for (int row = 0; row + 1 < lines.size(); ++row)
    {
        const auto cells = juce::StringArray::fromTokens (lines[row + 1], ",", "");

        for (int columnId = 2; columnId <= 8; ++columnId)
        {
            const auto shownText = shown.table().cellText (row, columnId).trimCharactersAtEnd ("*");
            const auto csvCell = cells[columnId];
            const auto decimals = shownText.fromFirstOccurrenceOf (".", false, false).length();

            if (shownText == "-")
                EXPECT_TRUE (csvCell.isEmpty()) << lines[row + 1];
            else
                EXPECT_NEAR (csvCell.getDoubleValue(), shownText.getDoubleValue(), 0.5001 * std::pow (10.0, -decimals)) << lines[row + 1];
        }
    }

    // With no figures shown there is nothing to copy.
    shown.view.showMessage ("Analysing the room...");
    EXPECT_FALSE (copy.isEnabled());
}
} // namespace
