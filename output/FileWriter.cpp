#include "output/FileWriter.h"

#include "output/WavWriter.h"

namespace
{
template <typename Sample>
FileWriter monoWriter (const std::vector<Sample>& samples, float gain, double sampleRate, BitDepth format)
{
    return [&samples, gain, sampleRate, format] (const juce::File& file)
    {
        juce::AudioBuffer<float> buffer (1, (int) samples.size());

        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (0, i, (float) samples[(size_t) i] * gain);

        return writeWavFile (file, buffer, sampleRate, (int) format);
    };
}
} // namespace

FileWriter textWriter (const juce::String& text)
{
    return [text] (const juce::File& file)
    {
        juce::FileOutputStream stream (file);

        if (stream.failedToOpen())
            return stream.getStatus();

        stream.writeText (text, false, false, nullptr);
        stream.flush();
        return stream.getStatus();
    };
}

FileWriter monoWavWriter (const std::vector<float>& samples, float gain, double sampleRate, BitDepth format)
{
    return monoWriter (samples, gain, sampleRate, format);
}

FileWriter monoWavWriter (const std::vector<double>& samples, double sampleRate, BitDepth format)
{
    return monoWriter (samples, 1.0f, sampleRate, format);
}
