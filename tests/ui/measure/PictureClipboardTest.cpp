#include "UiTestSupport.h"
#include "app/ImageClipboard.h"
#include "plots/PlotFrame.h"
#include "ui/measure/PictureCopyTarget.h"
#include "ui/measure/RenderedPlots.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
/** A rising line over a linear axis, in a colour of its own per plot so that pictures differ. */
ExplorablePlot clipboardTestPlot (juce::Colour colour)
{
    ExplorablePlot plot;
    plot.fullView = { { 0.0, 100.0 }, { -40.0, 10.0 } };
    plot.curves.push_back ({ "Line", { 0.0, 100.0 }, { -40.0, 10.0 } });
    plot.draw = [colour, full = plot.fullView] (juce::Graphics& g, juce::Rectangle<int> bounds, const std::optional<PlotView>& view)
    {
        const PlotFrame frame (bounds, PlotAxis::linear ("Time (ms)", full.x.getStart(), full.x.getEnd(), 5),
                               PlotAxis::linear ("Level (dB)", full.y.getStart(), full.y.getEnd(), 6), view);
        frame.drawFrame (g, "Line");
        frame.drawCurve (g, { 0.0, 100.0 }, { -40.0, 10.0 }, colour, 3.0f);
    };
    return plot;
}

/** What another program reads from the clipboard as type target, through xclip; nothing when
    the clipboard does not offer it. The message loop runs meanwhile, for it serves the request. */
std::optional<juce::MemoryBlock> readClipboard (const juce::String& target)
{
    TemporaryFolder folder;
    const auto file = folder.get().getChildFile ("clipboard");
    juce::ChildProcess xclip;

    if (! xclip.start (juce::StringArray { "sh", "-c", "exec xclip -selection clipboard -t " + target + " -o > " + file.getFullPathName().quoted ('\'') }, 0))
        return std::nullopt;

    if (! pumpUntil ([&xclip] { return ! xclip.isRunning(); }, 20000) || xclip.getExitCode() != 0)
        return std::nullopt;

    juce::MemoryBlock data;
    file.loadFileAsData (data);
    return data;
}

juce::Image readClipboardPicture()
{
    const auto png = readClipboard ("image/png");
    return png.has_value() ? juce::PNGImageFormat::loadFrom (png->getData(), png->getSize()) : juce::Image();
}

/** Counts the pixels that differ between two pictures of the same size; -1 when the sizes differ. */
int differingPixels (const juce::Image& a, const juce::Image& b)
{
    if (! a.isValid() || ! b.isValid() || a.getBounds() != b.getBounds())
        return -1;

    int differing = 0;

    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            differing += a.getPixelAt (x, y).getARGB() != b.getPixelAt (x, y).getARGB() ? 1 : 0;

    return differing;
}

/** An explorable plot in a window of its own, whose pictures go to the program's clipboard as
    the measurement window's do. */
class ClipboardPlotWindow final : public juce::Component,
                                  public PictureCopyTarget
{
public:
    explicit ClipboardPlotWindow (juce::Colour colour, bool clipboardAtHand = true)
        : canCopy (clipboardAtHand)
    {
        plots.setPlots ({ { "line", clipboardTestPlot (colour) } });
        addAndMakeVisible (plots);
        setSize (500, 300);
        addToDesktop (juce::ComponentPeer::windowIsTemporary);
        setVisible (true);
        pumpUntil ([this] { return plots.isUpToDate(); });
    }

    ~ClipboardPlotWindow() override { removeFromDesktop(); }

    bool canCopyPictures() const override { return canCopy; }

    void copyPicture (const juce::Image& picture) override
    {
        copied = Platform::ImageClipboard::getInstance().copy (picture);
    }

    void resized() override { plots.setBounds (getLocalBounds()); }

    PlotExplorer& explorer() { return *dynamic_cast<PlotExplorer*> (ComponentUnderTest::findDescendant (plots, "linePlot")); }

    void chooseCopyPicture()
    {
        auto menu = explorer().viewMenu();

        for (juce::PopupMenu::MenuItemIterator item (menu); item.next();)
            if (item.getItem().text == "Copy picture")
                return item.getItem().action();

        FAIL() << "no item Copy picture";
    }

    /** The plot drawn over a view as the test expects to see it, at the explorer's size. */
    juce::Image expectedPicture (juce::Colour colour, PlotView view)
    {
        const auto plot = clipboardTestPlot (colour);
        return renderPlotImage ([&] (juce::Graphics& g, juce::Rectangle<int> bounds) { plot.draw (g, bounds, view); },
                                explorer().getWidth(), explorer().getHeight());
    }

    bool offersCopy()
    {
        auto menu = explorer().viewMenu();

        for (juce::PopupMenu::MenuItemIterator item (menu); item.next();)
            if (item.getItem().text == "Copy picture")
                return true;

        return false;
    }

    const bool canCopy;
    RenderedPlots plots { RenderedPlots::Layout::rows, "nothing" };
    bool copied = false;
};

