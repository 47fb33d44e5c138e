#include "Report.h"

namespace
{
juce::var toJson (const std::vector<double>& values)
{
    juce::Array<juce::var> array;
    array.ensureStorageAllocated ((int) values.size());

    for (const auto v : values)
        array.add (v);

    return array;
}

juce::var toJson (const juce::StringArray& lines)
{
    juce::Array<juce::var> array;

    for (const auto& line : lines)
        array.add (line);

    return array;
}

juce::var toJson (const Figures& figures)
{
    auto object = std::make_unique<juce::DynamicObject>();
    object->setProperty ("latencySamples", figures.latencySamples);
    object->setProperty ("latencyMs", figures.latencyMs);
    object->setProperty ("peakToNoiseDb", figures.peakToNoiseDb);
    object->setProperty ("noiseFloorDb", figures.noiseFloorDb);
    object->setProperty ("noiseRegionStartSeconds", figures.noiseRegionStartSeconds);
    object->setProperty ("noiseRegionEndSeconds", figures.noiseRegionEndSeconds);
    object->setProperty ("recordingPeakDbfs", figures.recordingPeakDbfs);
    object->setProperty ("clippedSamples", figures.clippedSamples);
    object->setProperty ("firstClipSeconds", figures.firstClipSeconds ? juce::var (*figures.firstClipSeconds) : juce::var());
    object->setProperty ("responseCut", figures.responseCut);
    return object.release();
}

juce::var toJson (const FrequencyResponse& response)
{
    auto object = std::make_unique<juce::DynamicObject>();
    object->setProperty ("smoothingFraction", response.smoothingFraction);
    object->setProperty ("frequenciesHz", toJson (response.frequenciesHz));
    object->setProperty ("magnitudeDb", toJson (response.magnitudeDb));
    object->setProperty ("phaseRadians", toJson (response.phaseRadians));
    object->setProperty ("smoothedMagnitudeDb", toJson (response.smoothedMagnitudeDb));
    return object.release();
}

juce::var toJson (const HarmonicDistortion& distortion)
{
    juce::Array<juce::var> harmonics;

    for (const auto& curve : distortion.harmonics)
    {
        auto object = std::make_unique<juce::DynamicObject>();
        object->setProperty ("order", curve.order);
        object->setProperty ("levelDb", toJson (curve.levelDb));
        harmonics.add (object.release());
    }

    auto object = std::make_unique<juce::DynamicObject>();
    object->setProperty ("frequenciesHz", toJson (distortion.frequenciesHz));
    object->setProperty ("harmonics", harmonics);
    object->setProperty ("thdDb", toJson (distortion.thdDb));
    object->setProperty ("thdPercent", toJson (distortion.thdPercent));
    return object.release();
}
} // namespace

juce::var toJson (const ImpulseResponseAnalysis& analysis)
{
    auto object = std::make_unique<juce::DynamicObject>();
    object->setProperty ("sampleRate", analysis.sampleRate);
    object->setProperty ("impulseResponseSamples", (int) analysis.impulseResponse.size());
    object->setProperty ("timeZeroIndex", analysis.timeZeroIndex);
    object->setProperty ("figures", toJson (analysis.figures));
    object->setProperty ("frequencyResponse", toJson (analysis.response));
    object->setProperty ("harmonicDistortion", toJson (analysis.distortion));
    object->setProperty ("warnings", toJson (analysis.warnings));
    object->setProperty ("notes", toJson (analysis.notes));
    return object.release();
}
