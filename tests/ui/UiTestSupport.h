#pragma once

#include "TestAudioDevice.h"
#include "ui/MainComponent.h"

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>

/** Runs the message loop until condition holds or timeoutMs have passed; true if it holds. */
bool pumpUntil (const std::function<bool()>& condition, int timeoutMs = 20000);

/** Runs the message loop for about ms milliseconds. */
void pumpFor (int ms);

/** Services whose device manager knows no audio device. */
MainComponent::Services servicesWithoutAudioDevice();

/** Services that play into output. */
MainComponent::Services servicesWithTestDevice (std::shared_ptr<TestAudioOutput> output);

//==============================================================================
/** A MainComponent under test, with its widgets found by component ID and its log read
    line by line. */
class ComponentUnderTest
{
public:
    explicit ComponentUnderTest (MainComponent::Services services = servicesWithoutAudioDevice());
    explicit ComponentUnderTest (std::unique_ptr<MainComponent> componentToTest);

    MainComponent& get() { return *component; }

    template <typename Widget>
    Widget& find (const juce::String& id)
    {
        if (component != nullptr)
            if (auto* widget = dynamic_cast<Widget*> (findDescendant (*component, id)))
                return *widget;

        throw std::runtime_error ("no widget of that kind with ID " + id.toStdString());
    }

    juce::Button& button (const juce::String& id) { return find<juce::Button> (id); }
    juce::Slider& slider (const juce::String& id) { return find<juce::Slider> (id); }
    juce::ComboBox& comboBox (const juce::String& id) { return find<juce::ComboBox> (id); }
    juce::Label& label (const juce::String& id) { return find<juce::Label> (id); }
    juce::TextEditor& textEditor (const juce::String& id) { return find<juce::TextEditor> (id); }

    bool isEnabled (const juce::String& buttonId) { return button (buttonId).isEnabled(); }

    /** Posts a click, as a user's click does; it takes effect when the message loop runs. */
    void click (const juce::String& buttonId) { button (buttonId).triggerClick(); }

    /** The log's lines, time stamps included, without their line feeds. */
    juce::StringArray logLines();

    /** The log's lines with their time stamps cut off. */
    juce::StringArray logMessages();

    int countLogMessages (const juce::String& message);
    int countLogMessagesStartingWith (const juce::String& prefix);

    /** Pumps the message loop until message has been logged at least count times. */
    bool waitForLogMessage (const juce::String& message, int count = 1, int timeoutMs = 20000);

    /** Presses Generate and waits for the trim line that ends an accepted generation. */
    bool generate();

    /** Presses Export WAVs and waits for the export's last line; true if the export succeeded.
        With no folder set, the folder dialog must answer with one. */
    bool exportFiles();

    /** The file on the last log line that starts with prefix ("  Sweep:    " or "  Inverse:  "). */
    juce::File fileLoggedAfter (const juce::String& prefix);

    void destroy() { component.reset(); }

    static juce::Component* findDescendant (juce::Component& root, const juce::String& id);

private:
    std::unique_ptr<MainComponent> component;
};

//==============================================================================
/** A sweep generator whose calls each wait until the test lets them go, so that a test decides
    when, and in which order, generation jobs finish. Calls are numbered from 0 as they start. */
class GatedGenerator : public std::enable_shared_from_this<GatedGenerator>
{
public:
    using Adjustment = std::function<void (int callIndex, SweepParameters&)>;

    /** The function to put into the services; it keeps this generator alive. */
    std::function<SweepGenerator::Result (const SweepParameters&)> asFunction();

    /** Changes the parameters of each call before it generates: tells jobs apart. */
    void setAdjustment (Adjustment newAdjustment);

    /** Makes call callIndex throw std::bad_alloc once released. */
    void failWithBadAlloc (int callIndex);

    int getCallsStarted() const;
    bool waitForCallsStarted (int count);

    /** Waits, without running the message loop, until every started call has returned. */
    void waitForCallsFinished();
    void release (int callIndex);
    void releaseAll();

private:
    SweepGenerator::Result generate (const SweepParameters& parameters);

    mutable std::mutex lock;
    std::condition_variable changed;
    int callsStarted = 0, callsFinished = 0;
    std::set<int> released, failing;
    bool allReleased = false;
    Adjustment adjustment;
};

/** A component whose generations run through a GatedGenerator. Tear-down destroys the
    component, lets every call go and waits for it, so that no held job outlives its test. */
struct ComponentWithGatedGenerator
{
    explicit ComponentWithGatedGenerator (MainComponent::Services services = servicesWithoutAudioDevice());
    ~ComponentWithGatedGenerator();

    const std::shared_ptr<GatedGenerator> generator;
    ComponentUnderTest ui;
};

//==============================================================================
/** Stands in for the folder dialog: every time it is opened it answers, asynchronously as the
    real one does, with the folder set by answerWith (an empty File is a cancel). */
class FakeFolderChooser : public std::enable_shared_from_this<FakeFolderChooser>
{
public:
    std::function<void (MainComponent::FolderCallback)> asFunction();

    void answerWith (const juce::File& folder) { answer = folder; }
    int getTimesOpened() const { return timesOpened; }

private:
    juce::File answer;
    int timesOpened = 0;
};

/** A new empty folder that is deleted with this object. */
class TemporaryFolder
{
public:
    TemporaryFolder();
    ~TemporaryFolder();

    const juce::File& get() const { return folder; }
    juce::Array<juce::File> getFiles() const;

private:
    juce::File folder;
};

/** Sample count, rate and bits per sample of a WAV file; a count of -1 when it cannot be read. */
struct WavInfo
{
    juce::int64 numSamples = -1;
    double sampleRate = 0.0;
    int bitsPerSample = 0;
};

WavInfo readWavInfo (const juce::File& file);

/** Play, Export and Generate enabled and Stop not: a sweep is ready and not playing. */
void expectResultReady (ComponentUnderTest& ui);

/** Play, Stop and Export disabled: no sweep is held. */
void expectNoResult (ComponentUnderTest& ui);

/** The typographic minus sign, which people paste from documents. */
inline const auto typographicMinus = juce::String::charToString (0x2212);

namespace juce
{
    // Readable values in the messages of failed expectations.
    inline void PrintTo (const String& text, std::ostream* os) { *os << '"' << text << '"'; }
    inline void PrintTo (const StringArray& lines, std::ostream* os) { *os << "{ \"" << lines.joinIntoString ("\", \"") << "\" }"; }
} // namespace juce
