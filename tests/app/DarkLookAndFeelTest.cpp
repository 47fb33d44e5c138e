/*
 * Checks the colours a DarkLookAndFeel returns and the button background it paints. Colours are
 * looked up directly, against a fixed table or against a plain LookAndFeel_V4. For the painting,
 * drawButtonBackground runs the look-and-feel on a RecordingRenderer, which notes each rounded
 * rectangle and still renders it, so a test can examine the shapes, the resulting pixels or both.
 * The tests rely on the order of the recorded shapes: the fill comes first and the outline last.
 */
#include "app/DarkLookAndFeel.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
//==============================================================================
struct ColourCase
{
    // Only labels the failure message.
    const char* name;
    int colourId;
    juce::uint32 argb;
};

// Every value is opaque, with ff as its alpha byte. A colour changed in the look-and-feel on
// purpose has to be changed here as well.
const ColourCase replacedColours[] = {
    { "window background", juce::ResizableWindow::backgroundColourId, 0xff212121 },
    { "list background", juce::ListBox::backgroundColourId, 0xff1c1c1c },
    { "group outline", juce::GroupComponent::outlineColourId, 0xff404040 },
    { "group text", juce::GroupComponent::textColourId, 0xffffffff },
    { "label text", juce::Label::textColourId, 0xffffffff },
    { "button", juce::TextButton::buttonColourId, 0xff2d2d2d },
    { "button text", juce::TextButton::textColourOffId, 0xffffffff },
    { "alert background", juce::AlertWindow::backgroundColourId, 0xff212121 },
    { "alert text", juce::AlertWindow::textColourId, 0xffffffff },
    { "alert outline", juce::AlertWindow::outlineColourId, 0xff404040 },
    { "menu background", juce::PopupMenu::backgroundColourId, 0xff1c1c1c },
    { "menu text", juce::PopupMenu::textColourId, 0xffffffff },
};

TEST (DarkLookAndFeel, ReplacesTheTwelvePaletteColours)
{
    DarkLookAndFeel lookAndFeel;

    for (const auto& c : replacedColours)
        EXPECT_EQ (lookAndFeel.findColour (c.colourId).getARGB(), c.argb) << c.name;
}

TEST (DarkLookAndFeel, KeepsTheDarkSchemeForEveryOtherColour)
{
    DarkLookAndFeel lookAndFeel;
    juce::LookAndFeel_V4 framework;

    // The ids come from enums of different classes; the casts give the list a single element type,
    // without which the loop would not compile.
    for (const auto id : { (int) juce::Slider::thumbColourId,
                           (int) juce::Slider::trackColourId,
                           (int) juce::ComboBox::backgroundColourId,
                           (int) juce::TextEditor::backgroundColourId,
                           (int) juce::TextButton::buttonOnColourId,
                           (int) juce::TextButton::textColourOnId,
                           (int) juce::PopupMenu::highlightedBackgroundColourId })
        EXPECT_EQ (lookAndFeel.findColour (id), framework.findColour (id)) << "colour id 0x" << std::hex << id;
}

//==============================================================================
/** Renders into an image like the real renderer, and remembers the rounded rectangles drawn
    and the colour each was drawn in. */
class RecordingRenderer final : public juce::LowLevelGraphicsSoftwareRenderer
{
public:
    // One recorded call. A fill has no line, so its lineThickness is 0.
    struct Shape
    {
        bool filled;
        juce::Rectangle<float> area;
        float cornerSize;
        float lineThickness;
        juce::Colour colour;
    };

    using LowLevelGraphicsSoftwareRenderer::LowLevelGraphicsSoftwareRenderer;

    // The rounded rectangle calls carry no colour of their own, so the colour of the latest fill
    // is remembered here for the shapes that follow.
    void setFill (const juce::FillType& fill) override
    {
        currentColour = fill.colour;
        LowLevelGraphicsSoftwareRenderer::setFill (fill);
    }

    void fillRoundedRectangle (const juce::Rectangle<float>& area, float cornerSize) override
    {
        // Recording comes on top of the real drawing: without the call to the base class the image
        // would stay empty and the pixel checks would fail.
        shapes.push_back ({ true, area, cornerSize, 0.0f, currentColour });
        LowLevelGraphicsSoftwareRenderer::fillRoundedRectangle (area, cornerSize);
    }

    void drawRoundedRectangle (const juce::Rectangle<float>& area, float cornerSize, float lineThickness) override
    {
        shapes.push_back ({ false, area, cornerSize, lineThickness, currentColour });
        LowLevelGraphicsSoftwareRenderer::drawRoundedRectangle (area, cornerSize, lineThickness);
    }

