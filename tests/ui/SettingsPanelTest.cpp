#include "UiTestSupport.h"

#include <gtest/gtest.h>

#include <regex>
#include <stdexcept>

namespace
{
    // Generation is not what these tests are about: a short sweep keeps them quick.
    MainComponent::Services servicesWithQuickGenerator()
    {
        auto services = servicesWithoutAudioDevice();
        services.generateSweep = [] (SweepParameters parameters)
        {
            parameters.sweepTimeSeconds = 0.1;
            parameters.postSilenceSeconds = 0.0;
            parameters.fadeInSeconds = 0.01;
            return SweepGenerator::generate (parameters);
        };
        return services;
    }

    juce::Label& valueBoxOf (juce::Slider& slider)
    {
        for (auto* child : slider.getChildren())
            if (auto* box = dynamic_cast<juce::Label*> (child))
                return *box;

        throw std::runtime_error ("the slider has no value box");
    }

    // As a user does: opens the box's editor, replaces its text and presses Return.
    void typeIntoValueBox (juce::Slider& slider, const juce::String& text)
    {
        auto& box = valueBoxOf (slider);
        box.showEditor();
        auto* editor = box.getCurrentTextEditor();
        ASSERT_NE (editor, nullptr);
        editor->setText (text, false);
        editor->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
        ASSERT_TRUE (pumpUntil ([&box] { return box.getCurrentTextEditor() == nullptr; }));
    }

    struct ValueChangeCounter final : juce::Slider::Listener
    {
        explicit ValueChangeCounter (juce::Slider& sliderToCount) : slider (sliderToCount) { slider.addListener (this); }
        ~ValueChangeCounter() override { slider.removeListener (this); }
        void sliderValueChanged (juce::Slider*) override { ++count; }

        juce::Slider& slider;
        int count = 0;
    };
} // namespace

//==============================================================================
TEST (MainComponentStart, DefaultConstructionShowsTheReadyState)
{
    ComponentUnderTest ui (std::make_unique<MainComponent>());

    EXPECT_EQ (ui.get().getWidth(), 1050);
    EXPECT_EQ (ui.get().getHeight(), 650);

    const auto logText = ui.textEditor ("logView").getText().toStdString();
    EXPECT_TRUE (std::regex_match (logText, std::regex (R"(\[\d\d:\d\d:\d\d\] Arvenstrom ready\. Set parameters and click Generate\.\n)")))
        << logText;

    EXPECT_TRUE (ui.isEnabled ("generateButton"));
    expectNoResult (ui);

    EXPECT_EQ (ui.comboBox ("sweepTypeBox").getText(), "Exponential (log)");
    EXPECT_EQ (ui.comboBox ("fadeShapeBox").getText(), "Tukey (cosine)");
    EXPECT_EQ (ui.comboBox ("sampleRateBox").getText(), "48000");
    EXPECT_EQ (ui.comboBox ("bitDepthBox").getText(), "24-bit PCM");
    EXPECT_EQ (ui.textEditor ("outputNameEditor").getText(), "Halvex");
    EXPECT_TRUE (ui.label ("outputFolderLabel").getText().isEmpty());
    EXPECT_TRUE (ui.label ("validationLabel").getText().isEmpty());
}

TEST (MainComponentStart, ButtonsAreNamedByTheirCaptions)
{
    ComponentUnderTest ui;

    for (auto [id, caption] : { std::pair { "generateButton", "Generate" },
                                std::pair { "exportButton", "Export WAVs" },
                                std::pair { "playButton", "Play" },
                                std::pair { "stopButton", "Stop" },
                                std::pair { "chooseFolderButton", "Choose Folder..." } })
    {
        EXPECT_EQ (ui.button (id).getName(), caption);
        EXPECT_EQ (ui.button (id).getButtonText(), caption);
    }
}

