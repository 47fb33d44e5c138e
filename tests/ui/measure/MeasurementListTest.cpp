/*
 * Drives the measure window through MeasureSetup, which measures over a loopback, and checks what
 * the list of measurements does with the results. Measurements enter the list by measuring,
 * averaging or loading, and selecting a row decides what the figures show and what Save writes.
 * The tests therefore follow row numbers closely, as each step adds or removes a row. For known
 * input, a set is saved first and altered copies of its files are written beside it, then loaded
 * back. Reports must agree with their wave files, or loading refuses them with a message.
 */
#include "MeasureWindowSupport.h"

#include "analysis/Measurements.h"
#include "analysis/Recording.h"
#include "output/FileWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>

namespace
{
    using Column = MeasurementList::ColumnId;

    // Only the first channel's analysis is taken. The row must hold a measurement with at least
    // one channel, as neither is checked here, and the reference lasts only as long as that row's
    // result.
    const ImpulseResponseAnalysis& analysisIn (MeasureSetup& setup, int row)
    {
        return setup.measurementList()[row].measured->result.channels.front().analysis;
    }

    /** The largest difference between two curves on one grid, over frequencies in [lowHz, highHz]. */
    double largestDifferenceDb (const FrequencyResponse& a, const FrequencyResponse& b, double offsetDb, double lowHz, double highHz)
    {
        // Stays 0 when no frequency lies in the range, so the range has to overlap the grid for
        // the result to mean something.
        double largest = 0.0;

        // Points are paired by index, not by frequency, which is why both curves need the same
        // grid. offsetDb is how far a is expected to lie above b: with a at -2.04 dB, b at 0 dB
        // and an offset of -2.04, the difference is 0.
        for (size_t i = 0; i < a.frequenciesHz.size() && i < b.frequenciesHz.size(); ++i)
            if (a.frequenciesHz[i] >= lowHz && a.frequenciesHz[i] <= highHz)
                largest = std::max (largest, std::abs (a.magnitudeDb[i] - b.magnitudeDb[i] - offsetDb));

        return largest;
    }

    /** Another set beside NAME_ir.wav and NAME_report.json of folder: the same report with the
        impulse response changed by change, at another sample rate when one is given. */
    void writeVariant (const juce::File& folder, const juce::String& name, const juce::String& variant,
                       const std::function<void (std::vector<double>&)>& change, std::optional<double> sampleRate = {})
    {
        // A failed ASSERT leaves only this function; the test that called it goes on and meets the
        // absent files later.
        auto read = readRecording (folder.getChildFile (name + "_ir.wav"));
        ASSERT_TRUE (read.recording.has_value()) << read.error;
        // A copy, so that change may rescale, lengthen or shorten it freely.
        auto samples = read.recording->channels.front();
        change (samples);
        // Another rate only relabels the samples, they are not resampled.
        const auto rate = sampleRate.value_or (read.recording->sampleRate);
        ASSERT_TRUE (monoWavWriter (samples, rate, BitDepth::Float32) (folder.getChildFile (variant + "_ir.wav")).wasOk());

        // A var holding an object shares it, so setting properties through report["measurement"]
        // changes report itself even though it is const.
        const auto report = juce::JSON::parse (folder.getChildFile (name + "_report.json"));
        // Length and rate have to follow the new wave file, since a set whose report tells another
        // length is refused. The other figures stay those of the original.
        report["measurement"].getDynamicObject()->setProperty ("impulseResponseSamples", (int) samples.size());
        report["measurement"].getDynamicObject()->setProperty ("sampleRate", rate);
        ASSERT_TRUE (folder.getChildFile (variant + "_report.json").replaceWithText (juce::JSON::toString (report)));
    }

    /** Measures once through the loopback and saves the set as room_ir.wav, room_report.json, ... */
    void measureAndSave (MeasureSetup& setup)
    {
        // Leaves one row in the list, row 0, which the callers count on when they number the rows
        // they load.
        ASSERT_TRUE (setup.generateAndOpen());
        ASSERT_TRUE (setup.measure());
        ASSERT_FALSE (setup.save().isEmpty()) << setup.ui.logMessages().joinIntoString ("\n");
    }

    juce::File setFile (MeasureSetup& setup, const juce::String& name)
    {
        return setup.folder.get().getChildFile (name);
    }
} // namespace

