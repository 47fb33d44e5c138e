#include "cli/StagedFiles.h"

#include "cli/Arguments.h"

#include "output/Interruption.h"

void StagedFiles::stage (const juce::File& target, const Writer& write)
{
    if (target.isDirectory())
        throw RunError (target.getFullPathName() + ": is a folder");

    if (! target.getParentDirectory().isDirectory())
        throw RunError (target.getFullPathName() + ": no such folder " + target.getParentDirectory().getFullPathName());

    auto temporary = std::make_unique<interruption::TrackedTemporaryFile> (target);

    if (const auto written = write (temporary->getFile()); written.failed())
        throw RunError (target.getFullPathName() + ": " + written.getErrorMessage());

    staged.push_back (std::move (temporary));
    interruption::testPoint ("staged");
}

void StagedFiles::commit()
{
    // The moves take moments; an interruption waits for them, so that the set is never half
    // in place.
    const interruption::Deferral deferral;

    for (const auto& file : staged)
    {
        if (! file->overwriteTargetFileWithTemporary())
            throw RunError (file->getTargetFile().getFullPathName() + ": cannot be replaced");

        interruption::notePlaced (file->getTargetFile());
        interruption::testPoint ("moving");
    }
}

juce::Array<juce::File> StagedFiles::targets() const
{
    juce::Array<juce::File> files;
    for (const auto& file : staged)
        files.add (file->getTargetFile());

    return files;
}
