#include "plots/SpectrogramPlot.h"

#include "analysis/Measurements.h"
#include "plots/PlotFrame.h"
#include "plots/PlotStyle.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace
{
constexpr double spectrogramRangeDb = 80.0;
constexpr double lowestShownSpectrogramHz = 20.0;
constexpr double highestShownSpectrogramHz = 20000.0;

constexpr float colourBarWidth = 180.0f;
constexpr float colourBarHeight = 12.0f;
constexpr float colourBarPadding = 10.0f;

// From dark violet through blue and green to yellow, evenly bright from step to step.
const juce::Colour spectrogramScale[] { juce::Colour { 0xff440154 }, juce::Colour { 0xff3b528b }, juce::Colour { 0xff21918c },
                                        juce::Colour { 0xff5ec962 }, juce::Colour { 0xfffde725 } };

const juce::Colour validityColour = PlotStyle::text.withAlpha (0.7f);

/** The time and frequency ranges shown. */
struct SpectrogramView
{
    double firstMs = 0.0, lastMs = 1.0;
    double lowHz = lowestShownSpectrogramHz, highHz = highestShownSpectrogramHz;

    /** The frequency at a proportion of the height, 0 at the bottom. */
    double frequencyAt (double proportion) const { return lowHz * std::pow (highHz / lowHz, proportion); }
};

SpectrogramView viewOf (const Spectrogram& spectrogram)
{
    SpectrogramView view;
    const auto nyquist = (spectrogram.numBins - 1) * spectrogram.binWidthHz;
    view.highHz = juce::jmax (2.0 * view.lowHz, juce::jmin (highestShownSpectrogramHz, nyquist));

    if (! spectrogram.frameTimesSeconds.empty())
    {
        view.firstMs = spectrogram.frameTimesSeconds.front() * 1000.0;
        view.lastMs = juce::jmax (spectrogram.frameTimesSeconds.back() * 1000.0, view.firstMs + 1.0);
    }

    return view;
}

/** The level that a pixel row shows in one frame: the loudest bin of the band that the row
    covers, or the level between the two nearest bins where the row is narrower than a bin. */
struct RowBins
{
    int first = 0, last = 0; // the bins of a row that spans more than one
    double centreBin = 0.0;

    float levelIn (const Spectrogram& spectrogram, int frame) const
    {
        if (last > first)
        {
            auto loudest = spectrogram.levelDb (frame, first);

            for (int k = first + 1; k <= last; ++k)
                loudest = std::max (loudest, spectrogram.levelDb (frame, k));

            return loudest;
        }

        const auto k = juce::jlimit (0, spectrogram.numBins - 2, (int) std::floor (centreBin));
        const auto fraction = (float) juce::jlimit (0.0, 1.0, centreBin - k);
        return spectrogram.levelDb (frame, k) * (1.0f - fraction) + spectrogram.levelDb (frame, k + 1) * fraction;
    }
};

std::vector<RowBins> rowBinsOf (const Spectrogram& spectrogram, const SpectrogramView& view, int numRows)
{
    std::vector<RowBins> rows ((size_t) numRows);
    const auto binOf = [&] (double hz) { return hz / spectrogram.binWidthHz; };

    for (int row = 0; row < numRows; ++row)
    {
        const auto bottom = 1.0 - (row + 1.0) / numRows;
        const auto top = 1.0 - (double) row / numRows;
        auto& bins = rows[(size_t) row];
        bins.first = juce::jlimit (0, spectrogram.numBins - 1, (int) std::ceil (binOf (view.frequencyAt (bottom))));
        bins.last = juce::jlimit (0, spectrogram.numBins - 1, (int) std::floor (binOf (view.frequencyAt (top))));
        bins.centreBin = binOf (view.frequencyAt (0.5 * (bottom + top)));
    }

    return rows;
}

int frameAt (const Spectrogram& spectrogram, double ms)
{
    const auto first = spectrogram.frameTimesSeconds.front() * 1000.0;
    const auto index = (int) std::lround ((ms - first) / (spectrogram.stepSeconds * 1000.0));
    return juce::jlimit (0, spectrogram.numFrames() - 1, index);
}

juce::Image levelImage (const Spectrogram& spectrogram, const SpectrogramView& view, juce::Rectangle<int> size)
{
    juce::Image image (juce::Image::RGB, juce::jmax (1, size.getWidth()), juce::jmax (1, size.getHeight()), true, juce::SoftwareImageType());

    if (spectrogram.numFrames() == 0 || spectrogram.numBins < 2)
        return image;

    const auto rows = rowBinsOf (spectrogram, view, image.getHeight());
    const auto topDb = *std::max_element (spectrogram.levelsDb.begin(), spectrogram.levelsDb.end());
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);

    for (int x = 0; x < image.getWidth(); ++x)
    {
        const auto ms = view.firstMs + (x + 0.5) / image.getWidth() * (view.lastMs - view.firstMs);
        const auto frame = frameAt (spectrogram, ms);

        for (int y = 0; y < image.getHeight(); ++y)
        {
            const auto level = rows[(size_t) y].levelIn (spectrogram, frame);
            pixels.setPixelColour (x, y, spectrogramColour ((level - (topDb - spectrogramRangeDb)) / spectrogramRangeDb));
        }
    }

    return image;
}

