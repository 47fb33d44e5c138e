#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace AppIcon
{
    inline constexpr int windowIconSize = 32;

    /** The icon drawing, parsed from the embedded SVG the first time it is asked for and kept
        for the rest of the run; null if the SVG does not parse (then it is not tried again). */
    const juce::Drawable* getDrawable();

    /** The icon rendered for a window's title bar and task bar entry: a 32 x 32 ARGB image,
        or a null image if there is no drawing, which leaves the system's default icon. */
    juce::Image createWindowIcon();
}
