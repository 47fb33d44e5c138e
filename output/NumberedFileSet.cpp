#include "output/NumberedFileSet.h"

#include "output/FilePlacement.h"
#include "output/Interruption.h"

#include <algorithm>
#include <memory>

namespace
{
juce::File numberedFile (const juce::File& folder, const juce::String& outputName, const SetFile& file, int number)
{
    const auto numbering = number > 0 ? "_" + juce::String (number) : juce::String();
    return folder.getChildFile (outputName + file.suffix + numbering + file.extension);
}

/** The smallest number from `from` on under which no file of the set exists. */
int firstFreeNumber (const juce::File& folder, const juce::String& outputName, const std::vector<SetFile>& files, int from)
{
    for (int number = from;; ++number)
    {
        const auto taken = std::any_of (files.begin(), files.end(), [&] (const SetFile& file)
        {
            return numberedFile (folder, outputName, file, number).exists();
        });

        if (! taken)
            return number;
    }
}

FileSetResult failedSet (const juce::Result& why)
{
    return { {}, why.getErrorMessage() };
}

/** The set's files moving from their temporary names to their final ones. */
class SetPlacement
{
public:
    SetPlacement (const juce::File& folderToUse, const juce::String& name, const std::vector<SetFile>& filesToPlace)
        : folder (folderToUse), outputName (name), files (filesToPlace)
    {
    }

    /** Writes every file under a temporary name; fails at the first that cannot be written. */
    juce::Result writeAll()
    {
        for (const auto& file : files)
        {
            const auto target = numberedFile (folder, outputName, file, 0);
            temporaries.push_back (std::make_unique<interruption::TrackedTemporaryFile> (target));
            current.push_back (temporaries.back()->getFile());

            if (const auto written = file.write (current.back()); written.failed())
                return failureAt (target, written.getErrorMessage());
        }

        return juce::Result::ok();
    }

    /** Moves them all under the first free number. A name that turns out taken meanwhile
        moves the files already in place on to the next free number with the rest. */
    juce::Result placeAll()
    {
        // An interruption waits for the set to be in place, or taken back.
        const interruption::Deferral deferral;

        for (auto number = firstFreeNumber (folder, outputName, files, 0);; number = firstFreeNumber (folder, outputName, files, number + 1))
        {
            const auto placed = placeUnder (number);

            if (! placed.nameTaken)
                return settle (placed);
        }
    }

    /** Moves them all over the files that have their plain names. */
    juce::Result replaceAll()
    {
        const interruption::Deferral deferral;
        return settle (placeUnder (0, moveReplacing));
    }

    juce::Array<juce::File> finalFiles() const
    {
        juce::Array<juce::File> result;
        for (const auto& file : current)
            result.add (file);

        return result;
    }

private:
    /** Takes back the files already placed when the set could not be placed whole; otherwise
        says that each is in place. */
    juce::Result settle (const MoveOutcome& placed)
    {
        if (placed.result.failed())
            removePlaced();
        else
            for (const auto& file : current)
                interruption::notePlaced (file);

        return placed.result;
    }

    MoveOutcome placeUnder (int number, MoveOutcome (*move) (const juce::File&, const juce::File&) = moveWithoutReplacing)
    {
        for (size_t i = 0; i < files.size(); ++i)
        {
            const auto target = numberedFile (folder, outputName, files[i], number);

            if (target == current[i])
                continue;

            const auto moved = move (current[i], target);

            if (moved.result.failed())
                return moved;

            current[i] = target;
        }

        return {};
    }

    /** Takes back what a failed placement had already put in place: nothing or all. */
    void removePlaced()
    {
        for (size_t i = 0; i < current.size(); ++i)
            if (current[i] != temporaries[i]->getFile())
                current[i].deleteFile();
    }

    const juce::File folder;
    const juce::String outputName;
    const std::vector<SetFile>& files;
    std::vector<std::unique_ptr<interruption::TrackedTemporaryFile>> temporaries; // delete whatever was not moved
    std::vector<juce::File> current;
};
} // namespace

namespace
{
FileSetResult placeFileSet (const juce::File& folder, const juce::String& outputName, const std::vector<SetFile>& files, bool replacing)
{
    if (const auto folderMade = createMissingFolders (folder); folderMade.failed())
        return failedSet (failureAt (folder, folderMade.getErrorMessage()));

    SetPlacement placement (folder, outputName, files);

    if (const auto written = placement.writeAll(); written.failed())
        return failedSet (written);

    if (const auto placed = replacing ? placement.replaceAll() : placement.placeAll(); placed.failed())
        return failedSet (placed);

    return { placement.finalFiles(), {} };
}
} // namespace

FileSetResult writeNumberedFileSet (const juce::File& folder, const juce::String& outputName, const std::vector<SetFile>& files)
{
    return placeFileSet (folder, outputName, files, false);
}

FileSetResult writeFileSetReplacing (const juce::File& folder, const juce::String& outputName, const std::vector<SetFile>& files)
{
    return placeFileSet (folder, outputName, files, true);
}

bool fileSetExists (const juce::File& folder, const juce::String& outputName, const std::vector<SetFile>& files)
{
    return firstFreeNumber (folder, outputName, files, 0) > 0;
}
