#pragma once

#include "output/FileWriter.h"
#include "output/Interruption.h"

#include <functional>
#include <memory>
#include <vector>

/** Output files written as one set: each first into a hidden temporary file beside its
    target, and all moved into place (replacing what has their names) only once every one
    is complete. Until then, and whenever a write fails, no target is touched; temporary files
    go with this object, or with an interruption, which waits for the moves to end. */
class StagedFiles
{
public:
    using Writer = FileWriter;

    /** Writes the content for target. Throws RunError, naming target and the reason, when the
        target is a folder or the temporary file cannot be written. */
    void stage (const juce::File& target, const Writer& write);

    /** Moves every staged file into place, in the order staged. Throws RunError when one
        cannot be moved. */
    void commit();

    juce::Array<juce::File> targets() const;

private:
    std::vector<std::unique_ptr<interruption::TrackedTemporaryFile>> staged;
};
