#include "app/AppIcon.h"

#include "app/BinaryData.h"

namespace AppIcon
{
const juce::Drawable* getDrawable()
{
    static const std::unique_ptr<juce::Drawable> drawable =
        juce::Drawable::createFromImageData (BinaryData::appicon_svg, BinaryData::appicon_svgSize);

    return drawable.get();
}

juce::Image createWindowIcon()
{
    const auto* drawable = getDrawable();

    if (drawable == nullptr)
        return {};

    juce::Image icon (juce::Image::ARGB, windowIconSize, windowIconSize, true);

    {
        juce::Graphics g (icon);
        drawable->drawWithin (g, icon.getBounds().toFloat(), juce::RectanglePlacement::centred, 1.0f);
    }

    return icon;
}
}