TEST (PictureClipboard, APlotsMenuCopiesThePictureAsShownForOtherProgramsToPaste)
{
    const auto colour = juce::Colours::orange;
    ClipboardPlotWindow window (colour);
    const PlotView zoomed { { 20.0, 60.0 }, { -30.0, 0.0 } };
    window.explorer().setView (zoomed);
    pumpUntil ([&window] { return window.plots.isUpToDate(); });

    window.chooseCopyPicture();
    ASSERT_TRUE (window.copied);

    const auto targets = readClipboard ("TARGETS");
    ASSERT_TRUE (targets.has_value());
    EXPECT_EQ (juce::StringArray::fromLines (targets->toString().trim()), juce::StringArray ({ "TARGETS", "image/png" }));

    const auto pasted = readClipboardPicture();
    ASSERT_TRUE (pasted.isValid());
    EXPECT_EQ (pasted.getBounds(), window.explorer().getLocalBounds());
    EXPECT_EQ (differingPixels (pasted, window.expectedPicture (colour, zoomed)), 0);
    EXPECT_GT (differingPixels (pasted, window.expectedPicture (colour, clipboardTestPlot (colour).fullView)), 0);

    // Another type is refused, as xclip reports by failing.
    EXPECT_FALSE (readClipboard ("UTF8_STRING").has_value());
}

TEST (PictureClipboard, TheClipboardStaysOursUntilTheNextCopyReplacesIt)
{
    ClipboardPlotWindow first (juce::Colours::orange);
    first.chooseCopyPicture();
    const auto firstPicture = first.explorer().picture();
    pumpFor (300);
    EXPECT_EQ (differingPixels (readClipboardPicture(), firstPicture), 0);
    EXPECT_EQ (differingPixels (readClipboardPicture(), firstPicture), 0);

    ClipboardPlotWindow second (juce::Colours::cyan);
    second.chooseCopyPicture();
    EXPECT_EQ (differingPixels (readClipboardPicture(), second.explorer().picture()), 0);
}

TEST (PictureClipboard, ThePlotsOfferNoCopyWhereNoClipboardTakesPictures)
{
    ClipboardPlotWindow window (juce::Colours::orange, false);
    EXPECT_FALSE (window.offersCopy());

    // Nor does a plot outside any window that copies.
    RenderedPlots plots (RenderedPlots::Layout::rows, "nothing");
    plots.setPlots ({ { "line", clipboardTestPlot (juce::Colours::orange) } });
    auto* explorer = dynamic_cast<PlotExplorer*> (ComponentUnderTest::findDescendant (plots, "linePlot"));
    ASSERT_NE (explorer, nullptr);
    EXPECT_EQ (explorer->viewMenu().getNumItems(), 1); // the full view alone
}

TEST (PictureClipboard, APictureLargerThanOnePieceGoesInPieces)
{
    // Noise compresses badly: the PNG is many times the piece.
    juce::Image noise (juce::Image::ARGB, 120, 80, false);
    juce::Random random (7);

    for (int y = 0; y < noise.getHeight(); ++y)
        for (int x = 0; x < noise.getWidth(); ++x)
            noise.setPixelAt (x, y, juce::Colour ((juce::uint32) random.nextInt() | 0xff000000u));

    Platform::ImageClipboard clipboard (4096);
    ASSERT_TRUE (clipboard.copy (noise));
    EXPECT_EQ (differingPixels (readClipboardPicture(), noise), 0);
}

TEST (PictureClipboard, WindowsBitmapsHoldTheirRowsFromTheBottomUpInBlueGreenRedAlpha)
{
    juce::Image image (juce::Image::ARGB, 2, 2, false);
    image.setPixelAt (0, 0, juce::Colour (0xff102030));
    image.setPixelAt (1, 0, juce::Colour (0xff405060));
    image.setPixelAt (0, 1, juce::Colour (0xff708090));
    image.setPixelAt (1, 1, juce::Colour (0xffa0b0c0));

    const auto dib = Platform::deviceIndependentBitmap (image);
    ASSERT_EQ (dib.getSize(), 40u + 2 * 2 * 4);

    juce::MemoryInputStream header (dib, false);
    EXPECT_EQ (header.readInt(), 40);     // the header's size
    EXPECT_EQ (header.readInt(), 2);      // width
    EXPECT_EQ (header.readInt(), 2);      // height, positive: from the bottom up
    EXPECT_EQ (header.readShort(), 1);    // planes
    EXPECT_EQ (header.readShort(), 32);   // bits a pixel
    EXPECT_EQ (header.readInt(), 0);      // BI_RGB
    EXPECT_EQ (header.readInt(), 16);     // the pixels' size

    const auto* pixels = static_cast<const juce::uint8*> (dib.getData()) + 40;
    const juce::uint8 expected[] = { 0x90, 0x80, 0x70, 0xff, 0xc0, 0xb0, 0xa0, 0xff,
                                     0x30, 0x20, 0x10, 0xff, 0x60, 0x50, 0x40, 0xff };
    EXPECT_TRUE (std::equal (std::begin (expected), std::end (expected), pixels));
}
} // namespace
