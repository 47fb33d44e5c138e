#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The program's one top-level window: the system's own title bar (dark where the platform
    allows it), the program's icon, and the MainComponent filling it. */
class MainWindow final : public juce::DocumentWindow
{
public:
    explicit MainWindow (const juce::String& name);

    void closeButtonPressed() override;

private:
    void decorateNativeWindow();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainWindow)
};
