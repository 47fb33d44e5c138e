#include "app/MainWindow.h"

#include "app/AppIcon.h"
#include "app/Platform.h"
#include "ui/MainComponent.h"

MainWindow::MainWindow (const juce::String& name)
    : DocumentWindow (name,
                      juce::Desktop::getInstance().getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId),
                      DocumentWindow::allButtons,
                      true)
{
    setUsingNativeTitleBar (true);
    setContentOwned (new MainComponent(), true);
    setResizable (true, true);
    setVisible (true);
    centreWithSize (getWidth(), getHeight());

    // Room for the native frame around the content's initial size.
    setResizeLimits (getWidth() + 20, getHeight() + 35, 10000, 10000);

    decorateNativeWindow();
}

void MainWindow::closeButtonPressed()
{
    juce::JUCEApplication::getInstance()->systemRequestedQuit();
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