TEST (SettingsPanel, SlidersHaveTheirRangesDefaultsAndUnits)
{
    struct Case
    {
        const char* sliderId;
        const char* labelId;
        const char* labelText;
        double minimum, maximum, step, initialValue;
        const char* suffix;
    };

    const Case cases[] {
        { "startFrequencySlider", "startFrequencyLabel", "Start Frequency", 1.0, 20000.0, 1.0, 20.0, " Hz" },
        { "endFrequencySlider", "endFrequencyLabel", "End Frequency", 100.0, 100000.0, 1.0, 20000.0, " Hz" },
        { "sweepTimeSlider", "sweepTimeLabel", "Sweep Time", 0.1, 60.0, 0.1, 10.0, " s" },
        { "preSilenceSlider", "preSilenceLabel", "Pre-Silence", 0.0, 10.0, 0.1, 0.0, " s" },
        { "postSilenceSlider", "postSilenceLabel", "Post-Silence", 0.0, 30.0, 0.1, 3.0, " s" },
        { "fadeInSlider", "fadeInLabel", "Fade In", 0.0, 2.0, 0.001, 0.05, " s" },
        { "fadeOutSlider", "fadeOutLabel", "Fade Out", 0.0, 2.0, 0.001, 0.0, " s" },
        { "levelSlider", "levelLabel", "Level", -60.0, 0.0, 0.1, -3.0, " dBFS" },
    };

    ComponentUnderTest ui;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.sliderId);
        auto& slider = ui.slider (c.sliderId);
        EXPECT_DOUBLE_EQ (slider.getMinimum(), c.minimum);
        EXPECT_DOUBLE_EQ (slider.getMaximum(), c.maximum);
        EXPECT_DOUBLE_EQ (slider.getInterval(), c.step);
        EXPECT_DOUBLE_EQ (slider.getValue(), c.initialValue);
        EXPECT_EQ (slider.getTextValueSuffix(), c.suffix);
        EXPECT_EQ (slider.getSliderStyle(), juce::Slider::LinearHorizontal);
        EXPECT_EQ (slider.getTextBoxPosition(), juce::Slider::TextBoxRight);
        EXPECT_TRUE (slider.isTextBoxEditable());
        EXPECT_EQ (slider.getTextBoxWidth(), 64);
        EXPECT_EQ (slider.getTextBoxHeight(), 20);

        EXPECT_EQ (ui.label (c.labelId).getText(), c.labelText);
        EXPECT_FLOAT_EQ (ui.label (c.labelId).getFont().getHeight(), 13.0f);
    }
}

TEST (SettingsPanel, ComboBoxesListTheirChoices)
{
    struct Case
    {
        const char* boxId;
        const char* labelId;
        const char* labelText;
        juce::StringArray items;
    };

    const Case cases[] {
        { "sweepTypeBox", "sweepTypeLabel", "Type", { "Exponential (log)", "Linear" } },
        { "fadeShapeBox", "fadeShapeLabel", "Fade Shape", { "Tukey (cosine)", "Linear" } },
        { "sampleRateBox", "sampleRateLabel", "Sample Rate", { "44100", "48000", "88200", "96000", "192000" } },
        { "bitDepthBox", "bitDepthLabel", "Bit Depth", { "16-bit PCM", "24-bit PCM", "32-bit Float" } },
    };

    ComponentUnderTest ui;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.boxId);
        auto& box = ui.comboBox (c.boxId);
        ASSERT_EQ (box.getNumItems(), c.items.size());

        for (int i = 0; i < c.items.size(); ++i)
        {
            EXPECT_EQ (box.getItemText (i), c.items[i]);
            EXPECT_EQ (box.getItemId (i), i + 1);
        }

        EXPECT_EQ (ui.label (c.labelId).getText(), c.labelText);
        EXPECT_FLOAT_EQ (ui.label (c.labelId).getFont().getHeight(), 13.0f);
    }
}

