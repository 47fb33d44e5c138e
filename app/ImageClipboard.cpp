// The X11 declarations of the GUI module: the libX11 functions JUCE has already loaded at run
// time, so the program need not link libX11 itself.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "app/ImageClipboard.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#if JUCE_WINDOWS
 #include <windows.h>
#endif

namespace Platform
{
namespace
{
    juce::MemoryBlock pngOf (const juce::Image& image)
    {
        juce::MemoryOutputStream stream;

        if (! image.isValid() || ! juce::PNGImageFormat().writeImageToStream (image, stream))
            return {};

        return stream.getMemoryBlock();
    }

    void writeLittleEndian (juce::MemoryOutputStream& stream, juce::uint32 value, int bytes)
    {
        for (int i = 0; i < bytes; ++i)
            stream.writeByte ((char) ((value >> (8 * i)) & 0xff));
    }
} // namespace

juce::MemoryBlock deviceIndependentBitmap (const juce::Image& image)
{
    if (! image.isValid())
        return {};

    const auto argb = image.convertedToFormat (juce::Image::ARGB);
    const auto width = argb.getWidth(), height = argb.getHeight();
    juce::MemoryOutputStream stream;

    // BITMAPINFOHEADER: its size, width, height (positive: rows from the bottom up), one plane,
    // 32 bits a pixel, BI_RGB, the size of the pixels, 2835 pixels a metre (72 dpi) both ways,
    // no palette.
    const std::pair<juce::uint32, int> header[] = { { 40u, 4 }, { (juce::uint32) width, 4 }, { (juce::uint32) height, 4 },
                                                    { 1u, 2 }, { 32u, 2 }, { 0u, 4 }, { (juce::uint32) (width * height * 4), 4 },
                                                    { 2835u, 4 }, { 2835u, 4 }, { 0u, 4 }, { 0u, 4 } };

    for (const auto& [value, bytes] : header)
        writeLittleEndian (stream, value, bytes);

    const juce::Image::BitmapData pixels (argb, juce::Image::BitmapData::readOnly);

    for (int y = height; --y >= 0;)
    {
        for (int x = 0; x < width; ++x)
        {
            // Unpremultiplied, as bitmaps without an alpha mask are read.
            const auto colour = pixels.getPixelColour (x, y);
            for (const auto component : { colour.getBlue(), colour.getGreen(), colour.getRed(), colour.getAlpha() })
                stream.writeByte ((char) component);
        }
    }

    return stream.getMemoryBlock();
}

#if JUCE_LINUX
//==============================================================================
/** Owns the CLIPBOARD selection through a display connection of its own, whose events the
    message thread reads as it does the framework's: the framework answers selection requests
    for text only, and offers no way to add a type. */
class ImageClipboard::Native
{
public:
    explicit Native (size_t largestPieceToUse) : requestedPiece (largestPieceToUse) {}

    ~Native() { disconnect(); }

    bool own (juce::MemoryBlock pngToHold)
    {
        if (! connected() && ! connect())
            return false;

        // Pieces of an earlier picture would not fit the new one.
        endTransfers();
        png = std::move (pngToHold);

        x11->xSetSelectionOwner (display, clipboardAtom, window, CurrentTime);
        const auto owned = x11->xGetSelectionOwner (display, clipboardAtom) == window;
        serveEvents();
        return owned;
    }

private:
    /** A picture handed over in pieces: the requestor deletes the property to ask for the next. */
    struct Transfer
    {
        ::Window requestor;
        Atom property;
        size_t sent;
    };

    bool connected() const { return display != nullptr; }

