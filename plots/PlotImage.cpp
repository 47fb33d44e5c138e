#include "plots/PlotImage.h"

namespace
{
juce::Result writePng (const juce::Image& image, const juce::File& file)
{
    juce::FileOutputStream stream (file);

    if (stream.failedToOpen())
        return stream.getStatus();

    const auto encoded = juce::PNGImageFormat().writeImageToStream (image, stream);
    stream.flush();

    if (stream.getStatus().failed())
        return stream.getStatus();

    return encoded ? juce::Result::ok() : juce::Result::fail ("the picture could not be encoded");
}
} // namespace

juce::Image renderPlotImage (const PlotDrawing& draw, int width, int height)
{
    juce::Image image (juce::Image::RGB, width, height, true, juce::SoftwareImageType());
    juce::Graphics g (image);
    draw (g, image.getBounds());
    return image;
}

juce::Result writePngFile (const juce::Image& image, const juce::File& file)
{
    const juce::TemporaryFile temporary (file, juce::TemporaryFile::useHiddenFile);

    if (const auto written = writePng (image, temporary.getFile()); written.failed())
        return juce::Result::fail (file.getFullPathName() + ": " + written.getErrorMessage());

    if (! temporary.overwriteTargetFileWithTemporary())
        return juce::Result::fail (file.getFullPathName() + ": the file could not be replaced");

    return juce::Result::ok();
}

std::function<juce::Result (const juce::File& file)> pngWriter (const PlotDrawing& draw)
{
    return [draw] (const juce::File& file) { return writePngFile (renderPlotImage (draw), file); };
}

std::function<juce::Result (const juce::File& file)> pngWriter (const juce::Image& image)
{
    return [image] (const juce::File& file) { return writePngFile (image, file); };
}