TEST (SettingsPanel, HeadingsTitleAndTextStyles)
{
    ComponentUnderTest ui;

    for (auto [id, text] : { std::pair { "sweepSectionLabel", "Sweep" },
                             std::pair { "timingSectionLabel", "Timing" },
                             std::pair { "fadesSectionLabel", "Fades" },
                             std::pair { "formatSectionLabel", "Format" },
                             std::pair { "outputSectionLabel", "Output" } })
    {
        SCOPED_TRACE (id);
        EXPECT_EQ (ui.label (id).getText(), text);
        EXPECT_FLOAT_EQ (ui.label (id).getFont().getHeight(), 14.0f);
        EXPECT_TRUE (ui.label (id).getFont().isBold());
    }

    auto& title = ui.label ("titleLabel");
    EXPECT_EQ (title.getText(), "Sweep and Inverse Filter Generator");
    EXPECT_FLOAT_EQ (title.getFont().getHeight(), 20.0f);
    EXPECT_EQ (title.getJustificationType(), juce::Justification (juce::Justification::bottomLeft));

    EXPECT_EQ (ui.label ("outputNameLabel").getText(), "Output Name");
    EXPECT_FLOAT_EQ (ui.label ("outputNameLabel").getFont().getHeight(), 13.0f);
    EXPECT_FLOAT_EQ (ui.label ("outputFolderLabel").getFont().getHeight(), 15.0f);

    auto& validation = ui.label ("validationLabel");
    EXPECT_EQ (validation.findColour (juce::Label::textColourId), juce::Colours::orange);
    EXPECT_FLOAT_EQ (validation.getFont().getHeight(), 13.0f);

    auto& log = ui.textEditor ("logView");
    EXPECT_TRUE (log.isMultiLine());
    EXPECT_TRUE (log.isReadOnly());
    EXPECT_TRUE (log.areScrollbarsShown());
    EXPECT_FALSE (log.isCaretVisible());
    EXPECT_EQ (log.findColour (juce::TextEditor::backgroundColourId), juce::Colour (0xff1a1a1a));
    EXPECT_EQ (log.findColour (juce::TextEditor::textColourId), juce::Colours::lightgreen);
}

//==============================================================================
TEST (SettingsPanel, ValidationLineListsEveryFailedRuleAndBlocksGenerate)
{
    ComponentUnderTest ui;

    ui.slider ("startFrequencySlider").setValue (20000.0, juce::sendNotificationSync);
    ui.slider ("endFrequencySlider").setValue (100.0, juce::sendNotificationSync);
    ui.slider ("sweepTimeSlider").setValue (0.1, juce::sendNotificationSync);
    ui.slider ("fadeOutSlider").setValue (0.1, juce::sendNotificationSync);

    auto invalid = SweepParameters::defaults();
    invalid.startFrequencyHz = 20000.0;
    invalid.endFrequencyHz = 100.0;
    invalid.sweepTimeSeconds = 0.1;
    invalid.fadeOutSeconds = 0.1;
    const auto messages = invalid.validate();
    ASSERT_GE (messages.size(), 2);

    EXPECT_EQ (ui.label ("validationLabel").getText(), messages.joinIntoString (" | "));
    EXPECT_FALSE (ui.isEnabled ("generateButton"));

    ui.slider ("startFrequencySlider").setValue (20.0, juce::sendNotificationSync);
    ui.slider ("endFrequencySlider").setValue (20000.0, juce::sendNotificationSync);
    ui.slider ("fadeOutSlider").setValue (0.0, juce::sendNotificationSync);
    ui.slider ("sweepTimeSlider").setValue (10.0, juce::sendNotificationSync);

    EXPECT_TRUE (ui.label ("validationLabel").getText().isEmpty());
    EXPECT_TRUE (ui.isEnabled ("generateButton"));
}

