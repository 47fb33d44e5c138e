#include "TestFolders.h"

#include "plots/PlotImage.h"

#include <gtest/gtest.h>

namespace
{
juce::Image filledImage (juce::Colour colour)
{
    return renderPlotImage ([colour] (juce::Graphics& g, juce::Rectangle<int>) { g.fillAll (colour); }, 64, 32);
}

TEST (PngFile, HoldsThePicture)
{
    const ScratchFolder folder;
    const auto file = folder / "plot.png";

    ASSERT_TRUE (writePngFile (filledImage (juce::Colours::red), file).wasOk());

    const auto read = juce::ImageFileFormat::loadFrom (file);
    ASSERT_TRUE (read.isValid());
    EXPECT_EQ (read.getBounds(), juce::Rectangle<int> (64, 32));
    EXPECT_EQ (read.getPixelAt (10, 10).getARGB(), juce::Colours::red.getARGB());
    EXPECT_EQ (namesIn (folder.get()), juce::StringArray { "plot.png" }) << "no temporary file left";
}

TEST (PngFile, ReplacesAnOldPictureWhole)
{
    const ScratchFolder folder;
    const auto file = folder / "plot.png";
    file.replaceWithText (juce::String::repeatedString ("old", 100000));

    ASSERT_TRUE (writePngFile (filledImage (juce::Colours::blue), file).wasOk());

    EXPECT_EQ (juce::ImageFileFormat::loadFrom (file).getPixelAt (0, 0).getARGB(), juce::Colours::blue.getARGB());
    EXPECT_EQ (namesIn (folder.get()), juce::StringArray { "plot.png" });
}

TEST (PngFile, AFailureNamesTheFileAndLeavesNothing)
{
    const ScratchFolder folder;
    const ScopedTmpfs readOnly (folder / "ro", 1 << 20, ScopedTmpfs::readOnly);

    if (! readOnly.isMounted())
        GTEST_SKIP() << readOnly.whyNot();

    const auto file = readOnly.folder().getChildFile ("plot.png");
    const auto result = writePngFile (filledImage (juce::Colours::red), file);

    ASSERT_TRUE (result.failed());
    EXPECT_TRUE (result.getErrorMessage().startsWith (file.getFullPathName() + ": ")) << result.getErrorMessage();
    EXPECT_TRUE (result.getErrorMessage().contains ("Read-only file system")) << result.getErrorMessage();
    EXPECT_TRUE (namesIn (readOnly.folder()).isEmpty());
}
} // namespace