//==============================================================================
TEST (MeasurementList, GrowsWithEachMeasurementAndKeepsThemAcrossCloseAndReopen)
{
    MeasureSetup setup;
    ASSERT_TRUE (setup.generateAndOpen());
    auto& list = setup.measurementList();
    EXPECT_EQ (list.size(), 0);

    ASSERT_TRUE (setup.measure());
    // The synchronous notification runs the slider's listeners before the next line, so the second
    // measurement already uses two takes.
    setup.inWindow<juce::Slider> ("takesSlider").setValue (2.0, juce::sendNotificationSync);
    ASSERT_TRUE (setup.measure());

    // Fatal, because the lines below index rows 0 and 1.
    ASSERT_EQ (list.size(), 2) << setup.ui.logMessages().joinIntoString ("\n");
    EXPECT_EQ (list.cellText (0, Column::nameColumn), "Measurement 1");
    EXPECT_EQ (list.cellText (1, Column::nameColumn), "Measurement 2");
    EXPECT_EQ (list.cellText (1, Column::deviceColumn), "Loopback");
    // The character between the channel numbers is not ASCII, so the text has to go through
    // fromUTF8; the plain String constructor expects ASCII.
    EXPECT_EQ (list.cellText (1, Column::channelsColumn), juce::String::fromUTF8 ("1 \xe2\x86\x92 1"));
    EXPECT_EQ (list.cellText (0, Column::takesColumn), "1");
    EXPECT_EQ (list.cellText (1, Column::takesColumn), "2");
    // At 48000 Hz this is 512 samples: 512 / 48 = 10.67 ms.
    EXPECT_EQ (list.cellText (1, Column::latencyColumn), "10.67 ms");
    EXPECT_TRUE (list.cellText (1, Column::peakToNoiseColumn).endsWith (" dB"));

    // The newest is selected and shown; both are drawn, over one another.
    EXPECT_EQ (list.selected(), &list[1]);
    EXPECT_TRUE (setup.windowText ("figuresLabel").contains ("Takes: 2"));
    EXPECT_EQ (setup.inWindow<MeasurementPlots> ("measurementPlots").countCurves(), 2u);

    // Selecting the first shows it, and Save writes it.
    setup.measurementTable().selectRow (0);
    EXPECT_TRUE (setup.windowText ("figuresLabel").contains ("Takes: 1"));
    ASSERT_EQ (setup.save().size(), 12);
    // One take tells the first measurement from the second, which had two, so this shows that the
    // selected row was written and not the newest.
    EXPECT_EQ ((int) juce::JSON::parse (setFile (setup, "room_report.json"))["takes"], 1);

    ASSERT_TRUE (setup.closeWindow());
    setup.ui.click ("measureButton");
    ASSERT_TRUE (pumpUntil ([] { return findMeasureWindow() != nullptr; }));
    // The list is asked for again here, because the reference above was taken from the window that
    // has been closed.
    ASSERT_EQ (setup.measurementList().size(), 2);
    // Row 0 was selected before closing. The newest is not selected afresh on opening.
    EXPECT_EQ (setup.measurementList().selected(), &setup.measurementList()[0]);
    EXPECT_TRUE (setup.windowText ("figuresLabel").contains ("Takes: 1"));
}

