#include "CliRunner.h"
#include "TestFolders.h"

#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

namespace
{
TEST (PlotFiles, ArePicturesOf1200By700OnTheDarkBackground)
{
    const ScratchFolder folder;
    ASSERT_EQ (runCli ({ "generate", "--time", "1", "--post", "0.5", "--format", "float32", "-n", "s" }, folder.get()).exitStatus, 0);

    const auto run = runCli ({ "deconvolve", "s_sweep.wav", "--time", "1", "--post", "0.5", "--plot", "plots/m" }, folder.get());
    EXPECT_EQ (run.exitStatus, 1) << "the folder of the prefix must exist";

    (folder / "plots").createDirectory();
    const auto drawn = runCli ({ "deconvolve", "s_sweep.wav", "--time", "1", "--post", "0.5", "--plot", "plots/m" }, folder.get());
    ASSERT_EQ (drawn.exitStatus, 0) << drawn.errors;
    EXPECT_EQ (namesIn (folder / "plots"), (juce::StringArray { "m_distortion.png", "m_etc.png", "m_magnitude.png" }));

    for (const auto* name : { "m_distortion.png", "m_etc.png", "m_magnitude.png" })
    {
        const auto image = juce::ImageFileFormat::loadFrom ((folder / "plots").getChildFile (name));
        ASSERT_TRUE (image.isValid()) << name;
        EXPECT_EQ (image.getWidth(), 1200) << name;
        EXPECT_EQ (image.getHeight(), 700) << name;
        EXPECT_EQ (image.getPixelAt (0, 0).getARGB(), 0xff212121u) << name;
    }
}

TEST (PlotFiles, TheDistortionPlotCanShowPercent)
{
    const ScratchFolder folder;
    ASSERT_EQ (runCli ({ "generate", "--time", "1", "--post", "0.5", "--format", "float32", "-n", "s" }, folder.get()).exitStatus, 0);

    const juce::StringArray deconvolve { "deconvolve", "s_sweep.wav", "--time", "1", "--post", "0.5", "--distortion-scale" };
    auto percent = deconvolve;
    percent.addArray ({ "percent", "--plot", "percent" });
    auto decibels = deconvolve;
    decibels.addArray ({ "db", "--plot", "decibels" });
    ASSERT_EQ (runCli (percent, folder.get()).exitStatus, 0);
    ASSERT_EQ (runCli (decibels, folder.get()).exitStatus, 0);

    juce::MemoryBlock percentBytes, decibelBytes;
    (folder / "percent_distortion.png").loadFileAsData (percentBytes);
    (folder / "decibels_distortion.png").loadFileAsData (decibelBytes);
    EXPECT_GT (percentBytes.getSize(), 0u);
    EXPECT_FALSE (percentBytes == decibelBytes);
}
} // namespace
