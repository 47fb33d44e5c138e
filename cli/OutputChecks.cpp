#include "cli/OutputChecks.h"

#include "cli/Arguments.h"
#include "cli/StagedFiles.h"

#include <filesystem>

namespace
{
/** The path that file leads to: its folders' links resolved, and its own when it exists. */
std::filesystem::path resolvedPath (const juce::File& file)
{
    const std::filesystem::path path (file.getFullPathName().toStdString());
    std::error_code error;
    auto resolved = std::filesystem::weakly_canonical (path, error);
    return error ? path : resolved;
}

bool isSameFile (const juce::File& a, const juce::File& b)
{
    // Hard links lead to one file by paths that differ even when resolved.
    std::error_code error;
    return resolvedPath (a) == resolvedPath (b) || std::filesystem::equivalent (resolvedPath (a), resolvedPath (b), error);
}
} // namespace

void refuseClashingFiles (const std::vector<NamedFile>& inputs, const std::vector<NamedFile>& outputs)
{
    for (size_t i = 0; i < outputs.size(); ++i)
    {
        const auto& output = outputs[i];

        for (const auto& input : inputs)
            if (isSameFile (output.file, input.file))
                throw UsageError (output.name + " names " + input.name + " (" + input.file.getFullPathName()
                                  + "), which writing it would replace: give another file");

        for (size_t j = 0; j < i; ++j)
            if (isSameFile (output.file, outputs[j].file))
                throw UsageError (outputs[j].name + " and " + output.name + " name the same file ("
                                  + output.file.getFullPathName() + "): give each its own");
    }
}

void requireWritable (const juce::File& target)
{
    // An empty file staged beside the target fails exactly as the real one would, and goes
    // with the probe.
    StagedFiles probe;
    probe.stage (target, textWriter ({}));
}

void requireWavName (const NamedFile& output)
{
    if (! output.file.hasFileExtension ("wav"))
        throw UsageError (output.name + ": '" + output.file.getFileName()
                          + "' does not end in .wav: the file is written as WAV, so give it that extension");
}