    bool connect()
    {
        x11 = juce::X11Symbols::getInstance();
        display = x11->xOpenDisplay (nullptr);

        if (display == nullptr)
            return false;

        // Input only: it is never shown, it only owns the selection and receives its requests.
        window = x11->xCreateWindow (display, x11->xDefaultRootWindow (display), 0, 0, 1, 1, 0, 0, InputOnly,
                                     nullptr, 0, nullptr);
        clipboardAtom = atom ("CLIPBOARD");
        targetsAtom = atom ("TARGETS");
        pngAtom = atom ("image/png");
        incrAtom = atom ("INCR");
        largestPiece = requestedPiece > 0 ? requestedPiece : serverPieceLimit();

        juce::LinuxEventLoop::registerFdCallback (x11->xConnectionNumber (display), [this] (int) { serveEvents(); });
        return true;
    }

    void disconnect()
    {
        if (! connected())
            return;

        juce::LinuxEventLoop::unregisterFdCallback (x11->xConnectionNumber (display));
        x11->xDestroyWindow (display, window);
        x11->xCloseDisplay (display);
        display = nullptr;
    }

    Atom atom (const char* name) const
    {
        return x11->xInternAtom (display, name, False);
    }

    /** The largest property that one request can carry, less room for the request's own fields. */
    size_t serverPieceLimit() const
    {
        // The framework loads no function that tells the limit: it is read from libX11 itself,
        // which the framework has loaded already.
        juce::DynamicLibrary library ("libX11.so.6");
        using RequestSizeFunction = long (*) (::Display*);
        long units = 0;

        for (const auto* name : { "XExtendedMaxRequestSize", "XMaxRequestSize" })
            if (auto* function = reinterpret_cast<RequestSizeFunction> (library.getFunction (name)); function != nullptr && units == 0)
                units = function (display);

        // Without it, the size every server accepts: 4096 units of four bytes.
        const auto bytes = (size_t) (units > 0 ? units : 4096) * 4;
        return bytes - 1024;
    }

    /** Reads every event that has arrived or waits in the client library's queue. */
    void serveEvents()
    {
        while (connected() && x11->xPending (display) > 0)
        {
            XEvent event;
            x11->xNextEvent (display, &event);

            if (event.type == SelectionRequest)
                answer (event.xselectionrequest);
            else if (event.type == SelectionClear && event.xselectionclear.window == window)
                letGo();
            else if (event.type == PropertyNotify && event.xproperty.state == PropertyDelete)
                sendNextPiece (event.xproperty.window, event.xproperty.atom);
        }
    }

    /** Another program owns the clipboard now: the picture is no longer asked for. */
    void letGo()
    {
        endTransfers();
        png.reset();
    }

    void answer (const XSelectionRequestEvent& request)
    {
        XSelectionEvent reply {};
        reply.type = SelectionNotify;
        reply.display = display;
        reply.requestor = request.requestor;
        reply.selection = request.selection;
        reply.target = request.target;
        reply.time = request.time;
        // Clients older than the ICCCM name no property: the target's name stands in.
        reply.property = request.property != None ? request.property : request.target;

        if (request.selection != clipboardAtom || png.isEmpty())
            reply.property = None;
        else if (request.target == targetsAtom)
            offerTargets (request.requestor, reply.property);
        else if (request.target == pngAtom)
            startSending (request.requestor, reply.property);
        else
            reply.property = None; // refused: no other type is on offer

        auto event = XEvent {};
        event.xselection = reply;
        x11->xSendEvent (display, request.requestor, False, NoEventMask, &event);
        x11->xFlush (display);
    }

    void offerTargets (::Window requestor, Atom property)
    {
        // Format 32 items are longs in the client library, whatever their size on the wire.
        const long targets[] = { (long) targetsAtom, (long) pngAtom };
        x11->xChangeProperty (display, requestor, property, XA_ATOM, 32, PropModeReplace,
                              reinterpret_cast<const unsigned char*> (targets), (int) std::size (targets));
    }

