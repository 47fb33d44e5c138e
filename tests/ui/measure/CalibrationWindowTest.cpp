#include "MeasureWindowSupport.h"

#include "analysis/Report.h"
#include "ui/measure/PlotExplorer.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
    /** The calibration window's content, opened through the measurement window's button. */
    juce::Component* openCalibration (MeasureSetup& setup)
    {
        setup.inWindow<juce::Button> ("calibrationButton").triggerClick();
        juce::Component* content = nullptr;

        pumpUntil ([&content]
        {
            for (int i = 0; i < juce::Desktop::getInstance().getNumComponents(); ++i)
                if (auto* window = dynamic_cast<juce::DocumentWindow*> (juce::Desktop::getInstance().getComponent (i));
                    window != nullptr && window->getName() == "Calibration" && window->isVisible())
                    content = window->getContentComponent();

            return content != nullptr;
        });

        return content;
    }

    template <typename Widget>
    Widget& inPanel (juce::Component* panel, const juce::String& id)
    {
        if (auto* widget = dynamic_cast<Widget*> (ComponentUnderTest::findDescendant (*panel, id)))
            return *widget;

        throw std::runtime_error ("no widget of that kind with ID " + id.toStdString());
    }

    juce::String panelText (juce::Component* panel, const juce::String& id) { return inPanel<juce::Label> (panel, id).getText(); }

    /** Presses a button of the panel and waits until its status has changed. */
    juce::String pressAndWaitForStatus (juce::Component* panel, const juce::String& buttonId)
    {
        auto& status = inPanel<juce::Label> (panel, "calibrationStatusLabel");
        status.setText ({}, juce::dontSendNotification);
        inPanel<juce::Button> (panel, buttonId).triggerClick();
        pumpUntil ([&status] { return status.getText().isNotEmpty() && ! status.getText().endsWith ("..."); });
        return status.getText();
    }

    juce::File writtenFile (const TemporaryFolder& folder, const juce::String& name, const juce::String& text)
    {
        const auto file = folder.get().getChildFile (name);
        file.replaceWithText (text);
        return file;
    }

    /** A microphone that reads 3 dB high at every frequency: a flat system measured through it
        reads 3 dB low once it is divided out. */
    juce::File plusThreeDbMicrophone (const TemporaryFolder& folder)
    {
        return writtenFile (folder, "mic.txt", "* a flat microphone, 3 dB high\nSens Factor =-1.5dB\n10 3.0\n1000 3.0\n24000 3.0\n");
    }

    /** The smoothed levels between 100 Hz and 10 kHz of a saved report's table. */
    std::vector<double> levelsInBand (const juce::var& frequencies, const juce::var& levels)
    {
        std::vector<double> inBand;

        for (int i = 0; i < frequencies.size(); ++i)
            if ((double) frequencies[i] >= 100.0 && (double) frequencies[i] <= 10000.0)
                inBand.push_back ((double) levels[i]);

        return inBand;
    }

    juce::File interfaceCalibrationFolderFor (MeasureSetup& setup)
    {
        return setup.home.settingsFile().getParentDirectory().getChildFile ("Interface calibrations");
    }

    /** The readout of the magnitude plot with the pointer on the level given, half way across. */
    std::optional<juce::String> magnitudeReadoutAt (MeasureSetup& setup, double level)
    {
        auto& explorer = setup.inWindow<PlotExplorer> ("magnitudePlot");
        const auto area = explorer.getPlotArea();
        const auto levels = explorer.getView().y;
        const auto up = (float) ((level - levels.getStart()) / levels.getLength());
        const auto at = setup.window().getLocalPoint (&explorer, juce::Point<float> (area.getCentreX(), area.getBottom() - up * area.getHeight()));
        setup.window().getPeer()->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, {}, juce::MouseInputSource::defaultPressure,
                                                    juce::MouseInputSource::defaultOrientation, juce::Time::currentTimeMillis());
        pumpFor (50);
        return explorer.getReadout();
    }
} // namespace

