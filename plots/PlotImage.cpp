#include "plots/PlotImage.h"

#include "output/CheckedFileOutputStream.h"
#include "output/Interruption.h"

namespace
{
juce::Result writePng (const juce::Image& image, const juce::File& file)
{
    return writeCheckedFile (file, [&image] (juce::OutputStream& out) { return juce::PNGImageFormat().writeImageToStream (image, out); },
                             "the picture could not be encoded");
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
    const interruption::TrackedTemporaryFile temporary (file);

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