/** A dashed line across the plot at the lowest frequency that the window resolves. */
void markLowestValidFrequency (juce::Graphics& g, const PlotFrame& frame, const SpectrogramView& view, double hz)
{
    if (hz <= view.lowHz || hz >= view.highHz)
        return;

    const auto area = frame.getPlotArea();
    const auto y = frame.toScreen (view.firstMs, hz).y;
    const float dashes[] { 6.0f, 4.0f };
    g.setColour (validityColour);
    g.drawDashedLine ({ area.getX(), y, area.getRight(), y }, dashes, 2, 1.0f);
}

/** The colour scale with the levels at its ends and the window below it, in the top right
    corner. */
void drawColourBar (juce::Graphics& g, const PlotFrame& frame, const Spectrogram& spectrogram)
{
    g.setFont (PlotStyle::legendFont());
    const auto font = g.getCurrentFont();
    const auto windowText = "Window " + millisecondsText (spectrogram.windowSeconds) + ", valid above "
                          + hertzText (spectrogram.lowestValidFrequencyHz);
    const auto lineHeight = font.getHeight() + 4.0f;
    const auto width = juce::jmax (colourBarWidth, juce::GlyphArrangement::getStringWidth (font, windowText)) + 2.0f * colourBarPadding;
    const auto height = 2.0f * colourBarPadding + colourBarHeight + 2.0f * lineHeight;
    const auto area = frame.getPlotArea();
    const juce::Rectangle<float> box (area.getRight() - colourBarPadding - width, area.getY() + colourBarPadding, width, height);

    g.setColour (PlotStyle::background.withAlpha (0.9f));
    g.fillRoundedRectangle (box, 4.0f);
    g.setColour (PlotStyle::frame);
    g.drawRoundedRectangle (box, 4.0f, 1.0f);

    auto content = box.reduced (colourBarPadding);
    const auto bar = content.removeFromTop (colourBarHeight);

    for (int x = 0; x < (int) bar.getWidth(); ++x)
    {
        g.setColour (spectrogramColour ((x + 0.5) / bar.getWidth()));
        g.fillRect (juce::Rectangle<float> (bar.getX() + (float) x, bar.getY(), 1.0f, bar.getHeight()));
    }

    g.setColour (PlotStyle::text);
    const auto levels = content.removeFromTop (lineHeight);
    g.drawText ("-" + juce::String ((int) spectrogramRangeDb) + " dB", levels, juce::Justification::centredLeft);
    g.drawText ("peak", levels, juce::Justification::centredRight);
    g.setColour (validityColour);
    g.drawText (windowText, content.removeFromTop (lineHeight), juce::Justification::centredLeft);
}
} // namespace

juce::Colour spectrogramColour (double proportion)
{
    const auto position = juce::jlimit (0.0, 1.0, proportion) * (double) (std::size (spectrogramScale) - 1);
    const auto lower = juce::jmin ((size_t) position, std::size (spectrogramScale) - 2);
    return spectrogramScale[lower].interpolatedWith (spectrogramScale[lower + 1], (float) (position - (double) lower));
}

void drawSpectrogram (juce::Graphics& g, juce::Rectangle<int> bounds, const Spectrogram& spectrogram)
{
    const auto view = viewOf (spectrogram);
    const PlotFrame frame (bounds,
                           PlotAxis::linear ("Time (ms)", view.firstMs, view.lastMs, 12),
                           PlotAxis::logarithmicFrequency ("Frequency (Hz)", view.lowHz, view.highHz));
    const auto area = frame.getPlotArea();

    frame.drawFrame (g, "Spectrogram");
    g.drawImageAt (levelImage (spectrogram, view, area.toNearestInt()), area.toNearestInt().getX(), area.toNearestInt().getY());
    g.setColour (PlotStyle::frame);
    g.drawRect (area, 1.0f);
    markLowestValidFrequency (g, frame, view, spectrogram.lowestValidFrequencyHz);
    drawColourBar (g, frame, spectrogram);
}
