#include "UiTestSupport.h"

#include <gtest/gtest.h>

#include <regex>

TEST (StatusLog, NewLinesGoToTheEndEvenAfterTheUserSelectedText)
{
    // The held generation adds exactly one line meanwhile.
    ComponentWithGatedGenerator held;
    auto& ui = held.ui;
    auto& log = ui.textEditor ("logView");
    const auto textBefore = log.getText();

    log.setHighlightedRegion ({ 1, 12 });
    ASSERT_FALSE (log.getHighlightedRegion().isEmpty());

    ui.click ("generateButton");
    ASSERT_TRUE (ui.waitForLogMessage ("Generating sweep..."));

    const auto text = log.getText();
    EXPECT_TRUE (text.startsWith (textBefore));
    EXPECT_TRUE (std::regex_match (text.substring (textBefore.length()).toStdString(),
                                   std::regex (R"(\[\d\d:\d\d:\d\d\] Generating sweep\.\.\.\n)")));
    EXPECT_TRUE (log.getHighlightedRegion().isEmpty());
    EXPECT_EQ (log.getCaretPosition(), text.length());
}

TEST (StatusLog, TypingIntoTheLogHasNoEffect)
{
    ComponentUnderTest ui;
    auto& log = ui.textEditor ("logView");
    const auto textBefore = log.getText();

    log.keyPressed (juce::KeyPress ('x', {}, 'x'));
    log.keyPressed (juce::KeyPress (juce::KeyPress::backspaceKey));
    pumpFor (20);

    EXPECT_EQ (log.getText(), textBefore);
}

TEST (StatusLog, EveryLineOfAGenerationHasItsOwnTimeStamp)
{
    ComponentUnderTest ui;
    ASSERT_TRUE (ui.generate());

    const auto lines = ui.logLines();
    ASSERT_EQ (lines.size(), 4);

    for (const auto& line : lines)
        EXPECT_TRUE (std::regex_match (line.toStdString(), std::regex (R"(\[\d\d:\d\d:\d\d\] \S.*)"))) << line;
}

TEST (StatusLog, LinesAddedJustAfterTheLogLostFocusStay)
{
    // On losing focus the editor copies its text into its text value from the message loop,
    // and the value writes itself back into the editor a moment later: a line logged in
    // between (here by the click queued right behind the focus change) must survive that.
    ComponentUnderTest ui;
    auto& log = ui.textEditor ("logView");

    log.focusLost (juce::Component::focusChangedByMouseClick);
    ui.click ("generateButton");
    ASSERT_TRUE (ui.waitForLogMessage ("Zero-cross trim: 0 samples removed from the active sweep."));
    pumpFor (50);

    const auto messages = ui.logMessages();
    ASSERT_EQ (messages.size(), 4) << messages.joinIntoString ("\n");
    EXPECT_EQ (messages[1], "Generating sweep...");
}