TEST (Calibration, MicrophoneFileIsDividedOutOfTheMeasurementAndNamedInItsReport)
{
    MeasureSetup setup;
    ASSERT_TRUE (setup.generateAndOpen());
    auto* panel = openCalibration (setup);
    ASSERT_NE (panel, nullptr);
    EXPECT_EQ (panelText (panel, "calibrationTitle"), "Calibration of input 1");

    const auto microphone = plusThreeDbMicrophone (setup.folder);
    setup.saveDialogs->chooseCalibrationWhenAsked (microphone);
    EXPECT_EQ (pressAndWaitForStatus (panel, "chooseMicrophoneCalibrationButton"),
               "Microphone calibration of input 1: " + microphone.getFullPathName() + ".");
    EXPECT_EQ (panelText (panel, "microphoneCalibrationName"), "mic.txt (10 Hz to 24 kHz, 3 points)");

    ASSERT_TRUE (setup.measure());
    EXPECT_EQ (setup.save().size(), 12);
    const auto report = juce::JSON::parse (setup.folder.get().getChildFile ("room_report.json"));
    const auto response = report["measurement"]["frequencyResponse"];

    for (const auto level : levelsInBand (response["frequenciesHz"], response["smoothedMagnitudeDb"]))
        ASSERT_NEAR (level, -3.0, 0.05);

    EXPECT_EQ (report["microphoneCalibration"]["file"].toString(), microphone.getFullPathName());
    EXPECT_EQ ((int) report["microphoneCalibration"]["points"], 3);
    EXPECT_TRUE (report["soundLevelCalibration"].isVoid());
    EXPECT_TRUE (report.hasProperty ("interfaceCalibration"));

    // Removed, it no longer applies: the loopback reads flat again.
    EXPECT_EQ (pressAndWaitForStatus (panel, "removeMicrophoneCalibrationButton"), "Microphone calibration of input 1 removed.");
    EXPECT_EQ (panelText (panel, "microphoneCalibrationName"), "None: its response counts as flat");
    ASSERT_TRUE (setup.measure());
    EXPECT_EQ (setup.saveDialogs->lastSuggestion(), setup.folder.get().getChildFile ("room"));
    setup.saveDialogs->answerWith (setup.folder.get().getChildFile ("flat"));
    EXPECT_EQ (setup.save().size(), 12);
    const auto flat = juce::JSON::parse (setup.folder.get().getChildFile ("flat_report.json"));
    const auto flatResponse = flat["measurement"]["frequencyResponse"];

    for (const auto level : levelsInBand (flatResponse["frequenciesHz"], flatResponse["smoothedMagnitudeDb"]))
        ASSERT_NEAR (level, 0.0, 0.05);

    EXPECT_TRUE (flat["microphoneCalibration"].isVoid());

    // Read back and saved again, the set still names the file whose correction its response holds.
    EXPECT_EQ (setup.load ({ setup.folder.get().getChildFile ("room_report.json") }), "Loaded: room.");
    setup.saveDialogs->answerWith (setup.folder.get().getChildFile ("again"));
    EXPECT_EQ (setup.save().size(), 11); // without a recording, which a saved set does not bring back
    const auto again = juce::JSON::parse (setup.folder.get().getChildFile ("again_report.json"));
    EXPECT_EQ (again["microphoneCalibration"]["file"].toString(), microphone.getFullPathName());
    EXPECT_EQ ((int) again["microphoneCalibration"]["points"], 3);
}