TEST (MeasurementList, EntriesAreRenamedHiddenRecolouredAndRemoved)
{
    MeasureSetup setup;
    ASSERT_TRUE (setup.generateAndOpen());
    ASSERT_TRUE (setup.measure());
    ASSERT_TRUE (setup.measure());
    auto& list = setup.measurementList();
    auto& table = setup.measurementTable();
    auto& plots = setup.inWindow<MeasurementPlots> ("measurementPlots");

    // Renamed in place: the name's cell is a label edited on a double-click.
    auto* name = dynamic_cast<juce::Label*> (table.getCellComponent (Column::nameColumn, 0));
    ASSERT_NE (name, nullptr);
    // Stands in for the end of an edit: the synchronous notification tells the list of the new
    // text at once.
    name->setText ("Seat 1", juce::sendNotificationSync);
    EXPECT_EQ (list.cellText (0, Column::nameColumn), "Seat 1");
    name->setText ("  ", juce::sendNotificationSync); // no name: the old one stays
    EXPECT_EQ (list.cellText (0, Column::nameColumn), "Seat 1");

    // Saved under its name; one not named suggests the main window's output name.
    table.selectRow (0);
    ASSERT_FALSE (setup.save().isEmpty());
    // The suggestion is the bare name. The endings of the set's files, such as _report.json, are
    // added to it.
    EXPECT_EQ (setup.saveDialogs->lastSuggestion(), setFile (setup, "Seat 1"));
    EXPECT_TRUE (setFile (setup, "Seat 1_report.json").existsAsFile());
    // Row 1 still has the name it was given by number, which counts as not named.
    table.selectRow (1);
    ASSERT_FALSE (setup.save().isEmpty());
    EXPECT_EQ (setup.saveDialogs->lastSuggestion(), setFile (setup, "room"));

    // Hidden through its Show tick: the plots draw the other one alone.
    auto* shown = dynamic_cast<juce::Button*> (table.getCellComponent (Column::shownColumn, 0));
    ASSERT_NE (shown, nullptr);
    EXPECT_TRUE (shown->getToggleState());
    // triggerClick only posts the click, so its effect has to be waited for; the same holds for
    // the Remove button below.
    shown->triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return ! list[0].shown; }));
    EXPECT_EQ (plots.countCurves(), 1u);

    // One selected and one shown: nothing to average.
    table.selectRow (1);
    EXPECT_FALSE (setup.inWindow<juce::Button> ("averageMeasurementsButton").isEnabled());

    list.setColour (1, PlotStyle::curveColour (5));
    EXPECT_EQ (list[1].colour, PlotStyle::curveColour (5));

    // Remove takes the selected one; the next in line is selected and shown.
    table.selectRow (0);
    setup.inWindow<juce::Button> ("removeMeasurementButton").triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return list.size() == 1; }));
    // The former row 1 has moved up to row 0 with its name unchanged.
    EXPECT_EQ (list.cellText (0, Column::nameColumn), "Measurement 2");
    EXPECT_EQ (list.selected(), &list[0]);
    EXPECT_TRUE (plots.isShowing());

    // With the last one gone there is nothing to show or save.
    setup.inWindow<juce::Button> ("removeMeasurementButton").triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return list.size() == 0; }));
    EXPECT_FALSE (plots.isShowing());
    EXPECT_TRUE (setup.windowText ("figuresLabel").isEmpty());
    EXPECT_FALSE (setup.inWindow<juce::Button> ("saveMeasurementButton").isEnabled());
    EXPECT_FALSE (setup.inWindow<juce::Button> ("removeMeasurementButton").isEnabled());

    // The next measurement is numbered on from the last.
    ASSERT_TRUE (setup.measure());
    // The list is empty at this point, so a number taken from its size would give "Measurement 1"
    // again.
    EXPECT_EQ (list.cellText (0, Column::nameColumn), "Measurement 3");
}

