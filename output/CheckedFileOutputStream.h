#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <cstdio>
#include <functional>

/** A file stream that reports every failure, for writers that must not leave a cut file
    behind a success. Unlike juce::FileOutputStream it empties an existing file instead of
    appending to it, counts a short write as a failure (a nearly full disk takes part of a
    write without an error), and checks the last buffer flush, the sync to the disk and the
    close, which happen while the stream is destroyed. The first failure's errno goes into a
    variable that outlives the stream, since writers such as JUCE's own and delete their stream. */
class CheckedFileOutputStream final : public juce::OutputStream
{
public:
    CheckedFileOutputStream (const juce::File& file, int& firstErrorNumber);
    ~CheckedFileOutputStream() override;

    bool openedOk() const { return handle != nullptr; }

    void flush() override;
    bool setPosition (juce::int64 newPosition) override;
    juce::int64 getPosition() override;
    bool write (const void* data, size_t numBytes) override;

private:
    bool record (bool succeeded);

    std::array<char, 32768> buffer;
    std::FILE* handle;
    int& firstError;

    JUCE_DECLARE_NON_COPYABLE (CheckedFileOutputStream)
};

/** Writes file through a CheckedFileOutputStream and closes it. Fails with the system's reason
    for the first call that failed, or with whyRefused when write returned false without one. */
juce::Result writeCheckedFile (const juce::File& file, const std::function<bool (juce::OutputStream&)>& write,
                               const juce::String& whyRefused);
