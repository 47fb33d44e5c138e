#pragma once

#include <cstddef>

/** Files compiled into the program (generated at build time from the files in app/). */
namespace BinaryData
{
    /** "appicon.svg", the application icon. */
    extern const unsigned char appicon_svg[];
    extern const std::size_t appicon_svgSize;
}
