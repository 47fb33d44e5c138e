#include "output/Interruption.h"

#include "output/FilePlacement.h"

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <thread>

#if ! JUCE_WINDOWS
 #include <unistd.h>
#endif

namespace
{
constexpr size_t longestRecordedPath = 4096;

/** Paths that a signal handler may read while the program changes them: each slot is claimed,
    filled and published through an atomic state, which needs no lock. */
template <int numSlots>
class InterruptionPathSlots
{
public:
    /** The slot that holds path; -1 when every slot is taken or the path is too long, which
        numUnrecorded() counts. */
    int add (const juce::String& path)
    {
        const auto* text = path.toRawUTF8();

        if (std::strlen (text) >= longestRecordedPath)
        {
            ++unrecorded;
            return -1;
        }

        for (int i = 0; i < numSlots; ++i)
        {
            int expected = slotFree;

            if (slots[i].state.compare_exchange_strong (expected, slotClaimed))
            {
                std::strcpy (slots[i].path, text);
                slots[i].state.store (slotReady);
                return i;
            }
        }

        ++unrecorded;
        return -1;
    }

    int numUnrecorded() const { return unrecorded.load(); }

    void remove (int slot)
    {
        if (slot >= 0)
            slots[slot].state.store (slotFree);
    }

    void remove (const juce::String& path)
    {
        for (auto& slot : slots)
            if (slot.state.load() == slotReady && path == juce::String::fromUTF8 (slot.path))
                slot.state.store (slotFree);
    }

    /** Hands every path over to other, emptying this. */
    template <int otherSlots>
    void moveAllTo (InterruptionPathSlots<otherSlots>& other)
    {
        for (auto& slot : slots)
        {
            if (slot.state.load() == slotReady)
            {
                other.add (juce::String::fromUTF8 (slot.path));
                slot.state.store (slotFree);
            }
        }
    }

    template <typename Visit>
    void forEach (Visit&& visit) const
    {
        for (const auto& slot : slots)
            if (slot.state.load() == slotReady)
                visit (slot.path);
    }

private:
    enum { slotFree, slotClaimed, slotReady };

    struct Slot
    {
        std::atomic<int> state { slotFree };
        char path[longestRecordedPath];
    };

    Slot slots[numSlots];
    std::atomic<int> unrecorded { 0 };
};

// Every job of a batch holds all its files staged at once, one job on each core; a slot's page
// is touched only once that many files are.
InterruptionPathSlots<1024> temporaryPaths;
InterruptionPathSlots<256> placedPaths;
InterruptionPathSlots<256> unfinishedSetPaths; // placed, but their set is not yet whole

std::atomic<int> setsInProgress { 0 };

std::atomic<int> deferrals { 0 };
std::atomic<int> pendingSignal { 0 };
std::atomic<int> signalsBeingHandled { 0 }; // handlers deciding whether to exit at once
std::atomic<bool> handlersInstalled { false };
char messagePrefix[512] {};

#if ! JUCE_WINDOWS
void writeError (const char* text) { [[maybe_unused]] const auto written = ::write (STDERR_FILENO, text, std::strlen (text)); }

void writeErrorNumber (int value)
{
    char digits[16] {};
    auto* first = digits + sizeof (digits) - 1;

    do
        *--first = (char) ('0' + value % 10);
    while ((value /= 10) > 0);

    writeError (first);
}

std::atomic<bool> exiting { false };

/** Runs in a signal handler: only calls that are safe there. */
[[noreturn]] void interrupt (int signalNumber)
{
    // A handler and the end of a deferral on another thread may both get here: the first exits.
    if (exiting.exchange (true))
        for (;;)
            ::pause();

    temporaryPaths.forEach ([] (const char* path) { ::unlink (path); });
    unfinishedSetPaths.forEach ([] (const char* path) { ::unlink (path); });

    writeError (messagePrefix);
    writeError (": interrupted: ");
    bool anyPlaced = false;

    placedPaths.forEach ([&anyPlaced] (const char* path)
    {
        writeError (anyPlaced ? ", " : "already in place: ");
        writeError (path);
        anyPlaced = true;
    });

    // A batch may place more files than there are slots to list them in.
    if (const auto unlisted = placedPaths.numUnrecorded(); unlisted > 0)
    {
        writeError (anyPlaced ? " and " : "already in place: ");
        writeErrorNumber (unlisted);
        writeError (anyPlaced ? " more files" : " files");
        anyPlaced = true;
    }

    writeError (anyPlaced ? "\n" : "nothing was written\n");
    ::_exit (128 + signalNumber);
}

/** The signal is recorded before the deferrals are counted, so that one ending after the count
    takes it up; and a deferral that begins while the handler exits waits (see Deferral), so
    that no moves start on another thread while the files are removed. */
void onSignal (int signalNumber)
{
    pendingSignal.store (signalNumber);
    ++signalsBeingHandled;

    if (deferrals.load() > 0)
    {
        --signalsBeingHandled;
        return; // the last deferral to end exits
    }

    interrupt (signalNumber);
}
#endif
} // namespace

