// Times what a zoom, a pan or a pointer move in the measurement window costs the message thread:
// rendering one picture at the size of its cell in the smallest window (416 x 244), over its
// full view and zoomed in, for a 10 s response at 48 kHz and a frequency response on the
// analysis's grid of 48 points per octave (or, to show the margin, 65536 points); and the
// readout's search for the nearest point among the energy-time curve's points. The window renders one picture per turn of the message loop, so a render is
// the longest that it stalls; a frame at 60 Hz lasts 16.7 ms.
#include "plots/DistortionPlot.h"
#include "plots/EnergyTimePlot.h"
#include "plots/ExplorablePlot.h"
#include "plots/MagnitudePlot.h"
#include "plots/PlotFrame.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <random>

namespace
{
constexpr int runs = 5;
constexpr double sampleRate = 48000.0;
constexpr int width = 416, height = 244;

std::vector<float> tenSecondResponse()
{
    std::mt19937 random (5);
    std::normal_distribution<double> gauss;
    std::vector<float> response ((size_t) (10.0 * sampleRate), 0.0f);

    for (size_t i = 1; i < response.size(); ++i)
        response[i] = (float) (0.05 * gauss (random) * std::exp (-6.907755 * (double) i / sampleRate / 0.8));

    response[0] = 1.0f;
    return response;
}

/** From 20 Hz to 24 kHz, pointsPerOctave to an octave. */
std::vector<double> logFrequencies (double pointsPerOctave)
{
    std::vector<double> frequencies;
    for (auto hz = 20.0; hz <= 24000.0; hz *= std::pow (2.0, 1.0 / pointsPerOctave))
        frequencies.push_back (hz);

    return frequencies;
}

std::vector<double> wobblingLevels (size_t count, double mean, int seed)
{
    std::mt19937 random ((unsigned) seed);
    std::normal_distribution<double> gauss;
    std::vector<double> levels;
    for (size_t i = 0; i < count; ++i)
        levels.push_back (mean + 3.0 * gauss (random));

    return levels;
}

MagnitudeResponseData magnitudeOver (const std::vector<double>& frequencies)
{
    return { frequencies, wobblingLevels (frequencies.size(), 0.0, 1), wobblingLevels (frequencies.size(), 0.0, 2), "1/6 octave", { 20.0, 24000.0 } };
}

DistortionData distortionOver (const std::vector<double>& frequencies)
{
    DistortionData distortion { frequencies, {}, wobblingLevels (frequencies.size(), -40.0, 3), { 20.0, 24000.0 } };
    for (int harmonic = 0; harmonic < 4; ++harmonic)
        distortion.harmonicsDb.push_back (wobblingLevels (frequencies.size(), -50.0 - 10.0 * harmonic, 4 + harmonic));

    return distortion;
}

/** The best of a few runs, in milliseconds. */
double bestMs (const std::function<void()>& run)
{
    auto best = 1.0e9;

    for (int i = 0; i < runs; ++i)
    {
        const auto start = std::chrono::steady_clock::now();
        run();
        best = std::min (best, std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count());
    }

    return best;
}

void printRender (const char* what, const std::function<void (juce::Graphics&, juce::Rectangle<int>)>& draw)
{
    std::printf ("  %-52s %7.2f ms\n", what, bestMs ([&draw] { renderPlotImage (draw, width, height); }));
}
} // namespace

int main()
{
    const auto response = tenSecondResponse();
    const auto magnitude = magnitudeOver (logFrequencies (48.0));
    const auto distortion = distortionOver (logFrequencies (48.0));
    const auto denseMagnitude = magnitudeOver (logFrequencies (65536.0 / std::log2 (24000.0 / 20.0)));
    const auto denseDistortion = distortionOver (denseMagnitude.frequenciesHz);

    std::printf ("one picture rendered at %d x %d, best of %d runs:\n", width, height, runs);
    printRender ("energy-time curve, 10 s, full view", [&] (auto& g, auto bounds) { drawEnergyTimeCurve (g, bounds, response, sampleRate, 0); });
    printRender ("energy-time curve, 10 s, 20 ms of it", [&] (auto& g, auto bounds)
                 { drawEnergyTimeCurve (g, bounds, response, sampleRate, 0, PlotView { { 100.0, 120.0 }, { -60.0, 0.0 } }); });
    const PlotView oneOctave { { 1000.0, 2000.0 }, { -10.0, 10.0 } };
    printRender ("magnitude, 1/48 octave, full view", [&] (auto& g, auto bounds) { drawMagnitudeResponse (g, bounds, magnitude, magnitudeDataView (magnitude)); });
    printRender ("magnitude, 1/48 octave, 1 to 2 kHz", [&] (auto& g, auto bounds) { drawMagnitudeResponse (g, bounds, magnitude, oneOctave); });
    printRender ("distortion, 1/48 octave, THD and 4 harmonics", [&] (auto& g, auto bounds) { drawDistortion (g, bounds, distortion, DistortionScale::decibels); });
    printRender ("magnitude, 65536 points, full view", [&] (auto& g, auto bounds) { drawMagnitudeResponse (g, bounds, denseMagnitude, magnitudeDataView (denseMagnitude)); });
    printRender ("magnitude, 65536 points, 1 to 2 kHz", [&] (auto& g, auto bounds) { drawMagnitudeResponse (g, bounds, denseMagnitude, oneOctave); });
    printRender ("distortion, 65536 points, THD and 4 harmonics", [&] (auto& g, auto bounds) { drawDistortion (g, bounds, denseDistortion, DistortionScale::decibels); });

    ExplorablePlot plot;
    const auto envelope = energyTimeEnvelope (response, sampleRate, 0, 65536);
    plot.curves = { { "Energy", envelope.timesMs, envelope.levelsDb } };
    plot.fullView = energyTimeView (response.size(), sampleRate, 0);
    const auto area = PlotFrame::plotAreaWithin ({ width, height });
    constexpr int pointerMoves = 1000;
    const auto searchMs = bestMs ([&]
    {
        for (int i = 0; i < pointerMoves; ++i)
            plot.nearestPoint (plot.fullView, area, { area.getX() + area.getWidth() * (float) i / pointerMoves, area.getCentreY() });
    });
    std::printf ("readout: nearest of %zu points for one pointer move         %7.4f ms\n", envelope.timesMs.size(), searchMs / pointerMoves);
    return 0;
}
