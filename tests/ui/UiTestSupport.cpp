#include "UiTestSupport.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <stdexcept>
#include <stdlib.h>

#if ! JUCE_MODAL_LOOPS_PERMITTED
namespace juce::detail
{
    // The message loop's own step, which runDispatchLoopUntil repeats; that function exists
    // only in builds that permit modal loops.
    bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce::detail
#endif

namespace
{
    void runMessageLoopFor (int ms)
    {
       #if JUCE_MODAL_LOOPS_PERMITTED
        juce::MessageManager::getInstance()->runDispatchLoopUntil (ms);
       #else
        const auto end = juce::Time::currentTimeMillis() + ms;

        do
        {
            if (! juce::detail::dispatchNextMessageOnSystemQueue (true))
                juce::Thread::sleep (1);
        }
        while (juce::Time::currentTimeMillis() < end);
       #endif
    }
} // namespace

bool pumpUntil (const std::function<bool()>& condition, int timeoutMs)
{
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() > deadline)
            return false;

        runMessageLoopFor (5);
    }

    return true;
}

void pumpFor (int ms)
{
    runMessageLoopFor (ms);
}

MainComponent::Services servicesWithoutAudioDevice()
{
    return servicesWithTestDevice (nullptr);
}

MainComponent::Services servicesWithTestDevice (std::shared_ptr<TestAudioOutput> output)
{
    MainComponent::Services services;
    services.createAudioDeviceType = [output] { return makeTestDeviceType (output); };
    return services;
}

//==============================================================================
ComponentUnderTest::ComponentUnderTest (MainComponent::Services services)
    : ComponentUnderTest (std::make_unique<MainComponent> (std::move (services)))
{
}

ComponentUnderTest::ComponentUnderTest (std::unique_ptr<MainComponent> componentToTest)
    : component (std::move (componentToTest))
{
}

juce::StringArray ComponentUnderTest::logLines()
{
    auto lines = juce::StringArray::fromLines (textEditor ("logView").getText());

    // Every line ends with a line feed, which leaves an empty piece after the last one.
    if (lines.size() > 0 && lines[lines.size() - 1].isEmpty())
        lines.remove (lines.size() - 1);

    return lines;
}

juce::StringArray ComponentUnderTest::logMessages()
{
    juce::StringArray messages;

    for (const auto& line : logLines())
        messages.add (line.substring (juce::String ("[HH:MM:SS] ").length()));

    return messages;
}

int ComponentUnderTest::countLogMessages (const juce::String& message)
{
    const auto messages = logMessages();
    return (int) std::count (messages.begin(), messages.end(), message);
}

bool ComponentUnderTest::waitForLogMessage (const juce::String& message, int count, int timeoutMs)
{
    return pumpUntil ([&] { return countLogMessages (message) >= count; }, timeoutMs);
}

int ComponentUnderTest::countLogMessagesStartingWith (const juce::String& prefix)
{
    const auto messages = logMessages();
    return (int) std::count_if (messages.begin(), messages.end(), [&] (const auto& message) { return message.startsWith (prefix); });
}

bool ComponentUnderTest::generate()
{
    const auto trimLinesBefore = countLogMessagesStartingWith ("Zero-cross trim: ");
    click ("generateButton");
    return pumpUntil ([&] { return countLogMessagesStartingWith ("Zero-cross trim: ") > trimLinesBefore; });
}

bool ComponentUnderTest::exportFiles()
{
    const auto successesBefore = countLogMessages ("Export complete:");
    const auto failuresBefore = countLogMessagesStartingWith ("EXPORT ERROR: ");
    click ("exportButton");

    pumpUntil ([&] { return countLogMessages ("Export complete:") + countLogMessagesStartingWith ("EXPORT ERROR: ")
                            > successesBefore + failuresBefore; });

    // The three lines of a success are written together, so the paths are there as well.
    return countLogMessages ("Export complete:") > successesBefore;
}

juce::File ComponentUnderTest::fileLoggedAfter (const juce::String& prefix)
{
    const auto messages = logMessages();

    for (int i = messages.size(); --i >= 0;)
        if (messages[i].startsWith (prefix))
            return juce::File (messages[i].substring (prefix.length()));

    return {};
}

juce::Component* ComponentUnderTest::findDescendant (juce::Component& root, const juce::String& id)
{
    for (auto* child : root.getChildren())
    {
        if (child->getComponentID() == id)
            return child;

        if (auto* found = findDescendant (*child, id))
            return found;
    }

    return nullptr;
}

//==============================================================================
std::function<SweepGenerator::Result (const SweepParameters&)> GatedGenerator::asFunction()
{
    return [self = shared_from_this()] (const SweepParameters& parameters) { return self->generate (parameters); };
}

void GatedGenerator::setAdjustment (Adjustment newAdjustment)
{
    const std::scoped_lock sl (lock);
    adjustment = std::move (newAdjustment);
}