    // In the order of painting, so a later entry lies over an earlier one.
    std::vector<Shape> shapes;

private:
    juce::Colour currentColour;
};

struct ButtonDrawing
{
    std::vector<RecordingRenderer::Shape> shapes;
    juce::Image image;
};

// Paints one button background off screen. Hover and press are passed in as flags, so no mouse
// events or visible window are needed; the button supplies its size and its own properties.
ButtonDrawing drawButtonBackground (juce::LookAndFeel& lookAndFeel,
                                    juce::Button& button,
                                    juce::Colour background,
                                    bool highlighted,
                                    bool down)
{
    // The last argument clears the image to transparent, so any opaque pixel found later was
    // painted by the look-and-feel.
    ButtonDrawing drawing { {}, juce::Image (juce::Image::ARGB, button.getWidth(), button.getHeight(), true) };
    RecordingRenderer renderer (drawing.image);

    {
        // The Graphics object only refers to the renderer, so it lives in an inner scope and is
        // gone before the results are read.
        juce::Graphics g (renderer);
        lookAndFeel.drawButtonBackground (g, button, background, highlighted, down);
    }

    drawing.shapes = renderer.shapes;
    return drawing;
}

// The same greys as the button and group outline entries of the palette table.
const juce::Colour buttonGrey { 0xff2d2d2d };
const juce::Colour outlineGrey { 0xff404040 };

//==============================================================================
struct GeometryCase
{
    // The area is the height less one pixel at the top and bottom, and the radius is the smaller
    // of 6 and half the area's height. A height of 13 gives 13 - 2 = 11 and 11 / 2 = 5.5; a height
    // of 30 gives 28, whose half, 14, is capped at 6.
    int height;
    float areaHeight;
    float cornerRadius;
};

class DarkButtonGeometry : public ::testing::TestWithParam<GeometryCase>
{
};

TEST_P (DarkButtonGeometry, InsetsByOnePixelAndRoundsAtMostSixPixels)
{
    const auto& c = GetParam();
    DarkLookAndFeel lookAndFeel;
    juce::TextButton button ("Generate");
    button.setSize (120, c.height);

    const auto drawing = drawButtonBackground (lookAndFeel, button, buttonGrey, false, false);
    // The width loses a pixel on each side as well: 120 - 2 = 118.
    const juce::Rectangle<float> expectedArea { 1.0f, 1.0f, 118.0f, c.areaHeight };

    // Must stop the test on failure, because the checks below index both shapes.
    ASSERT_EQ (drawing.shapes.size(), 2u) << "a fill and an outline";
    for (const auto& shape : drawing.shapes)
    {
        EXPECT_EQ (shape.area, expectedArea);
        EXPECT_FLOAT_EQ (shape.cornerSize, c.cornerRadius);
    }
    // The fill has to come before the outline, or it would paint over the inner part of the line.
    EXPECT_TRUE (drawing.shapes[0].filled);
    EXPECT_FALSE (drawing.shapes[1].filled);
    EXPECT_FLOAT_EQ (drawing.shapes[1].lineThickness, 1.0f);
}

// Height 30 reaches the cap, 13 and 10 stay below it, and 2 leaves an area of no height, where
// both shapes are still expected with a radius of 0. The height forms the test's name, so each
// case needs a different one.
INSTANTIATE_TEST_SUITE_P (Heights,
                          DarkButtonGeometry,
                          ::testing::Values (GeometryCase { 30, 28.0f, 6.0f },
                                             GeometryCase { 13, 11.0f, 5.5f },
                                             GeometryCase { 10, 8.0f, 4.0f },
                                             GeometryCase { 2, 0.0f, 0.0f }),
                          [] (const auto& testInfo) { return "Height" + std::to_string (testInfo.param.height); });

//==============================================================================
struct StateCase
{
    const char* name;
    bool highlighted;
    bool down;
    float overlayAlpha; // 0: no overlay
};

class DarkButtonStates : public ::testing::TestWithParam<StateCase>
{
};

