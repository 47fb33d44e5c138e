#include "UiTestSupport.h"

#include <gtest/gtest.h>

namespace
{
    struct ExpectedBounds
    {
        const char* id;
        juce::Rectangle<int> bounds;
    };

    void expectBounds (ComponentUnderTest& ui, std::initializer_list<ExpectedBounds> table)
    {
        for (const auto& row : table)
            EXPECT_EQ (ui.find<juce::Component> (row.id).getBounds(), row.bounds) << row.id;
    }

    juce::Component& settingsPanel (ComponentUnderTest& ui)
    {
        return *ui.find<juce::Viewport> ("settingsViewport").getViewedComponent();
    }
} // namespace

TEST (Layout, WindowChildrenAtTheStartSize)
{
    ComponentUnderTest ui;

    expectBounds (ui, {
        { "titleLabel", { 8, 8, 1034, 30 } },
        { "settingsViewport", { 8, 38, 1034, 440 } },
        { "generateButton", { 8, 478, 120, 40 } },
        { "exportButton", { 136, 478, 120, 40 } },
        { "measureButton", { 505, 478, 120, 40 } },
        { "playButton", { 874, 478, 80, 40 } },
        { "stopButton", { 962, 478, 80, 40 } },
        { "logView", { 8, 526, 1034, 90 } },
        { "validationLabel", { 8, 616, 1034, 22 } },
    });
}

TEST (Layout, SettingsPanelAtTheStartSize)
{
    ComponentUnderTest ui;

    expectBounds (ui, {
        { "sweepSectionLabel", { 8, 18, 1034, 28 } },
        { "sweepTypeLabel", { 8, 52, 101, 28 } },
        { "sweepTypeBox", { 109, 52, 203, 28 } },
        { "startFrequencyLabel", { 8, 88, 101, 28 } },
        { "startFrequencySlider", { 109, 88, 203, 28 } },
        { "endFrequencyLabel", { 352, 88, 101, 28 } },
        { "endFrequencySlider", { 453, 88, 203, 28 } },
        { "timingSectionLabel", { 8, 124, 1034, 28 } },
        { "sweepTimeLabel", { 8, 158, 101, 28 } },
        { "sweepTimeSlider", { 109, 158, 203, 28 } },
        { "preSilenceLabel", { 352, 158, 101, 28 } },
        { "preSilenceSlider", { 453, 158, 203, 28 } },
        { "postSilenceLabel", { 696, 158, 101, 28 } },
        { "postSilenceSlider", { 797, 158, 203, 28 } },
        { "fadesSectionLabel", { 8, 194, 1034, 28 } },
        { "fadeInLabel", { 8, 228, 101, 28 } },
        { "fadeInSlider", { 109, 228, 203, 28 } },
        { "fadeOutLabel", { 352, 228, 101, 28 } },
        { "fadeOutSlider", { 453, 228, 203, 28 } },
        { "fadeShapeLabel", { 696, 228, 101, 28 } },
        { "fadeShapeBox", { 797, 228, 203, 28 } },
        { "formatSectionLabel", { 8, 264, 1034, 28 } },
        { "levelLabel", { 8, 298, 101, 28 } },
        { "levelSlider", { 109, 298, 203, 28 } },
        { "sampleRateLabel", { 352, 298, 101, 28 } },
        { "sampleRateBox", { 453, 298, 203, 28 } },
        { "bitDepthLabel", { 696, 298, 101, 28 } },
        { "bitDepthBox", { 797, 298, 203, 28 } },
        { "outputSectionLabel", { 8, 334, 1034, 28 } },
        { "outputNameLabel", { 8, 368, 101, 28 } },
        { "outputNameEditor", { 109, 368, 203, 28 } },
        { "chooseFolderButton", { 8, 404, 312, 28 } },
        { "outputFolderLabel", { 533, 404, 509, 28 } },
    });

    EXPECT_EQ (settingsPanel (ui).getBounds(), juce::Rectangle<int> (0, 0, 1034, 454));
}

