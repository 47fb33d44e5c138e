#include "app/Platform.h"

#include "tests/app/X11Properties.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <string>
#include <vector>

namespace
{
//==============================================================================
// Everything the fake loader and the fake DwmSetWindowAttribute are asked to do, in order.
std::vector<std::string> calls;

long fakeSetWindowAttribute (void* window, unsigned long attribute, const void* value, unsigned long size)
{
    calls.push_back ("set " + std::to_string (reinterpret_cast<juce::pointer_sized_uint> (window))
                     + " " + std::to_string (attribute)
                     + " value " + std::to_string (*static_cast<const juce::int32*> (value))
                     + " size " + std::to_string (size));

    // E_INVALIDARG, as an older Windows release answers for an attribute it does not know.
    return static_cast<long> (0x80070057);
}

char fakeLibrary;

class FakeLoader final : public Platform::LibraryLoader
{
public:
    FakeLoader (bool libraryExistsToUse, bool functionExistsToUse)
        : libraryExists (libraryExistsToUse), functionExists (functionExistsToUse)
    {
    }

    void* loadLibrary (const char* name) override
    {
        calls.push_back (std::string ("load ") + name);
        return libraryExists ? &fakeLibrary : nullptr;
    }

    void* findFunction (void* library, const char* name) override
    {
        calls.push_back (std::string ("find ") + name + (library == &fakeLibrary ? "" : " in an unknown library"));
        return functionExists ? reinterpret_cast<void*> (&fakeSetWindowAttribute) : nullptr;
    }

    void freeLibrary (void* library) override
    {
        calls.push_back (library == &fakeLibrary ? "free" : "free an unknown library");
    }

private:
    const bool libraryExists, functionExists;
};

struct DwmCase
{
    const char* name;
    bool libraryExists;
    bool functionExists;
    std::vector<std::string> expectedCalls;
};

class DwmDarkTitleBar : public ::testing::TestWithParam<DwmCase>
{
};

TEST_P (DwmDarkTitleBar, MakesTheExpectedCallsInOrder)
{
    const auto& c = GetParam();
    FakeLoader loader (c.libraryExists, c.functionExists);
    calls.clear();

    Platform::useDwmDarkTitleBar (reinterpret_cast<void*> (0x1234), loader);

    EXPECT_EQ (calls, c.expectedCalls);
}

INSTANTIATE_TEST_SUITE_P (
    Outcomes,
    DwmDarkTitleBar,
    ::testing::Values (
        DwmCase { "LibraryMissing", false, false, { "load dwmapi.dll" } },
        DwmCase { "FunctionMissing", true, false, { "load dwmapi.dll", "find DwmSetWindowAttribute", "free" } },
        // The first call fails, as on releases that know only attribute 19; the second is made anyway.
        DwmCase { "BothPresent",
                  true,
                  true,
                  { "load dwmapi.dll",
                    "find DwmSetWindowAttribute",
                    "set 4660 20 value 1 size 4",
                    "set 4660 19 value 1 size 4",
                    "free" } }),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });

//==============================================================================
TEST (X11DarkTitleBar, SetsTheGtkThemeVariantOnTheNativeWindow)
{
    juce::Component window;
    window.setSize (200, 100);
    window.addToDesktop (juce::ComponentPeer::windowHasTitleBar);
    auto* handle = window.getPeer()->getNativeHandle();
    ASSERT_NE (handle, nullptr);
    EXPECT_EQ (X11Properties::readUtf8String (handle, "_GTK_THEME_VARIANT"), std::nullopt);

    Platform::useDarkTitleBar (handle);

    EXPECT_EQ (X11Properties::readUtf8String (handle, "_GTK_THEME_VARIANT"), std::optional<std::string> ("dark"));
}
}

//==============================================================================
namespace
{
class CloseRecordingWindow final : public juce::DocumentWindow
{
public:
    CloseRecordingWindow()
        : DocumentWindow ("Close request", juce::Colours::black, DocumentWindow::allButtons)
    {
        setUsingNativeTitleBar (true);
        setSize (300, 200);
        setVisible (true);
    }

    void closeButtonPressed() override { closeRequested = true; }

    bool closeRequested = false;
};

bool runMessageLoopUntil (const std::function<bool()>& condition, int timeoutMs)
{
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    while (! condition() && juce::Time::getMillisecondCounter() < deadline)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);

    return condition();
}
}

TEST (WindowEventPump, HandsOverACloseRequestThatARoundTripLeftInXlibsQueue)
{
    CloseRecordingWindow window;
    Platform::WindowEventPump pump;

    // Until the window is shown and painted and nothing more arrives from the server.
    runMessageLoopUntil ([] { return false; }, 500);

    ASSERT_TRUE (X11Properties::sendCloseRequest (window.getPeer()->getNativeHandle()));
    X11Properties::roundTripOnJucesDisplay();

    // The request now waits in Xlib's queue, and the connection has nothing more to read.
    EXPECT_TRUE (runMessageLoopUntil ([&window] { return window.closeRequested; }, 2000));
}