TEST_P (DarkButtonStates, OverlaysWhiteForHoverAndPress)
{
    const auto& c = GetParam();
    DarkLookAndFeel lookAndFeel;
    juce::TextButton button ("Play");
    button.setSize (100, 30);

    const auto drawing = drawButtonBackground (lookAndFeel, button, buttonGrey, c.highlighted, c.down);

    // The outline is left out, which leaves the base colour and, on hover or press, the overlay.
    std::vector<juce::Colour> fills;
    for (const auto& shape : drawing.shapes)
        if (shape.filled)
            fills.push_back (shape.colour);

    ASSERT_FALSE (fills.empty());
    EXPECT_EQ (fills.front(), buttonGrey);

    // The exact comparison works because the 0 comes straight from the table and is not computed.
    if (c.overlayAlpha == 0.0f)
    {
        EXPECT_EQ (fills.size(), 1u);
    }
    else
    {
        ASSERT_EQ (fills.size(), 2u);
        EXPECT_EQ (fills[1], juce::Colours::white.withAlpha (c.overlayAlpha));
    }

    // What the user sees in the middle of the button: the grey, lightened by the overlay.
    const auto expected = buttonGrey.overlaidWith (juce::Colours::white.withAlpha (c.overlayAlpha));
    // With the grey at 45, an overlay of 0.08 gives about 45 + 0.08 * 210 = 62 and one of 0.14
    // about 74. The tolerance of 1 absorbs rounding to 8 bits.
    const auto centre = drawing.image.getPixelAt (50, 15);
    EXPECT_NEAR (centre.getRed(), expected.getRed(), 1);
    EXPECT_NEAR (centre.getGreen(), expected.getGreen(), 1);
    EXPECT_NEAR (centre.getBlue(), expected.getBlue(), 1);
    EXPECT_EQ (centre.getAlpha(), 255);
}

// A press wins over hover: with both flags set the overlay is 0.14, not the sum of the two. The
// names become part of the test names, so they may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P (States,
                          DarkButtonStates,
                          ::testing::Values (StateCase { "Normal", false, false, 0.0f },
                                             StateCase { "Highlighted", true, false, 0.08f },
                                             StateCase { "Down", false, true, 0.14f },
                                             StateCase { "DownAndHighlighted", true, true, 0.14f }),
                          [] (const auto& testInfo) { return std::string (testInfo.param.name); });

//==============================================================================
TEST (DarkButtonBackground, DrawsTheColourItIsGivenAndTheButtonsOwnOutline)
{
    // Declared first so that it is destroyed last: the button still points to it when the button
    // goes.
    DarkLookAndFeel lookAndFeel;
    juce::Component panel;
    juce::TextButton button ("Export WAVs");
    panel.addAndMakeVisible (button);
    button.setSize (100, 30);
    // With no colour set on the button itself, its lookup falls back to this look-and-feel, which
    // supplies the outline grey expected below.
    button.setLookAndFeel (&lookAndFeel);

    // A colour set on the parent is not inherited by the button's outline.
    panel.setColour (juce::GroupComponent::outlineColourId, juce::Colours::red);
    const auto inherited = drawButtonBackground (lookAndFeel, button, juce::Colours::green, false, false);
    EXPECT_EQ (inherited.shapes.front().colour, juce::Colours::green);
    EXPECT_EQ (inherited.shapes.back().colour, outlineGrey);

    // Set on the button itself, the same colour id takes precedence over the look-and-feel.
    button.setColour (juce::GroupComponent::outlineColourId, juce::Colours::yellow);
    const auto own = drawButtonBackground (lookAndFeel, button, juce::Colours::green, false, false);
    EXPECT_EQ (own.shapes.back().colour, juce::Colours::yellow);
}

TEST (DarkButtonBackground, DrawsDisabledAndConnectedButtonsLikeAnyOther)
{
    DarkLookAndFeel lookAndFeel;
    juce::TextButton plain ("Stop");
    plain.setSize (90, 30);
    juce::TextButton other ("Stop");
    other.setSize (90, 30);
    other.setEnabled (false);
    // The stock V4 background squares off connected corners and fades a disabled button, so these
    // settings would show up if that drawing were used.
    other.setConnectedEdges (juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight);
    other.setWantsKeyboardFocus (true);

    for (const auto highlighted : { false, true })
    {
        const auto expected = drawButtonBackground (lookAndFeel, plain, buttonGrey, highlighted, false);
        const auto drawn = drawButtonBackground (lookAndFeel, other, buttonGrey, highlighted, false);

        // Compares whole images, corners included. The assertion ends the test at the first
        // differing pixel instead of reporting up to 90 * 30 = 2700 of them.
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 90; ++x)
                ASSERT_EQ (drawn.image.getPixelAt (x, y), expected.image.getPixelAt (x, y)) << x << ", " << y;
    }
}
}