namespace interruption
{
TrackedTemporaryFile::TrackedTemporaryFile (const juce::File& target)
    : TrackedTemporaryFile (target, temporaryFileIn (target.getParentDirectory()))
{
}

TrackedTemporaryFile::TrackedTemporaryFile (const juce::File& target, const juce::File& temporaryFile)
    : slot (temporaryPaths.add (temporaryFile.getFullPathName())),
      temporary (target, temporaryFile)
{
}

TrackedTemporaryFile::~TrackedTemporaryFile()
{
    // The file goes first: a signal in between finds it recorded still, and gone.
    temporary.deleteTemporaryFile();
    temporaryPaths.remove (slot);
}

void notePlaced (const juce::File& file)
{
    if (! handlersInstalled.load())
        return;

    if (setsInProgress.load() > 0)
        unfinishedSetPaths.add (file.getFullPathName());
    else
        placedPaths.add (file.getFullPathName());
}

void noteMoved (const juce::File& from, const juce::File& to)
{
    // In one step for a signal: it must never find a file recorded under a name it has left.
    const Deferral deferral;
    unfinishedSetPaths.remove (from.getFullPathName());
    placedPaths.remove (from.getFullPathName());
    notePlaced (to);
}

SetInProgress::SetInProgress() { ++setsInProgress; }

SetInProgress::~SetInProgress()
{
    const Deferral deferral;

    if (--setsInProgress == 0)
        unfinishedSetPaths.moveAllTo (placedPaths);
}

Deferral::Deferral()
{
    ++deferrals;

    // A handler that counted no deferral is removing the files and exiting: nothing may move now.
    while (signalsBeingHandled.load() > 0)
        std::this_thread::yield();
}

Deferral::~Deferral()
{
   #if ! JUCE_WINDOWS
    if (--deferrals == 0)
        if (const auto signalNumber = pendingSignal.exchange (0); signalNumber != 0)
            interrupt (signalNumber);
   #else
    --deferrals;
   #endif
}

void removeIfInterrupted (const juce::File& created)
{
   #if ! JUCE_WINDOWS
    // The handler marks the exit before it removes anything: a file created after its removals
    // finds the mark.
    if (exiting.load())
    {
        ::unlink (created.getFullPathName().toRawUTF8());

        for (;;)
            ::pause();
    }
   #else
    juce::ignoreUnused (created);
   #endif
}

void installHandlers (const juce::String& prefix)
{
   #if ! JUCE_WINDOWS
    juce::String (prefix).copyToUTF8 (messagePrefix, sizeof (messagePrefix));
    handlersInstalled.store (true);

    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset (&action.sa_mask);

    for (const auto signalNumber : { SIGINT, SIGTERM, SIGHUP })
        sigaction (signalNumber, &action, nullptr);
   #else
    juce::ignoreUnused (prefix);
   #endif
}

void testPoint (const char* point)
{
    static const auto* const variable = std::getenv ("ARVENSTROM_INTERRUPT_AT");
    static const juce::String wanted (variable != nullptr ? variable : "");

    if (wanted.upToFirstOccurrenceOf (":", false, false) == point)
        std::raise (wanted.fromFirstOccurrenceOf (":", false, false).getIntValue());
}
} // namespace interruption
