#include "output/CheckedFileOutputStream.h"

#include "output/Interruption.h"
#include "output/SystemError.h"

#include <cerrno>

#if JUCE_WINDOWS
 #include <io.h>
#else
 #include <unistd.h>
#endif

namespace
{
std::FILE* openEmptiedForWriting (const juce::File& file)
{
   #if JUCE_WINDOWS
    return _wfopen (file.getFullPathName().toWideCharPointer(), L"wb");
   #else
    return std::fopen (file.getFullPathName().toRawUTF8(), "wb");
   #endif
}

bool seekTo (std::FILE* handle, juce::int64 position)
{
   #if JUCE_WINDOWS
    return _fseeki64 (handle, position, SEEK_SET) == 0;
   #else
    return fseeko (handle, static_cast<off_t> (position), SEEK_SET) == 0;
   #endif
}

juce::int64 positionOf (std::FILE* handle)
{
   #if JUCE_WINDOWS
    return _ftelli64 (handle);
   #else
    return static_cast<juce::int64> (ftello (handle));
   #endif
}

/** Some file systems (NFS, for one) report a full disk only when the data is synced. */
bool syncToDisk (std::FILE* handle)
{
   #if JUCE_WINDOWS
    return _commit (_fileno (handle)) == 0;
   #else
    return fsync (fileno (handle)) == 0;
   #endif
}
} // namespace

CheckedFileOutputStream::CheckedFileOutputStream (const juce::File& file, int& firstErrorNumber)
    : handle (openEmptiedForWriting (file)),
      firstError (firstErrorNumber)
{
    if (! record (handle != nullptr))
        return;

    interruption::removeIfInterrupted (file);

    // With no buffer of its own given, the C library would keep its default size (4 KiB on
    // Linux) and make eight times as many system calls.
    std::setvbuf (handle, buffer.data(), _IOFBF, buffer.size());
}

CheckedFileOutputStream::~CheckedFileOutputStream()
{
    if (handle == nullptr)
        return;

    if (record (std::fflush (handle) == 0))
        record (syncToDisk (handle));

    record (std::fclose (handle) == 0);
}

void CheckedFileOutputStream::flush() { record (std::fflush (handle) == 0); }

bool CheckedFileOutputStream::setPosition (juce::int64 newPosition) { return record (seekTo (handle, newPosition)); }

juce::int64 CheckedFileOutputStream::getPosition() { return positionOf (handle); }

bool CheckedFileOutputStream::write (const void* data, size_t numBytes)
{
    return record (std::fwrite (data, 1, numBytes, handle) == numBytes);
}

/** Reads errno, so it must come straight after the call it judges. */
bool CheckedFileOutputStream::record (bool succeeded)
{
    // A C library that fails without saying why has still failed.
    if (! succeeded && firstError == 0)
        firstError = errno != 0 ? errno : EIO;

    return succeeded;
}

juce::Result writeCheckedFile (const juce::File& file, const std::function<bool (juce::OutputStream&)>& write,
                               const juce::String& whyRefused)
{
    int firstError = 0;
    bool written = false;

    {
        CheckedFileOutputStream stream (file, firstError);

        if (stream.openedOk())
            written = write (stream);
    }

    if (firstError != 0)
        return juce::Result::fail (systemError::describe (firstError));

    return written ? juce::Result::ok() : juce::Result::fail (whyRefused);
}
