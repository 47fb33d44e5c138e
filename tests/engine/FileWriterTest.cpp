#include "output/FileWriter.h"

#include "TestFolders.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
juce::var objectWith (const juce::Identifier& name, const juce::var& value)
{
    auto* object = new juce::DynamicObject();
    object->setProperty (name, value);
    return juce::var (object);
}

TEST (JsonWriter, RefusesANonFiniteNumberAnywhereAndWritesNothing)
{
    const ScratchFolder scratch;
    const auto nan = std::numeric_limits<double>::quiet_NaN();
    const auto infinity = std::numeric_limits<double>::infinity();

    for (const auto& json : { juce::var (nan),
                              objectWith ("peak", -infinity),
                              objectWith ("channels", juce::Array<juce::var> { objectWith ("figures", juce::Array<juce::var> { 1.0, nan }) }) })
    {
        const auto file = scratch / "r.json";
        const auto written = jsonWriter (json) (file);

        EXPECT_TRUE (written.failed()) << juce::JSON::toString (json);
        EXPECT_EQ (written.getErrorMessage(), "A number to write is NaN or infinite, which JSON cannot hold");
        EXPECT_FALSE (file.exists());
    }
}

TEST (JsonWriter, WritesFiniteValuesAsOneLineOfJson)
{
    const ScratchFolder scratch;
    const auto json = objectWith ("values", juce::Array<juce::var> { 0.5, -1.0e300, 3, "text", juce::var() });

    ASSERT_TRUE (jsonWriter (json) (scratch / "r.json").wasOk());

    EXPECT_EQ ((scratch / "r.json").loadFileAsString(), juce::JSON::toString (json) + "\n");
}

TEST (TextWriter, ReplacesWhatTheFileHeldWithExactlyTheText)
{
    const ScratchFolder scratch;
    const auto file = scratch / "t.csv";
    ASSERT_TRUE (file.replaceWithText (juce::String::repeatedString ("old,", 1000)));

    ASSERT_TRUE (textWriter ("band,t30_s\n1k,0.51\n") (file).wasOk());

    EXPECT_EQ (file.loadFileAsString(), "band,t30_s\n1k,0.51\n");
}
} // namespace
