/*
 * Follows the application icon from its embedded bytes to the pixels of the window icon. The
 * resource tests compare the bytes with the SVG in the source tree, then parse them afresh to
 * check the elements, their attributes and every point of the path. The other tests go through
 * AppIcon and look at the drawable it keeps and the small image it renders. A change to the
 * drawing therefore has to be carried into the expected values at each of these levels.
 */
#include "app/AppIcon.h"
#include "app/BinaryData.h"

#include <gtest/gtest.h>

#include <cmath>
#include <regex>

namespace
{
juce::String embeddedSvg()
{
    // The length is passed along with the pointer, so the conversion does not depend on a
    // terminating zero after the data.
    return juce::String::fromUTF8 (reinterpret_cast<const char*> (BinaryData::appicon_svg),
                                   static_cast<int> (BinaryData::appicon_svgSize));
}

std::unique_ptr<juce::XmlElement> parseEmbeddedSvg()
{
    return juce::XmlDocument::parse (embeddedSvg());
}

TEST (AppIconResource, IsTheSvgFileFromTheSourceTree)
{
    juce::MemoryBlock source;
    // The path is resolved against the executable's folder, so the working directory of the test
    // run does not matter.
    ASSERT_TRUE (juce::File::getSpecialLocation (juce::File::currentExecutableFile)
                     .getParentDirectory()
                     .getChildFile (ARVENSTROM_APP_ICON_SVG_FROM_TESTS)
                     .loadFileAsData (source));

    // The size is pinned too: an edit of the SVG fails here until the number is updated, even if
    // both copies agree.
    EXPECT_EQ (BinaryData::appicon_svgSize, 1038u);
    EXPECT_EQ (source, juce::MemoryBlock (BinaryData::appicon_svg, BinaryData::appicon_svgSize));
}

TEST (AppIconResource, DrawsACircleUnderARoundStrokedPath)
{
    const auto svg = parseEmbeddedSvg();
    ASSERT_NE (svg, nullptr);
    EXPECT_TRUE (svg->hasTagName ("svg"));
    EXPECT_EQ (svg->getStringAttribute ("width"), "512");
    EXPECT_EQ (svg->getStringAttribute ("height"), "512");
    EXPECT_EQ (svg->getStringAttribute ("viewBox"), "0 0 512 512");

    // SVG paints in document order, so the circle must come first or it would cover the path.
    ASSERT_EQ (svg->getNumChildElements(), 2);
    const auto* circle = svg->getChildElement (0);
    const auto* path = svg->getChildElement (1);
    ASSERT_TRUE (circle->hasTagName ("circle"));
    ASSERT_TRUE (path->hasTagName ("path"));

    // Attributes are compared as text, so an equal number written differently, such as 28.80,
    // fails.
    const std::pair<const juce::XmlElement*, std::pair<const char*, const char*>> attributes[] = {
        { circle, { "cx", "256" } },
        { circle, { "cy", "256" } },
        { circle, { "r", "256" } },
        { circle, { "fill", "#3A3A5C" } },
        { path, { "fill", "none" } },
        { path, { "stroke", "#FFFFFF" } },
        { path, { "stroke-width", "28.8" } },
        { path, { "stroke-linecap", "round" } },
        { path, { "stroke-linejoin", "round" } },
    };

    for (const auto& [element, attribute] : attributes)
        EXPECT_EQ (element->getStringAttribute (attribute.first), attribute.second)
            << element->getTagName() << " " << attribute.first;
}

TEST (AppIconResource, PathFollowsTheSineBurstWithShortCoordinates)
{
    const auto svg = parseEmbeddedSvg();
    ASSERT_NE (svg, nullptr);
    const auto pathData = svg->getChildByName ("path")->getStringAttribute ("d").toStdString();

    // One move, then straight lines only, to the 41 points.
    const std::regex command (R"(([ML])(-?[0-9.]+),(-?[0-9.]+))");
    // At most three decimals, with no leading or trailing zeros: 76.8 and 256 pass, while 256.0,
    // 076.8 and 1.2345 do not.
    const std::regex shortNumber (R"(-?(0|[1-9][0-9]*)(\.[0-9]{0,2}[1-9])?)");
    int point = 0;

    for (auto it = std::sregex_iterator (pathData.begin(), pathData.end(), command); it != std::sregex_iterator(); ++it, ++point)
    {
        const auto& match = *it;
        const auto i = static_cast<double> (point);
        const auto expectedX = 76.8 + 8.96 * i;
        // Three sine periods under a half-cosine envelope that is zero at both ends. SVG's y axis
        // points down, hence the minus. Point 25 gives x = 76.8 + 224 = 300.8 and y = 256 - 128 *
        // 0.924 * 0.707, about 172.4.
        const auto expectedY = 256.0 - 128.0 * std::cos (juce::MathConstants<double>::pi * (i - 20.0) / 40.0)
                                           * std::sin (3.0 * juce::MathConstants<double>::pi * (i - 20.0) / 20.0);

        EXPECT_EQ (match[1].str(), point == 0 ? "M" : "L") << "point " << point;

        for (const auto& [text, expected] : { std::pair { match[2].str(), expectedX }, std::pair { match[3].str(), expectedY } })
        {
            EXPECT_TRUE (std::regex_match (text, shortNumber)) << "point " << point << ": " << text;
            // Half a unit of the third decimal, the most that rounding to three decimals can add.
            EXPECT_NEAR (std::stod (text), expected, 0.0005) << "point " << point;
        }
    }

    EXPECT_EQ (point, 41);
    EXPECT_NE (pathData.find ("M76.8,256"), std::string::npos);
    EXPECT_NE (pathData.find ("L256,256"), std::string::npos);
    EXPECT_NE (pathData.find ("L435.2,256"), std::string::npos);
}

//==============================================================================
TEST (AppIcon, ParsesOnceAndKeepsTheDrawing)
{
    const auto* drawable = AppIcon::getDrawable();
    ASSERT_NE (drawable, nullptr);
    // The same pointer from a second call shows that the drawable is kept and not parsed again.
    EXPECT_EQ (AppIcon::getDrawable(), drawable);

    const auto bounds = drawable->getDrawableBounds();
    EXPECT_NEAR (bounds.getWidth(), 512.0f, 1.0f);
    EXPECT_NEAR (bounds.getHeight(), 512.0f, 1.0f);
}

TEST (AppIcon, RendersTheWindowIconAt32Pixels)
{
    const auto icon = AppIcon::createWindowIcon();
    ASSERT_TRUE (icon.isValid());
    EXPECT_EQ (icon.getFormat(), juce::Image::ARGB);
    EXPECT_EQ (icon.getWidth(), 32);
    EXPECT_EQ (icon.getHeight(), 32);

    // Transparent outside the disc, the disc's colour away from the stroke, the white stroke
    // (under two pixels wide here) through the centre.
    EXPECT_EQ (icon.getPixelAt (0, 0).getAlpha(), 0);
    // One pixel covers 16 SVG units, so this one spans y 48 to 64, above the highest the stroke
    // can reach: 256 - 128 - 14.4 = 113.6.
    const auto disc = icon.getPixelAt (16, 3);
    EXPECT_EQ (disc.getAlpha(), 255);
    EXPECT_NEAR (disc.getRed(), 0x3a, 2);
    EXPECT_NEAR (disc.getGreen(), 0x3a, 2);
    EXPECT_NEAR (disc.getBlue(), 0x5c, 2);
    // The centre, 256 / 16 = 16, is the corner shared by four pixels. The brightest of them is
    // taken, as antialiasing may spread the 1.8 pixel stroke unevenly.
    float centreBrightness = 0.0f;
    for (int y = 15; y <= 16; ++y)
        for (int x = 15; x <= 16; ++x)
            centreBrightness = juce::jmax (centreBrightness, icon.getPixelAt (x, y).getBrightness());
    EXPECT_GT (centreBrightness, 0.85f);
}
}
