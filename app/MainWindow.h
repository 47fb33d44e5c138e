#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The program's one top-level window: the system's own title bar (dark where the platform
    allows it), the program's icon, and the MainComponent (or a given content) filling it. */
class MainWindow final : public juce::DocumentWindow
{
public:
    explicit MainWindow (const juce::String& name);
    MainWindow (const juce::String& name, std::unique_ptr<juce::Component> content);
    ~MainWindow() override;

    void closeButtonPressed() override;
    void moved() override;
    void resized() override;
    void paintOverChildren (juce::Graphics& g) override;

private:
    void decorateNativeWindow();
    void tellWindowManagerTheSizeLimits();

    bool paintedOnce = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainWindow)
};
