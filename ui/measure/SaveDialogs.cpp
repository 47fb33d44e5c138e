/*
 * Opens file dialogs and a question box without blocking, and passes each answer to a callback.
 * The callback runs later, on a cancel too, so whatever it captures must still exist then. It is
 * called without a check and must not be empty. Each FileChooser is held by its own callback, as
 * it has to outlive the function that launched it.
 */
#include "SaveDialogs.h"

#include <memory>

void showMeasurementSaveChooser (const juce::File& suggested, std::function<void (const juce::File&)> onChosen)
{
    auto chooser = std::make_shared<juce::FileChooser> ("Save the measurement as", suggested, juce::String(), true, false, nullptr);

    // The callback's copy of the pointer keeps the chooser alive until the user has answered.
    // The files get suffixes of their own, so the dialog need not ask about the plain name.
    chooser->launchAsync (juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles,
                          [chooser, onChosen = std::move (onChosen)] (const juce::FileChooser&)
                          {
                              onChosen (chooser->getResult());
                          });
}

void showMeasurementLoadChooser (std::function<void (const juce::Array<juce::File>&)> onChosen)
{
    // The semicolon separates two patterns: hall_ir.wav, hall_ir2.wav and hall_report.json match,
    // while hall.wav does not. The empty File leaves the starting folder to the dialog.
    auto chooser = std::make_shared<juce::FileChooser> ("Load saved measurements", juce::File(), "*_ir*.wav;*_report*.json", true, false, nullptr);

    chooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles
                              | juce::FileBrowserComponent::canSelectMultipleItems,
                          [chooser, onChosen = std::move (onChosen)] (const juce::FileChooser&)
                          {
                              // The dialog allows several files, so the whole list is passed on
                              // rather than the single getResult().
                              onChosen (chooser->getResults());
                          });
}

void showMicrophoneCalibrationChooser (std::function<void (const juce::File&)> onChosen)
{
    // Makers name these files freely (.txt, .cal, .frd, none): every file is offered.
    auto chooser = std::make_shared<juce::FileChooser> ("Choose the microphone's calibration file", juce::File(), "*", true, false, nullptr);

    chooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                          [chooser, onChosen = std::move (onChosen)] (const juce::FileChooser&)
                          {
                              // Without the flag for multiple items there is one file at most, so
                              // getResult() is enough.
                              onChosen (chooser->getResult());
                          });
}

void askToReplace (const juce::String& question, std::function<void (bool)> onAnswered)
{
    const auto options = juce::MessageBoxOptions::makeOptionsOkCancel (juce::MessageBoxIconType::QuestionIcon,
                                                                       "Replace the files?", question, "Replace", "Cancel");
    // The first button answers 1 and Cancel 0, so everything but Replace comes back as false.
    juce::AlertWindow::showAsync (options, [onAnswered = std::move (onAnswered)] (int button) { onAnswered (button == 1); });
}