TEST (Layout, EveryWidgetHasItsParent)
{
    ComponentUnderTest ui;
    auto& panel = settingsPanel (ui);

    juce::StringArray windowChildren;
    for (auto* child : ui.get().getChildren())
        windowChildren.add (child->getComponentID());

    EXPECT_EQ (windowChildren.joinIntoString (","),
               "settingsViewport,titleLabel,playButton,stopButton,logView,generateButton,exportButton,measureButton,validationLabel");
    EXPECT_EQ (panel.getNumChildComponents(), 33);

    for (auto* child : panel.getChildren())
        EXPECT_TRUE (child->isVisible()) << child->getComponentID();

    const auto& viewport = ui.find<juce::Viewport> ("settingsViewport");
    EXPECT_FALSE (viewport.isVerticalScrollBarShown());
    EXPECT_FALSE (viewport.isHorizontalScrollBarShown());
}

TEST (Layout, WiderWindowWidensTheColumnsUpToTheirLabelLimit)
{
    ComponentUnderTest ui;
    ui.get().setSize (1400, 650);

    // W = 1384: columns of 461, pairs of 421, labels capped at 110, controls 311.
    expectBounds (ui, {
        { "titleLabel", { 8, 8, 1384, 30 } },
        { "settingsViewport", { 8, 38, 1384, 440 } },
        { "generateButton", { 8, 478, 120, 40 } },
        { "exportButton", { 136, 478, 120, 40 } },
        { "measureButton", { 680, 478, 120, 40 } },
        { "playButton", { 1224, 478, 80, 40 } },
        { "stopButton", { 1312, 478, 80, 40 } },
        { "logView", { 8, 526, 1384, 90 } },
        { "validationLabel", { 8, 616, 1384, 22 } },
        { "sweepSectionLabel", { 8, 18, 1384, 28 } },
        { "fadeInLabel", { 8, 228, 110, 28 } },
        { "fadeInSlider", { 118, 228, 311, 28 } },
        { "fadeOutLabel", { 469, 228, 110, 28 } },
        { "fadeOutSlider", { 579, 228, 311, 28 } },
        { "fadeShapeLabel", { 930, 228, 110, 28 } },
        { "fadeShapeBox", { 1040, 228, 311, 28 } },
        { "chooseFolderButton", { 8, 404, 429, 28 } },
        { "outputFolderLabel", { 708, 404, 684, 28 } },
    });

    EXPECT_EQ (settingsPanel (ui).getBounds(), juce::Rectangle<int> (0, 0, 1384, 454));
}

TEST (Layout, TallerWindowGivesAllExtraHeightToTheSettings)
{
    ComponentUnderTest ui;
    ui.get().setSize (1050, 900);

    expectBounds (ui, {
        { "titleLabel", { 8, 8, 1034, 30 } },
        { "settingsViewport", { 8, 38, 1034, 690 } },
        { "generateButton", { 8, 728, 120, 40 } },
        { "exportButton", { 136, 728, 120, 40 } },
        { "measureButton", { 505, 728, 120, 40 } },
        { "playButton", { 874, 728, 80, 40 } },
        { "stopButton", { 962, 728, 80, 40 } },
        { "logView", { 8, 776, 1034, 90 } },
        { "validationLabel", { 8, 866, 1034, 22 } },
        { "sweepSectionLabel", { 8, 18, 1034, 28 } },
        { "outputNameEditor", { 109, 368, 203, 28 } },
        { "outputFolderLabel", { 533, 404, 509, 28 } },
    });

    EXPECT_EQ (settingsPanel (ui).getBounds(), juce::Rectangle<int> (0, 0, 1034, 454));
}

TEST (Layout, BackgroundIsTheWindowBackgroundColour)
{
    ComponentUnderTest ui;
    ui.get().setColour (juce::ResizableWindow::backgroundColourId, juce::Colour (0xff203040));

    const auto snapshot = ui.get().createComponentSnapshot ({ 0, 0, 1050, 650 }, false);

    // The margin and the gap above the log show nothing but the background.
    EXPECT_EQ (snapshot.getPixelAt (2, 2), juce::Colour (0xff203040));
    EXPECT_EQ (snapshot.getPixelAt (500, 521), juce::Colour (0xff203040));
}