    void startSending (::Window requestor, Atom property)
    {
        if (png.getSize() <= largestPiece)
        {
            x11->xChangeProperty (display, requestor, property, pngAtom, 8, PropModeReplace,
                                  static_cast<const unsigned char*> (png.getData()), (int) png.getSize());
            return;
        }

        // INCR: the property announces the size, and each time the requestor deletes it, the
        // next piece takes its place, until an empty one ends the transfer.
        x11->xSelectInput (display, requestor, PropertyChangeMask);
        const long size = (long) png.getSize();
        x11->xChangeProperty (display, requestor, property, incrAtom, 32, PropModeReplace,
                              reinterpret_cast<const unsigned char*> (&size), 1);
        transfers.push_back ({ requestor, property, 0 });
    }

    void sendNextPiece (::Window requestor, Atom property)
    {
        const auto transfer = std::find_if (transfers.begin(), transfers.end(), [&] (const Transfer& t)
                                            { return t.requestor == requestor && t.property == property; });

        if (transfer == transfers.end())
            return;

        const auto piece = std::min (largestPiece, png.getSize() - transfer->sent);
        x11->xChangeProperty (display, requestor, property, pngAtom, 8, PropModeReplace,
                              static_cast<const unsigned char*> (png.getData()) + transfer->sent, (int) piece);
        transfer->sent += piece;

        if (piece == 0)
        {
            x11->xSelectInput (display, requestor, NoEventMask);
            transfers.erase (transfer);
        }

        x11->xFlush (display);
    }

    /** Transfers under way are abandoned; their requestors give up after their own timeout. */
    void endTransfers()
    {
        for (const auto& transfer : transfers)
            x11->xSelectInput (display, transfer.requestor, NoEventMask);

        transfers.clear();
    }

    const size_t requestedPiece;
    size_t largestPiece = 0;
    juce::X11Symbols* x11 = nullptr;
    ::Display* display = nullptr;
    ::Window window = 0;
    Atom clipboardAtom = None, targetsAtom = None, pngAtom = None, incrAtom = None;
    juce::MemoryBlock png;
    std::vector<Transfer> transfers;
};

ImageClipboard::ImageClipboard (size_t largestPiece)
    : native (std::make_unique<Native> (largestPiece))
{
}

bool ImageClipboard::copy (const juce::Image& image)
{
    auto png = pngOf (image);
    return ! png.isEmpty() && native->own (std::move (png));
}

#elif JUCE_WINDOWS
//==============================================================================
class ImageClipboard::Native
{
};

ImageClipboard::ImageClipboard (size_t)
{
}

bool ImageClipboard::copy (const juce::Image& image)
{
    const auto dib = deviceIndependentBitmap (image);

    if (dib.isEmpty() || ! OpenClipboard (nullptr))
        return false;

    // Once SetClipboardData succeeds, the clipboard owns the memory.
    auto placed = false;

    if (EmptyClipboard())
    {
        if (auto memory = GlobalAlloc (GMEM_MOVEABLE, dib.getSize()))
        {
            if (auto* bytes = GlobalLock (memory))
            {
                std::memcpy (bytes, dib.getData(), dib.getSize());
                GlobalUnlock (memory);
                placed = SetClipboardData (CF_DIB, memory) != nullptr;
            }

            if (! placed)
                GlobalFree (memory);
        }
    }

    CloseClipboard();
    return placed;
}

#else
//==============================================================================
class ImageClipboard::Native
{
};

ImageClipboard::ImageClipboard (size_t)
{
}

bool ImageClipboard::copy (const juce::Image&)
{
    return false;
}
#endif

ImageClipboard::~ImageClipboard() = default;

//==============================================================================
namespace
{
    /** The program's clipboard, closed as the framework shuts down, while its message loop and
        display still exist. */
    struct SharedImageClipboard final : private juce::DeletedAtShutdown
    {
        ~SharedImageClipboard() override { clearSingletonInstance(); }

        ImageClipboard clipboard;

        JUCE_DECLARE_SINGLETON_SINGLETHREADED_MINIMAL_INLINE (SharedImageClipboard)
    };
} // namespace

ImageClipboard& ImageClipboard::getInstance()
{
    return SharedImageClipboard::getInstance()->clipboard;
}
}