TEST (Calibration, MalformedMicrophoneFileIsRefusedWithItsLineAndChangesNothing)
{
    MeasureSetup setup;
    ASSERT_TRUE (setup.generateAndOpen());
    auto* panel = openCalibration (setup);
    ASSERT_NE (panel, nullptr);

    setup.saveDialogs->chooseCalibrationWhenAsked (plusThreeDbMicrophone (setup.folder));
    pressAndWaitForStatus (panel, "chooseMicrophoneCalibrationButton");
    const auto settingsWritten = [&setup] { return setup.home.settingsFile().loadFileAsString(); };
    ASSERT_TRUE (pumpUntil ([&] { return settingsWritten().contains ("mic.txt"); }, 5000));
    const auto settingsBefore = settingsWritten();

    const auto malformed = writtenFile (setup.folder, "broken.txt", "20 1.0\n100 0.5\n50 0.2\n");
    setup.saveDialogs->chooseCalibrationWhenAsked (malformed);
    const auto status = pressAndWaitForStatus (panel, "chooseMicrophoneCalibrationButton");
    EXPECT_TRUE (status.startsWith ("ERROR: Microphone calibration not used: " + malformed.getFullPathName() + " line 3: ")) << status;
    EXPECT_EQ (panelText (panel, "microphoneCalibrationName"), "mic.txt (10 Hz to 24 kHz, 3 points)");
    EXPECT_EQ (setup.ui.countLogMessagesStartingWith ("ERROR: Microphone calibration not used: "), 1);

    pumpFor (700); // past the settings file's delay before writing
    EXPECT_EQ (settingsWritten(), settingsBefore);
}

TEST (Calibration, CalibratorToneGivesTheLevelOfFullScale)
{
    // A calibrator of 94 dB SPL that reaches the input at -20 dBFS: full scale is 114 dB SPL.
    LoopbackBehaviour behaviour;
    behaviour.inputToneHz = 1000.0;
    behaviour.inputToneDbfs = -20.0;
    MeasureSetup setup (behaviour);
    ASSERT_TRUE (setup.generateAndOpen());
    auto* panel = openCalibration (setup);
    ASSERT_NE (panel, nullptr);

    inPanel<juce::ComboBox> (panel, "calibratorLevelBox").setText ("94 dB SPL", juce::sendNotificationSync);
    const auto status = pressAndWaitForStatus (panel, "recordCalibratorButton");
    ASSERT_TRUE (status.startsWith ("Full scale: ")) << status;
    EXPECT_NEAR (figureAfter (status, "Full scale: "), 114.0, 0.05) << status;
    EXPECT_TRUE (panelText (panel, "soundLevelCalibrationText").startsWith ("Full scale: 114.0")) << panelText (panel, "soundLevelCalibrationText");

    // A level no calibrator gives is refused, and the figure stays.
    inPanel<juce::ComboBox> (panel, "calibratorLevelBox").setText ("9 dB SPL", juce::sendNotificationSync);
    EXPECT_EQ (pressAndWaitForStatus (panel, "recordCalibratorButton"),
               "ERROR: Not calibrated: give the calibrator's level from 40 to 160 dB SPL.");
    EXPECT_TRUE (panelText (panel, "soundLevelCalibrationText").startsWith ("Full scale: 114.0"));
}

