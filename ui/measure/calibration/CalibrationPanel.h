#pragma once

#include "ui/BackgroundJob.h"
#include "ui/measure/MeasureHost.h"
#include "measurement/CalibratorRecorder.h"
#include "measurement/InputCalibrations.h"

#include <functional>
#include <optional>

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

/** The calibration of the input channel that the measurement window measures on: the
    microphone's calibration file, chosen, shown by name and removed; and the sound level that
    full scale stands for, from a recording of the user's calibrator or from the microphone's
    sensitivity and the input's full-scale voltage. And that of the device: its own response,
    measured through the loopback input and kept in a file. Every change is kept in the user's
    settings at once; the calibrations are applied to each measurement made on that input and
    through that device. */
class CalibrationPanel final : public juce::Component,
                               private juce::Timer
{
public:
    CalibrationPanel (const MeasureHost& hostToUse, juce::AudioDeviceManager& devicesToRecordFrom);
    ~CalibrationPanel() override;

    static constexpr int preferredWidth = 600, preferredHeight = 296;

    /** The input channel (the device's number, from 0) whose calibration is shown and changed,
        and the loopback input chosen, which the interface is measured through. */
    void showChannels (int input, std::optional<int> loopback);

    /** Asks the measurement window to measure through the loopback input, for the interface. */
    std::function<void()> onMeasureInterface;

    /** The measurement that onMeasureInterface asked for, made through deviceName: its impulse
        response is kept in a file and divided out of the device's measurements from now on. */
    void keepInterfaceResponse (const ImpulseResponseAnalysis& loopback, const juce::String& deviceName);

    /** While the window measures, the device is the measurement's: no calibrator is recorded. */
    void setMeasuring (bool measuring);

    /** Ends a recording under way, keeping nothing: the device goes. */
    void stopRecording();

    const Calibrations& calibrations() const { return kept; }

    void resized() override;

private:
    void assignComponentIds();
    void timerCallback() override;
    void chooseMicrophone();
    void useMicrophone (const juce::File& file);
    void removeMicrophone();
    void recordCalibrator();
    void finishRecording();
    void measureTone (const std::shared_ptr<CalibratorRecorder>& recorder, double calibratorSplDb);
    void useSensitivity();
    void clearLevel();
    void setSoundLevel (SoundLevelCalibration soundLevel, const juce::String& how);
    void measureInterface();
    void useInterface (const juce::String& device, const InterfaceCalibrationOrError& read);
    void clearInterface();
    juce::String deviceName() const;
    void changed();
    void showCalibration();
    void updateButtons();
    void report (const juce::String& line);
    void fail (const juce::String& message);

    InputCalibration& shown() { return kept.inputs[inputChannel]; }
    const InputCalibration* shownIfAny() const;

    const MeasureHost& host;
    juce::AudioDeviceManager& devices;
    Calibrations kept;
    int inputChannel = 0;
    std::optional<int> loopbackChannel;
    bool measuring = false, interfacePending = false;

    juce::Label titleLabel;
    juce::Label microphoneLabel, microphoneName;
    juce::TextButton chooseMicrophoneButton { "Choose..." }, removeMicrophoneButton { "Remove" };
    juce::Label levelLabel, levelText;
    juce::TextButton clearLevelButton { "Clear" };
    juce::Label calibratorLabel;
    juce::ComboBox calibratorLevelBox;
    juce::TextButton recordButton { "Record calibrator" };
    juce::Label sensitivityLabel, fullScaleLabel;
    juce::TextEditor sensitivityEditor, fullScaleEditor;
    juce::TextButton useSensitivityButton { "Use" };
    juce::Label interfaceLabel, interfaceText;
    juce::TextButton measureInterfaceButton { "Measure interface" }, clearInterfaceButton { "Clear" };
    juce::Label statusLabel;

    std::shared_ptr<CalibratorRecorder> recording; // while one records; its callback is on the device
    double recordingSplDb = 0.0;
    juce::uint32 recordingDeadline = 0; // in juce::Time::getMillisecondCounter()'s time
    const std::shared_ptr<RunningJobs> workers = std::make_shared<RunningJobs>();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CalibrationPanel)
};