TEST (SettingsPanel, GenerateWithInvalidSettingsOnlyLogsAnError)
{
    ComponentUnderTest ui;
    ui.slider ("endFrequencySlider").setValue (30000.0, juce::sendNotificationSync);
    ASSERT_FALSE (ui.isEnabled ("generateButton"));

    ui.button ("generateButton").onClick();

    EXPECT_EQ (ui.logMessages().joinIntoString ("\n"),
               "Arvenstrom ready. Set parameters and click Generate.\n"
               "ERROR: Invalid parameters - fix highlighted issues first.");
    pumpFor (100);
    EXPECT_EQ (ui.logLines().size(), 2);
}

TEST (SettingsPanel, EverySweepShapingChangeDropsTheResult)
{
    struct Case
    {
        const char* controlId;
        double newValue; // a slider's value, or a combo box's item index
    };

    const Case cases[] {
        { "sweepTypeBox", 1 },
        { "startFrequencySlider", 30.0 },
        { "endFrequencySlider", 19000.0 },
        { "sweepTimeSlider", 5.0 },
        { "preSilenceSlider", 1.0 },
        { "postSilenceSlider", 2.0 },
        { "fadeInSlider", 0.1 },
        { "fadeOutSlider", 0.1 },
        { "fadeShapeBox", 1 },
        { "levelSlider", -6.0 },
        { "sampleRateBox", 0 },
        { "bitDepthBox", 2 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.controlId);
        ComponentUnderTest ui (servicesWithQuickGenerator());
        ASSERT_TRUE (ui.generate());
        expectResultReady (ui);

        if (auto* box = dynamic_cast<juce::ComboBox*> (ComponentUnderTest::findDescendant (ui.get(), c.controlId)))
            box->setSelectedItemIndex ((int) c.newValue, juce::sendNotificationSync);
        else
            ui.slider (c.controlId).setValue (c.newValue, juce::sendNotificationSync);

        expectNoResult (ui);
        EXPECT_TRUE (ui.isEnabled ("generateButton"));
    }
}

TEST (SettingsPanel, TypedValuesAreReadWithTheirUnitsThenClampedAndSnapped)
{
    struct Case
    {
        const char* sliderId;
        double before;
        juce::String typed;
        double after;
        const char* shown;
    };

    const Case cases[] {
        { "levelSlider", -3.0, typographicMinus + "6", -6.0, "-6.0 dBFS" },
        { "levelSlider", -3.0, "-6.04 dB", -6.0, "-6.0 dBFS" },
        { "levelSlider", -3.0, "1e9", 0.0, "0.0 dBFS" },
        { "levelSlider", -3.0, "-75", -60.0, "-60.0 dBFS" },
        { "endFrequencySlider", 10000.0, "20 kHz", 20000.0, "20000 Hz" },
        { "startFrequencySlider", 20.0, "2e4", 20000.0, "20000 Hz" },
        { "startFrequencySlider", 20.0, "1e9 Hz", 20000.0, "20000 Hz" },
        { "sweepTimeSlider", 10.0, "0,04 s", 0.1, "0.1 s" },
        { "postSilenceSlider", 3.0, "1500 ms", 1.5, "1.5 s" },
        { "fadeInSlider", 0.05, "0,5", 0.5, "0.500 s" },
        { "fadeOutSlider", 0.0, "12.6 MS", 0.013, "0.013 s" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.sliderId) + ": " + c.typed);
        ComponentUnderTest ui (servicesWithQuickGenerator());
        auto& slider = ui.slider (c.sliderId);
        slider.setValue (c.before, juce::sendNotificationSync);
        ASSERT_TRUE (ui.generate());
        ValueChangeCounter changes (slider);

        typeIntoValueBox (slider, c.typed);

        EXPECT_DOUBLE_EQ (slider.getValue(), c.after);
        EXPECT_EQ (valueBoxOf (slider).getText(), c.shown);
        EXPECT_EQ (changes.count, 1);
        expectNoResult (ui);
    }
}