void GatedGenerator::failWithBadAlloc (int callIndex)
{
    const std::scoped_lock sl (lock);
    failing.insert (callIndex);
}

int GatedGenerator::getCallsStarted() const
{
    const std::scoped_lock sl (lock);
    return callsStarted;
}

bool GatedGenerator::waitForCallsStarted (int count)
{
    return pumpUntil ([&] { return getCallsStarted() >= count; });
}

void GatedGenerator::waitForCallsFinished()
{
    std::unique_lock<std::mutex> ul (lock);
    changed.wait (ul, [&] { return callsFinished == callsStarted; });
}

void GatedGenerator::release (int callIndex)
{
    {
        const std::scoped_lock sl (lock);
        released.insert (callIndex);
    }

    changed.notify_all();
}

void GatedGenerator::releaseAll()
{
    {
        const std::scoped_lock sl (lock);
        allReleased = true;
    }

    changed.notify_all();
}

SweepGenerator::Result GatedGenerator::generate (const SweepParameters& parameters)
{
    // Counts the call as finished however it ends, so that tests can wait for every call.
    struct FinishedCount
    {
        ~FinishedCount()
        {
            {
                const std::scoped_lock sl (owner.lock);
                ++owner.callsFinished;
            }

            owner.changed.notify_all();
        }

        GatedGenerator& owner;
    } finishedCount { *this };

    auto adjusted = parameters;
    bool shouldFail = false;

    {
        std::unique_lock<std::mutex> ul (lock);
        const auto callIndex = callsStarted++;
        changed.wait (ul, [&] { return allReleased || released.count (callIndex) > 0; });

        if (adjustment != nullptr)
            adjustment (callIndex, adjusted);

        shouldFail = failing.count (callIndex) > 0;
    }

    if (shouldFail)
        throw std::bad_alloc();

    return SweepGenerator::generate (adjusted);
}

//==============================================================================
namespace
{
    MainComponent::Services withGenerator (MainComponent::Services services, GatedGenerator& generator)
    {
        services.generateSweep = generator.asFunction();
        return services;
    }
} // namespace

ComponentWithGatedGenerator::ComponentWithGatedGenerator (MainComponent::Services services)
    : generator (std::make_shared<GatedGenerator>()),
      ui (withGenerator (std::move (services), *generator))
{
}

ComponentWithGatedGenerator::~ComponentWithGatedGenerator()
{
    ui.destroy();
    generator->releaseAll();
    generator->waitForCallsFinished();
}

//==============================================================================
std::function<void (MainComponent::FolderCallback)> FakeFolderChooser::asFunction()
{
    return [self = shared_from_this()] (MainComponent::FolderCallback onChosen)
    {
        ++self->timesOpened;
        juce::MessageManager::callAsync ([onChosen = std::move (onChosen), folder = self->answer] { onChosen (folder); });
    };
}

//==============================================================================
namespace
{
    /** mkdtemp picks and creates the name in one step: a name merely checked to be free could be
        taken by another test process (ctest runs several) before it is created. */
    juce::File makeUniqueTemporaryFolder()
    {
        auto pattern = juce::File::getSpecialLocation (juce::File::tempDirectory)
                           .getChildFile ("arvenstrom_ui_test_XXXXXX").getFullPathName().toStdString();

        if (mkdtemp (pattern.data()) == nullptr)
            throw std::runtime_error ("cannot create a temporary folder: " + pattern);

        return juce::File (pattern);
    }
} // namespace

TemporaryFolder::TemporaryFolder()
    : folder (makeUniqueTemporaryFolder())
{
}

TemporaryFolder::~TemporaryFolder()
{
    folder.deleteRecursively();
}

juce::Array<juce::File> TemporaryFolder::getFiles() const
{
    auto files = folder.findChildFiles (juce::File::findFilesAndDirectories, true);
    files.sort();
    return files;
}

WavInfo readWavInfo (const juce::File& file)
{
    juce::WavAudioFormat format;
    std::unique_ptr<juce::AudioFormatReader> reader (format.createReaderFor (file.createInputStream().release(), true));

    if (reader == nullptr)
        return {};

    return { reader->lengthInSamples, reader->sampleRate, (int) reader->bitsPerSample };
}

void expectResultReady (ComponentUnderTest& ui)
{
    EXPECT_TRUE (ui.isEnabled ("playButton"));
    EXPECT_FALSE (ui.isEnabled ("stopButton"));
    EXPECT_TRUE (ui.isEnabled ("exportButton"));
    EXPECT_TRUE (ui.isEnabled ("generateButton"));
}

void expectNoResult (ComponentUnderTest& ui)
{
    EXPECT_FALSE (ui.isEnabled ("playButton"));
    EXPECT_FALSE (ui.isEnabled ("stopButton"));
    EXPECT_FALSE (ui.isEnabled ("exportButton"));
}
