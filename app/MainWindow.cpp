#include "app/MainWindow.h"

#include "app/AppIcon.h"
#include "app/ImageClipboard.h"
#include "app/Platform.h"
#include "ui/MainComponent.h"

namespace
{
    MainComponent::Services programServices()
    {
        MainComponent::Services services;
        services.copyImageToClipboard = [] (const juce::Image& image) { return Platform::ImageClipboard::getInstance().copy (image); };
        return services;
    }
} // namespace

MainWindow::MainWindow (const juce::String& name)
    : MainWindow (name, std::make_unique<MainComponent> (programServices()))
{
}

MainWindow::MainWindow (const juce::String& name, std::unique_ptr<juce::Component> content)
    : DocumentWindow (name,
                      juce::Desktop::getInstance().getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId),
                      DocumentWindow::allButtons,
                      true)
{
    setUsingNativeTitleBar (true);
    setContentOwned (content.release(), true);
    setResizable (true, true);
    setVisible (true);
    centreWithSize (getWidth(), getHeight());

    // Room for the native frame around the content's initial size.
    setResizeLimits (getWidth() + 20, getHeight() + 35, 10000, 10000);

    decorateNativeWindow();
}

MainWindow::~MainWindow()
{
    // The content waits for a running export to finish its files when it is destroyed, which
    // takes as long as the disk does; the window leaves the screen first, so that it closes at
    // once instead of standing there frozen.
    removeFromDesktop();
}

void MainWindow::closeButtonPressed()
{
    juce::JUCEApplication::getInstance()->systemRequestedQuit();
}

void MainWindow::moved()
{
    DocumentWindow::moved();
    tellWindowManagerTheSizeLimits();
}

void MainWindow::resized()
{
    DocumentWindow::resized();
    tellWindowManagerTheSizeLimits();
}

void MainWindow::paintOverChildren (juce::Graphics& g)
{
    DocumentWindow::paintOverChildren (g);

    if (! paintedOnce)
    {
        paintedOnce = true;
        tellWindowManagerTheSizeLimits();
    }
}

// The framework replaces the window manager's size hints without the limits each time it
// moves or sizes the window itself, and once more, with unchanged bounds, just before its
// first paint; without the limits a user could shrink the window past its minimum.
void MainWindow::tellWindowManagerTheSizeLimits()
{
    auto* peer = getPeer();
    const auto* limits = getConstrainer();

    if (peer == nullptr || limits == nullptr)
        return;

    // The limits count the native frame; the hints are for the area inside it.
    const auto frameIfKnown = peer->getFrameSizeIfPresent();
    const auto frame = frameIfKnown ? *frameIfKnown : juce::BorderSize<int>();
    const auto scale = peer->getPlatformScaleFactor();
    const auto physical = [scale] (int size, int frameSize) { return juce::jmax (1, juce::roundToInt (scale * size) - frameSize); };

    Platform::setWindowSizeLimits (peer->getNativeHandle(),
                                   physical (limits->getMinimumWidth(), frame.getLeftAndRight()),
                                   physical (limits->getMinimumHeight(), frame.getTopAndBottom()),
                                   physical (limits->getMaximumWidth(), frame.getLeftAndRight()),
                                   physical (limits->getMaximumHeight(), frame.getTopAndBottom()));
}

void MainWindow::decorateNativeWindow()
{
    auto* peer = getPeer();

    if (peer == nullptr)
        return;

    if (auto* handle = peer->getNativeHandle())
        Platform::useDarkTitleBar (handle);

    peer->setIcon (AppIcon::createWindowIcon());
}
