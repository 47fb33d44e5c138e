#include "output/FileWriter.h"

#include "output/CheckedFileOutputStream.h"
#include "output/WavWriter.h"

#include <algorithm>
#include <cmath>

namespace
{
bool holdsOnlyFiniteNumbers (const juce::var& value)
{
    if (value.isDouble())
        return std::isfinite ((double) value);

    if (const auto* array = value.getArray())
        return std::all_of (array->begin(), array->end(), holdsOnlyFiniteNumbers);

    if (const auto* object = value.getDynamicObject())
        for (const auto& property : object->getProperties())
            if (! holdsOnlyFiniteNumbers (property.value))
                return false;

    return true;
}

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
        return writeCheckedFile (file, [&text] (juce::OutputStream& out) { return out.write (text.toRawUTF8(), text.getNumBytesAsUTF8()); },
                                 "The text could not be written");
    };
}

FileWriter jsonWriter (const juce::var& json)
{
    if (! holdsOnlyFiniteNumbers (json))
        return [] (const juce::File&) { return juce::Result::fail ("A number to write is NaN or infinite, which JSON cannot hold"); };

    return textWriter (juce::JSON::toString (json) + "\n");
}

FileWriter monoWavWriter (const std::vector<float>& samples, float gain, double sampleRate, BitDepth format)
{
    return monoWriter (samples, gain, sampleRate, format);
}

FileWriter monoWavWriter (const std::vector<double>& samples, double sampleRate, BitDepth format)
{
    return monoWriter (samples, 1.0f, sampleRate, format);
}
