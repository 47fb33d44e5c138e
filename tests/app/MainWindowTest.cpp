#include "app/HalvexApplication.h"
#include "ui/MainComponent.h"

#include "tests/app/X11Properties.h"

#include <gtest/gtest.h>

namespace
{
constexpr juce::uint32 windowGrey = 0xff212121;

/** The look-and-feel made the default for the lifetime of a test, as the application does. */
struct ScopedDefaultLookAndFeel
{
    ScopedDefaultLookAndFeel() { juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel); }
    ~ScopedDefaultLookAndFeel() { juce::LookAndFeel::setDefaultLookAndFeel (nullptr); }

    DarkLookAndFeel lookAndFeel;
};

template <typename ComponentType>
ComponentType* findChildOfType (juce::Component& parent)
{
    for (auto* child : parent.getChildren())
        if (auto* found = dynamic_cast<ComponentType*> (child))
            return found;

    return nullptr;
}

std::vector<MainWindow*> mainWindowsOnDesktop()
{
    std::vector<MainWindow*> windows;
    auto& desktop = juce::Desktop::getInstance();

    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* window = dynamic_cast<MainWindow*> (desktop.getComponent (i)))
            windows.push_back (window);

    return windows;
}

//==============================================================================
class MainWindowTest : public ::testing::Test
{
protected:
    ScopedDefaultLookAndFeel defaultLookAndFeel;
    MainWindow window { "Arvenstrom" };
};

TEST_F (MainWindowTest, IsAVisibleNativeWindowHoldingTheMainComponent)
{
    EXPECT_EQ (window.getName(), "Arvenstrom");
    EXPECT_TRUE (window.isOnDesktop());
    EXPECT_TRUE (window.isVisible());
    EXPECT_TRUE (window.isUsingNativeTitleBar());

    // The system draws the title bar, with all three buttons.
    const auto systemTitleBar = juce::ComponentPeer::windowHasTitleBar | juce::ComponentPeer::windowHasMinimiseButton
                                | juce::ComponentPeer::windowHasMaximiseButton | juce::ComponentPeer::windowHasCloseButton;
    EXPECT_EQ (window.getPeer()->getStyleFlags() & systemTitleBar, systemTitleBar);
    EXPECT_EQ (window.getBackgroundColour().getARGB(), windowGrey);

    auto* content = dynamic_cast<MainComponent*> (window.getContentComponent());
    ASSERT_NE (content, nullptr);
    EXPECT_EQ (content->getBounds(), window.getLocalBounds()) << "the content fills the window";
}

TEST_F (MainWindowTest, IsResizableFromItsMinimumToTenThousandPixels)
{
    EXPECT_TRUE (window.isResizable());
    auto* corner = findChildOfType<juce::ResizableCornerComponent> (window);
    ASSERT_NE (corner, nullptr);
    EXPECT_EQ (corner->getBounds().getBottomRight(), window.getLocalBounds().getBottomRight());

    // Limits of the content's first size (1050 x 650) plus room for a native frame.
    auto* constrainer = window.getConstrainer();
    ASSERT_NE (constrainer, nullptr);
    EXPECT_EQ (constrainer->getMinimumWidth(), 1070);
    EXPECT_EQ (constrainer->getMinimumHeight(), 685);
    EXPECT_EQ (constrainer->getMaximumWidth(), 10000);
    EXPECT_EQ (constrainer->getMaximumHeight(), 10000);

    // The limits count the native frame; with no window manager there is none, so the
    // content's first size is lifted to the minimum at once.
    EXPECT_GE (window.getWidth(), 1070);
    EXPECT_GE (window.getHeight(), 685);

    window.setBoundsConstrained (window.getBounds().withSize (500, 300));
    EXPECT_EQ (window.getWidth(), 1070);
    EXPECT_EQ (window.getHeight(), 685);

    window.setBoundsConstrained (window.getBounds().withSize (20000, 20000));
    EXPECT_LE (window.getWidth(), 10000);
    EXPECT_LE (window.getHeight(), 10000);
}

TEST_F (MainWindowTest, OpensCentredOnTheDisplay)
{
    const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (window.getScreenBounds());
    ASSERT_NE (display, nullptr);

    const auto offset = window.getScreenBounds().getCentre() - display->userArea.getCentre();
    EXPECT_LE (std::abs (offset.x), 10);
    EXPECT_LE (std::abs (offset.y), 18);
}

TEST_F (MainWindowTest, AsksForADarkTitleBarAndShowsTheProgramIcon)
{
    auto* handle = window.getPeer()->getNativeHandle();

    EXPECT_EQ (X11Properties::readUtf8String (handle, "_GTK_THEME_VARIANT"), std::optional<std::string> ("dark"));

    // _NET_WM_ICON: width, height, then the pixels.
    const auto icon = X11Properties::readCardinals (handle, "_NET_WM_ICON");
    ASSERT_EQ (icon.size(), 2u + 32u * 32u);
    EXPECT_EQ (icon[0], 32u);
    EXPECT_EQ (icon[1], 32u);
    EXPECT_TRUE (std::any_of (icon.begin() + 2, icon.end(), [] (auto argb) { return argb != 0; }));
}

/** Content that notes, as it is destroyed, whether its window was still on the screen. */
struct DestructionProbe final : public juce::Component
{
    explicit DestructionProbe (bool& onScreenWhenDestroyed) : onScreen (onScreenWhenDestroyed)
    {
        setSize (400, 300);
    }

    ~DestructionProbe() override { onScreen = getPeer() != nullptr; }

    bool& onScreen;
};

// Destroying the main component can wait for an export to finish writing.
TEST (MainWindowClosing, LeavesTheScreenBeforeItsContentIsDestroyed)
{
    ScopedDefaultLookAndFeel defaultLookAndFeel;
    bool contentDestroyedOnScreen = true;
    auto window = std::make_unique<MainWindow> ("Arvenstrom", std::make_unique<DestructionProbe> (contentDestroyedOnScreen));
    ASSERT_TRUE (window->isOnDesktop());

    window.reset();
    EXPECT_FALSE (contentDestroyedOnScreen);
}

//==============================================================================
TEST (HalvexApplication, InstallsTheLookAndFeelBeforeTheWindowAndRemovesItAfter)
{
    HalvexApplication application;
    EXPECT_EQ (application.getApplicationName(), "Arvenstrom");
    EXPECT_EQ (application.getApplicationVersion(), "0.1.1");
    EXPECT_FALSE (application.moreThanOneInstanceAllowed());

    auto* frameworkDefault = &juce::LookAndFeel::getDefaultLookAndFeel();
    ASSERT_TRUE (mainWindowsOnDesktop().empty());

    application.initialise ({});

    EXPECT_NE (dynamic_cast<DarkLookAndFeel*> (&juce::LookAndFeel::getDefaultLookAndFeel()), nullptr);
    const auto windows = mainWindowsOnDesktop();
    ASSERT_EQ (windows.size(), 1u);
    EXPECT_EQ (windows.front()->getName(), "Arvenstrom");
    EXPECT_EQ (windows.front()->getBackgroundColour().getARGB(), windowGrey);

    application.shutdown();

    EXPECT_TRUE (mainWindowsOnDesktop().empty());
    EXPECT_EQ (dynamic_cast<DarkLookAndFeel*> (&juce::LookAndFeel::getDefaultLookAndFeel()), nullptr);
    EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), frameworkDefault);
}
}
