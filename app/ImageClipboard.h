#pragma once

#include <juce_graphics/juce_graphics.h>

#include <memory>

namespace Platform
{
    /** Puts pictures on the system clipboard, which the framework's SystemClipboard cannot: it
        carries text only. On X11 the program owns the CLIPBOARD selection and hands out the
        picture as image/png for as long as it owns it, through a display connection of its own
        that the message thread serves; on Windows the clipboard takes a device-independent
        bitmap and keeps it itself. Message thread only. */
    class ImageClipboard
    {
    public:
        /** largestPiece: the most bytes of PNG data handed over in one property; larger pictures
            go in pieces (X11's INCR transfer). 0 takes what the display server accepts. */
        explicit ImageClipboard (size_t largestPiece = 0);
        ~ImageClipboard();

        /** Replaces what the clipboard holds with image; false when the platform has no
            clipboard to reach (no display) or the picture could not be encoded. */
        bool copy (const juce::Image& image);

        /** The one the program uses, which lives until the framework shuts down. */
        static ImageClipboard& getInstance();

    private:
        class Native;
        std::unique_ptr<Native> native;

        JUCE_DECLARE_NON_COPYABLE (ImageClipboard)
    };

    /** image as the clipboard's device-independent bitmap (CF_DIB) holds it: a
        BITMAPINFOHEADER, then 32-bit BGRA rows from the bottom up. */
    juce::MemoryBlock deviceIndependentBitmap (const juce::Image& image);
}