TEST (MeasurementList, AveragesOfKnownResponses)
{
    MeasureSetup setup;
    measureAndSave (setup);

    // The same response 6 dB lower, and the same response 100 samples later.
    writeVariant (setup.folder.get(), "room", "quiet", [] (std::vector<double>& ir) { for (auto& x : ir) x *= 0.5; });
    // The zeros go in front, so the response grows by 100 samples and its peak moves 100 samples
    // on, about 2.1 ms at 48000 Hz.
    writeVariant (setup.folder.get(), "room", "late", [] (std::vector<double>& ir) { ir.insert (ir.begin(), 100, 0.0); });
    // Either file of a set names the whole set, and the status tells only the last one loaded. The
    // rows are now 0 the measured one, 1 room, 2 quiet and 3 late.
    EXPECT_EQ (setup.load ({ setFile (setup, "room_ir.wav"), setFile (setup, "quiet_report.json"), setFile (setup, "late_ir.wav") }),
               "Loaded: late.");
    auto& list = setup.measurementList();
    auto& table = setup.measurementTable();
    ASSERT_EQ (list.size(), 4) << setup.ui.logMessages().joinIntoString ("\n");
    EXPECT_EQ (list.cellText (1, Column::nameColumn), "room");

    // Vector: the peaks aligned, the mean of two equal responses is that response.
    table.selectRow (1);
    // The last false keeps row 1 selected as well; by default selectRow deselects the others
    // first.
    table.selectRow (3, false, false);
    EXPECT_EQ (setup.average (ResponseAveraging::vector), "Average 1: vector average of 2 measurements: room, late");
    ASSERT_EQ (list.size(), 5);
    EXPECT_EQ (list.cellText (4, Column::nameColumn), "Average 1");
    EXPECT_EQ (list.cellText (4, Column::deviceColumn), "vector average of 2");
    // Both are references into the list's results, and average is read again after rows 5 and 6
    // have been added, so adding rows must leave earlier results where they are.
    const auto& original = analysisIn (setup, 1).impulseResponse;
    const auto& average = analysisIn (setup, 4).impulseResponse;
    const auto originalPeak = peakIndex (std::vector<double> (original.begin(), original.end()), 0, (int) original.size());
    const auto averagePeak = peakIndex (std::vector<double> (average.begin(), average.end()), 0, (int) average.size());

    // Each response is read relative to its own peak, as the average need not have its peak at the
    // same index. Both peaks need 200 samples on either side, because the indices are cast to an
    // unsigned type.
    for (int lag = -200; lag <= 200; ++lag)
        ASSERT_NEAR (average[(size_t) (averagePeak + lag)], original[(size_t) (originalPeak + lag)], 1.0e-6) << lag;

    // Power: the RMS of the magnitudes, (1 + 1/4) / 2 in power, 2.04 dB below the louder one,
    // whose response the vector average above has, taken the same way.
    table.selectRow (1);
    table.selectRow (2, false, false);
    EXPECT_EQ (setup.average (ResponseAveraging::power), "Average 2: power average of 2 measurements: room, quiet");
    ASSERT_EQ (list.size(), 6);
    EXPECT_EQ (list.cellText (5, Column::nameColumn), "Average 2");
    const auto expectedDb = 10.0 * std::log10 ((1.0 + 0.25) / 2.0);
    // Row 5 less row 4 should be -2.04 dB, so taking away the expected offset leaves about 0. Only
    // 100 Hz to 10 kHz is compared.
    EXPECT_LT (largestDifferenceDb (analysisIn (setup, 5).response, analysisIn (setup, 4).response, expectedDb, 100.0, 10000.0), 0.05);

    // A saved average says what it was made of.
    table.selectRow (4);
    // The answer is the name without an ending, from which mean_report.json and the other names
    // are formed.
    setup.saveDialogs->answerWith (setFile (setup, "mean"));
    ASSERT_FALSE (setup.save().isEmpty());
    const auto report = juce::JSON::parse (setFile (setup, "mean_report.json"));
    EXPECT_EQ (report["average"]["averaging"].toString(), "vector");
    EXPECT_EQ (report["average"]["of"].size(), 2);
    // An average was never recorded, so its set has no recording.
    EXPECT_FALSE (setFile (setup, "mean_recording.wav").exists());

    // Its exported response says the same, as it has no device or channels of its own.
    setup.saveDialogs->answerWith (setFile (setup, "mean.frd"));
    EXPECT_EQ (setup.exportAndWaitForStatus(), "Saved: mean.frd and 2 more files in " + setup.folder.get().getFullPathName() + ".");
    EXPECT_TRUE (setFile (setup, "mean.frd").loadFileAsString().contains ("the vector average of room, late"));

    // And so does the average read back.
    EXPECT_EQ (setup.load ({ setFile (setup, "mean_report.json") }), "Loaded: mean.");
    EXPECT_EQ (list.cellText (6, Column::deviceColumn), "vector average of 2");
    EXPECT_EQ (setup.windowText ("figuresLabel"), "Averaging: vector\nOf 2 measurements: room, late");
    // Exact equality: the samples must pass through the saved file without being rounded.
    EXPECT_EQ (analysisIn (setup, 6).impulseResponse, average);

    // Responses of different rates are not averaged.
    writeVariant (setup.folder.get(), "room", "slow", [] (std::vector<double>&) {}, 44100.0);
    EXPECT_EQ (setup.load ({ setFile (setup, "slow_ir.wav") }), "Loaded: slow.");
    table.selectRow (1);
    table.selectRow (7, false, false);
    EXPECT_EQ (setup.average (ResponseAveraging::power),
               "ERROR: Not averaged: room is at 48000 Hz, slow at 44100 Hz; only responses of one sample rate can be averaged.");
    // Rows 0 to 7 as before: a refused average adds no row.
    EXPECT_EQ (list.size(), 8);
}