TEST (SettingsPanel, TextThatIsNoValueChangesNothing)
{
    struct Case
    {
        const char* sliderId;
        juce::String typed;
    };

    const Case cases[] {
        { "levelSlider", "abc" },
        { "levelSlider", "" },
        { "levelSlider", "   " },
        { "levelSlider", "nan" },
        { "levelSlider", "-inf" },
        { "levelSlider", typographicMinus + typographicMinus + "6" },
        { "levelSlider", "-6 Hz" },
        { "levelSlider", "-6,5.1" },
        { "levelSlider", "-6 dBFS x" },
        { "endFrequencySlider", "20 s" },
        { "endFrequencySlider", "20 k" },
        { "sweepTimeSlider", "1e400" },
        { "fadeInSlider", "5 dB" },
    };

    ComponentUnderTest ui (servicesWithQuickGenerator());
    ASSERT_TRUE (ui.generate());
    const auto validationText = ui.label ("validationLabel").getText();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.sliderId) + ": " + c.typed);
        auto& slider = ui.slider (c.sliderId);
        const auto value = slider.getValue();
        const auto shown = valueBoxOf (slider).getText();
        ValueChangeCounter changes (slider);

        typeIntoValueBox (slider, c.typed);

        EXPECT_EQ (slider.getValue(), value);
        EXPECT_EQ (valueBoxOf (slider).getText(), shown);
        EXPECT_EQ (changes.count, 0);
        EXPECT_EQ (ui.label ("validationLabel").getText(), validationText);
        expectResultReady (ui);
    }
}

TEST (SettingsPanel, EveryValueBoxReadsItsOwnTextBackAsItsValue)
{
    ComponentUnderTest ui;

    for (auto* id : { "startFrequencySlider", "endFrequencySlider", "sweepTimeSlider", "preSilenceSlider",
                      "postSilenceSlider", "fadeInSlider", "fadeOutSlider", "levelSlider" })
    {
        auto& slider = ui.slider (id);

        for (auto proportion : { 0.0, 0.001, 0.37, 0.5, 0.999, 1.0 })
        {
            slider.setValue (slider.proportionOfLengthToValue (proportion), juce::dontSendNotification);
            const auto value = slider.getValue();
            const auto text = slider.getTextFromValue (value);
            SCOPED_TRACE (juce::String (id) + ": " + text);

            // Read back and snapped as the slider snaps typed values, it is the same value.
            EXPECT_EQ (slider.getNormalisableRange().snapToLegalValue (slider.getValueFromText (text)), value);
        }
    }
}

TEST (SettingsPanel, OutputNameAndFolderChangesKeepTheResult)
{
    TemporaryFolder folder;
    auto chooser = std::make_shared<FakeFolderChooser>();
    chooser->answerWith (folder.get());

    auto services = servicesWithQuickGenerator();
    services.chooseOutputFolder = chooser->asFunction();
    ComponentUnderTest ui (std::move (services));
    ASSERT_TRUE (ui.generate());

    ui.textEditor ("outputNameEditor").setText ("Room A");
    pumpFor (50);
    expectResultReady (ui);

    ui.click ("chooseFolderButton");
    ASSERT_TRUE (pumpUntil ([&] { return ui.label ("outputFolderLabel").getText() == folder.get().getFullPathName(); }));
    expectResultReady (ui);
    EXPECT_EQ (chooser->getTimesOpened(), 1);
    EXPECT_EQ (ui.countLogMessages ("Exporting files..."), 0);
}

TEST (SettingsPanel, CancelledFolderDialogChangesNothing)
{
    auto chooser = std::make_shared<FakeFolderChooser>();
    auto services = servicesWithoutAudioDevice();
    services.chooseOutputFolder = chooser->asFunction();
    ComponentUnderTest ui (std::move (services));

    ui.click ("chooseFolderButton");
    ASSERT_TRUE (pumpUntil ([&] { return chooser->getTimesOpened() == 1; }));
    pumpFor (50);

    EXPECT_TRUE (ui.label ("outputFolderLabel").getText().isEmpty());
    EXPECT_EQ (ui.logLines().size(), 1);
}