TEST (Calibration, SensitivityGivesLevelsInDbSplOnThePlotInTheReportAndInTheExport)
{
    MeasureSetup setup;
    ASSERT_TRUE (setup.generateAndOpen());
    auto* panel = openCalibration (setup);
    ASSERT_NE (panel, nullptr);

    // 10 mV/Pa on an input of 1 V at full scale: full scale is 100 Pa, 133.98 dB SPL.
    const auto fullScaleDbSpl = 20.0 * std::log10 (100.0 / 20.0e-6);
    inPanel<juce::TextEditor> (panel, "sensitivityEditor").setText ("10");
    inPanel<juce::TextEditor> (panel, "fullScaleVoltsEditor").setText ("1 V");
    const auto status = pressAndWaitForStatus (panel, "useSensitivityButton");
    EXPECT_TRUE (status.startsWith ("Full scale: 133.98 dB SPL on input 1")) << status;

    ASSERT_TRUE (setup.measure());
    EXPECT_EQ (setup.save().size(), 12);
    const auto report = juce::JSON::parse (setup.folder.get().getChildFile ("room_report.json"));
    const auto sweepDbfs = (double) report["soundLevelCalibration"]["sweepLevelDbfs"];
    EXPECT_NEAR (sweepDbfs, (double) report["sweep"]["levelDbfs"], 0.01);
    EXPECT_NEAR ((double) report["soundLevelCalibration"]["splAtFullScaleDb"], fullScaleDbSpl, 0.005);
    EXPECT_EQ ((double) report["soundLevelCalibration"]["source"]["sensitivityMvPerPa"], 10.0);

    // The loopback is flat at 0 dB: its level is that of the sweep.
    const auto expectedDbSpl = fullScaleDbSpl + sweepDbfs;
    const auto spl = report["soundPressureLevel"];
    EXPECT_EQ (spl["unit"].toString(), "dB SPL");
    EXPECT_NEAR ((double) spl["levelAt1kHz"], expectedDbSpl, 0.05);
    const auto figure = "Level at 1 kHz: " + fixedText ((double) spl["levelAt1kHz"], 1) + " dB SPL (the sweep at " + fixedText (sweepDbfs, 1) + " dBFS)";
    EXPECT_TRUE (setup.windowText ("figuresLabel").endsWith ("\n" + figure)) << setup.windowText ("figuresLabel");
    EXPECT_EQ (setup.ui.countLogMessagesStartingWith (figure), 1);

    const auto readout = magnitudeReadoutAt (setup, expectedDbSpl);
    ASSERT_TRUE (readout.has_value());
    EXPECT_TRUE (readout->endsWith (" dB SPL")) << *readout;
    EXPECT_NEAR (figureAfter (*readout, "Hz, "), expectedDbSpl, 0.1) << *readout;

    EXPECT_TRUE (setup.exportAndWaitForStatus().startsWith ("Saved: room.frd and 2 more files"));
    const auto exported = juce::StringArray::fromLines (setup.folder.get().getChildFile ("room.frd").loadFileAsString());
    EXPECT_TRUE (exported.joinIntoString ("\n").contains ("* Magnitude in dB SPL at the sweep's level of ")) << exported.joinIntoString ("\n");
    const auto atOneKilohertz = std::find_if (exported.begin(), exported.end(), [] (const juce::String& line)
    {
        return ! line.startsWith ("*") && std::abs (line.getDoubleValue() - 1000.0) < 10.0;
    });
    ASSERT_NE (atOneKilohertz, exported.end());
    EXPECT_NEAR (juce::StringArray::fromTokens (*atOneKilohertz, " \t", {})[1].getDoubleValue(), expectedDbSpl, 0.1) << *atOneKilohertz;

    // Read back, the set shows its levels in dB SPL as before.
    setup.measurementList().remove (0);
    EXPECT_EQ (setup.load ({ setup.folder.get().getChildFile ("room_report.json") }), "Loaded: room.");
    const auto loaded = magnitudeReadoutAt (setup, expectedDbSpl);
    ASSERT_TRUE (loaded.has_value());
    EXPECT_TRUE (loaded->endsWith (" dB SPL")) << *loaded;
}