TEST (MeasurementList, ASavedSetLoadsBackWithTheSameFigures)
{
    MeasureSetup setup;
    measureAndSave (setup);
    auto& list = setup.measurementList();
    // Read before loading, because loading selects the new row and the label then shows that one.
    const auto figures = setup.windowText ("figuresLabel");

    EXPECT_EQ (setup.load ({ setFile (setup, "room_report.json") }), "Loaded: room.");
    ASSERT_EQ (list.size(), 2);
    EXPECT_EQ (list.selected(), &list[1]);
    EXPECT_EQ (setup.windowText ("figuresLabel"), figures);

    // The name is left out on purpose: the measured row is named by number, the loaded one after
    // its file.
    for (const auto column : { Column::deviceColumn, Column::channelsColumn, Column::takesColumn, Column::peakToNoiseColumn, Column::latencyColumn })
        EXPECT_EQ (list.cellText (1, column), list.cellText (0, column)) << column;

    const auto& measured = analysisIn (setup, 0);
    const auto& loaded = analysisIn (setup, 1);
    EXPECT_EQ (loaded.impulseResponse, measured.impulseResponse);
    EXPECT_EQ (loaded.timeZeroIndex, measured.timeZeroIndex);
    // The range from 0 to 1 MHz takes in the whole grid.
    EXPECT_LT (largestDifferenceDb (loaded.response, measured.response, 0.0, 0.0, 1.0e6), 1.0e-9); // as exact as the text holds them
    EXPECT_EQ (loaded.figures.latencySamples, measured.figures.latencySamples);

    // Measured with the sweep of another time: no note that it belongs to earlier settings.
    pumpFor (100);
    EXPECT_TRUE (setup.windowText ("noteLabel").isEmpty()) << setup.windowText ("noteLabel");
}

TEST (MeasurementList, ADamagedOrMissingFileIsRefusedWithAMessage)
{
    MeasureSetup setup;
    measureAndSave (setup);
    const auto folder = setup.folder.get();
    const auto original = juce::JSON::parse (folder.getChildFile ("room_report.json"));

    // Going through text makes a separate copy. A copied var would share the object, and removing
    // the property would change original too, from which cut_report.json is written below.
    const auto withoutLatency = juce::JSON::parse (juce::JSON::toString (original));
    withoutLatency["measurement"]["figures"].getDynamicObject()->removeProperty ("latencyMs");
    ASSERT_TRUE (folder.getChildFile ("nolatency_report.json").replaceWithText (juce::JSON::toString (withoutLatency)));
    // Not a wave file at all, yet the message expected is about the report, so the report has to
    // be checked before the wave file is read.
    ASSERT_TRUE (folder.getChildFile ("nolatency_ir.wav").replaceWithText ("unused"));
    ASSERT_TRUE (folder.getChildFile ("cut_report.json").replaceWithText (juce::JSON::toString (original).substring (0, 200)));
    // Only the report is copied, leaving it without an impulse response.
    ASSERT_TRUE (folder.getChildFile ("room_report.json").copyFileTo (folder.getChildFile ("lonely_report.json")));
    writeVariant (folder, "room", "short", [] (std::vector<double>& ir) { ir.resize (ir.size() / 2); });
    // Replaces the matching report that writeVariant has just written by the one of the full
    // length, so the report states twice the samples the wave file holds.
    ASSERT_TRUE (folder.getChildFile ("room_report.json").copyFileTo (folder.getChildFile ("short_report.json")));

    // Each error is the beginning of the message, as some go on with details that are not
    // compared.
    const struct
    {
        juce::String file, error;
    } cases[] {
        { "nolatency_ir.wav", "nolatency_report.json is damaged: \"latencyMs\" is missing or is not a number." },
        { "cut_report.json", "cut_report.json is not a measurement's report: " },
        { "missing_ir.wav", "missing_report.json is missing: it holds the measurement's figures." },
        { "lonely_report.json", folder.getChildFile ("lonely_ir.wav").getFullPathName() + " does not exist." },
        { "short_ir.wav", "short_ir.wav does not belong to short_report.json: it holds " },
        { "room_etc.png", "room_etc.png is not a measurement's <name>_ir.wav or <name>_report.json." },
    };

    for (const auto& [file, error] : cases)
    {
        const auto status = setup.load ({ folder.getChildFile (file) });
        EXPECT_TRUE (status.startsWith ("ERROR: Not loaded: " + error)) << status;
        // A refused file adds nothing; the one row is the measurement made at the start.
        EXPECT_EQ (setup.measurementList().size(), 1) << file;
    }
}