TEST (Calibration, ComesBackInTheNextRun)
{
    MeasureSetup setup;
    ASSERT_TRUE (setup.generateAndOpen());
    setup.inWindow<juce::ComboBox> ("inputChannelBox").setText ("2: In 2", juce::sendNotificationSync);
    auto* panel = openCalibration (setup);
    ASSERT_NE (panel, nullptr);
    EXPECT_EQ (panelText (panel, "calibrationTitle"), "Calibration of input 2");

    setup.saveDialogs->chooseCalibrationWhenAsked (plusThreeDbMicrophone (setup.folder));
    pressAndWaitForStatus (panel, "chooseMicrophoneCalibrationButton");
    inPanel<juce::TextEditor> (panel, "sensitivityEditor").setText ("12.5");
    inPanel<juce::TextEditor> (panel, "fullScaleVoltsEditor").setText ("1.228");
    pressAndWaitForStatus (panel, "useSensitivityButton");
    const auto level = panelText (panel, "soundLevelCalibrationText");

    setup.restartProgram();
    ASSERT_TRUE (setup.generateAndOpen());
    panel = openCalibration (setup);
    ASSERT_NE (panel, nullptr);
    EXPECT_EQ (panelText (panel, "calibrationTitle"), "Calibration of input 2");
    EXPECT_EQ (panelText (panel, "microphoneCalibrationName"), "mic.txt (10 Hz to 24 kHz, 3 points)");
    EXPECT_EQ (panelText (panel, "soundLevelCalibrationText"), level);

    // Input 1 has none of it.
    setup.inWindow<juce::ComboBox> ("inputChannelBox").setText ("1: In 1", juce::sendNotificationSync);
    EXPECT_EQ (panelText (panel, "microphoneCalibrationName"), "None: its response counts as flat");
    EXPECT_EQ (panelText (panel, "soundLevelCalibrationText"), "Not calibrated: levels in dB");
}

TEST (Calibration, InterfaceMeasuredThroughTheLoopbackIsDividedOutOfLaterMeasurementsThroughIt)
{
    // Every path of the device loses 6 dB: measured through the loopback and divided out, a
    // measurement through the device reads 0 dB.
    LoopbackBehaviour behaviour;
    behaviour.gainDb = -6.0;
    MeasureSetup setup (behaviour);
    ASSERT_TRUE (setup.generateAndOpen());
    auto* panel = openCalibration (setup);
    ASSERT_NE (panel, nullptr);
    EXPECT_FALSE (inPanel<juce::Button> (panel, "measureInterfaceButton").isEnabled()); // no loopback input chosen yet

    setup.inWindow<juce::ComboBox> ("loopbackChannelBox").setText ("2: In 2", juce::sendNotificationSync);
    EXPECT_EQ (panelText (panel, "interfaceCalibrationText"), "Loopback: not measured");
    const auto kept = interfaceCalibrationFolderFor (setup).getChildFile ("Loopback.wav");
    EXPECT_EQ (pressAndWaitForStatus (panel, "measureInterfaceButton"),
               "Interface calibration of Loopback: " + kept.getFullPathName() + ", divided out of its measurements from now on.");
    EXPECT_TRUE (panelText (panel, "interfaceCalibrationText").startsWith ("Loopback: measured, valid ")) << panelText (panel, "interfaceCalibrationText");
    EXPECT_EQ (setup.measurementList().size(), 0); // the loopback's response is no measurement of the system

    ASSERT_TRUE (setup.measure());
    EXPECT_EQ (setup.save().size(), 12);
    const auto report = juce::JSON::parse (setup.folder.get().getChildFile ("room_report.json"));
    const auto response = report["measurement"]["frequencyResponse"];

    for (const auto level : levelsInBand (response["frequenciesHz"], response["smoothedMagnitudeDb"]))
        ASSERT_NEAR (level, 0.0, 0.05);

    EXPECT_EQ (report["interfaceCalibration"]["file"].toString(), kept.getFullPathName());

    // Kept for the next run, until cleared.
    setup.restartProgram();
    ASSERT_TRUE (setup.generateAndOpen());
    panel = openCalibration (setup);
    ASSERT_NE (panel, nullptr);
    EXPECT_TRUE (panelText (panel, "interfaceCalibrationText").startsWith ("Loopback: measured, valid "));
    EXPECT_EQ (pressAndWaitForStatus (panel, "clearInterfaceButton"), "Interface calibration of Loopback cleared.");
    EXPECT_EQ (panelText (panel, "interfaceCalibrationText"), "Loopback: not measured");
}
