#include "output/ExportPair.h"

#include "output/FilePlacement.h"
#include "output/Interruption.h"
#include "output/WavWriter.h"

namespace
{
constexpr const char* sweepSuffix = "_sweep";
constexpr const char* inverseSuffix = "_inverse";

/** Number 0 is the plain name; 1, 2, ... go between the suffix and ".wav". */
juce::File numberedExportFile (const SweepParameters& params, const juce::String& suffix, int number)
{
    const auto numbering = number > 0 ? "_" + juce::String (number) : juce::String();
    return exportFolderOf (params).getChildFile (params.outputName + suffix + numbering + ".wav");
}

bool avoidsOverwriting (const SweepParameters& params)
{
    return params.avoidOverwrite == 1;
}

/** The smallest number from `from` on under which neither file of the pair exists, so that the
    two files of an export share their number; folders do not count. */
int firstFreePairNumber (const SweepParameters& params, int from)
{
    int number = from;

    while (numberedExportFile (params, sweepSuffix, number).existsAsFile()
           || numberedExportFile (params, inverseSuffix, number).existsAsFile())
        ++number;

    return number;
}

int chosenPairNumber (const SweepParameters& params)
{
    return avoidsOverwriting (params) ? firstFreePairNumber (params, 0) : 0;
}

//==============================================================================
/** Writes the two files of one export under one number. Each file is written completely under
    a temporary name beside its final one and only then moved into place, so a failed write or
    a process that dies mid-write never leaves a broken file under a final name. When a name
    turns out to have been taken by someone else meanwhile, the pair moves on to the next
    number where both names are free, taking along the sweep already in place. */
class PairExport
{
public:
    explicit PairExport (const SweepParameters& p) : params (p), number (chosenPairNumber (p)) {}

    juce::File fileFor (const juce::String& suffix) const { return numberedExportFile (params, suffix, number); }

    /** Creates the output folder when it is missing, then writes the sweep. */
    juce::Result writeSweep (const juce::AudioBuffer<float>& sweep)
    {
        const auto target = fileFor (sweepSuffix);
        const auto folderMade = createMissingFolders (target.getParentDirectory());

        return folderMade.failed() ? failureAt (target, folderMade.getErrorMessage())
                                   : writeThenPlace (sweep, target, &PairExport::placeSweep);
    }

    juce::Result writeInverse (const juce::AudioBuffer<float>& inverse)
    {
        return writeThenPlace (inverse, fileFor (inverseSuffix), &PairExport::placeInverse);
    }

private:
    using Placement = juce::Result (PairExport::*) (const juce::File&);

    juce::Result writeThenPlace (const juce::AudioBuffer<float>& buffer, const juce::File& target, Placement place)
    {
        const interruption::TrackedTemporaryFile temporary (target);
        const auto written = writeWavFile (temporary.getFile(), buffer, params.sampleRate, static_cast<int> (params.bitDepth));

        return written.failed() ? failureAt (target, written.getErrorMessage())
                                : (this->*place) (temporary.getFile());
    }

    MoveOutcome moveIntoPlace (const juce::File& source, const juce::String& suffix) const
    {
        const auto target = fileFor (suffix);
        const interruption::Deferral holdWhileMoving; // the move and its record go together
        const auto outcome = avoidsOverwriting (params) ? moveWithoutReplacing (source, target)
                                                        : moveReplacing (source, target);
        if (outcome.result.wasOk())
            interruption::noteMoved (source, target);

        return outcome;
    }

    juce::Result placeSweep (const juce::File& source)
    {
        for (;; number = firstFreePairNumber (params, number + 1))
            if (const auto outcome = moveIntoPlace (source, sweepSuffix); ! outcome.nameTaken)
                return outcome.result;
    }

    juce::Result placeInverse (const juce::File& source)
    {
        for (;;)
        {
            if (const auto outcome = moveIntoPlace (source, inverseSuffix); ! outcome.nameTaken)
                return outcome.result;

            // The sweep, already in place, moves on too, so that the pair keeps one number.
            const auto placedSweep = fileFor (sweepSuffix);
            number = firstFreePairNumber (params, number + 1);

            if (const auto sweepMoved = placeSweep (placedSweep); sweepMoved.failed())
                return sweepMoved;
        }
    }

    const SweepParameters& params;
    int number;
};

ExportResult failedExport (const juce::String& what, const juce::Result& why)
{
    ExportResult result;
    result.errorMessage = "Failed to write " + what + " WAV: " + why.getErrorMessage();
    return result;
}
} // namespace

juce::File exportFolderOf (const SweepParameters& params)
{
    if (params.outputFolderPath.isNotEmpty())
        return juce::File (params.outputFolderPath);

    return juce::File::getSpecialLocation (juce::File::userDesktopDirectory);
}

juce::File makeExportFile (const SweepParameters& params, const juce::String& suffix)
{
    return numberedExportFile (params, suffix, chosenPairNumber (params));
}

ExportResult exportSweepPair (const SweepParameters& params,
                              const juce::AudioBuffer<float>& sweep,
                              const juce::AudioBuffer<float>& inverse)
{
    PairExport pair (params);

    if (const auto written = pair.writeSweep (sweep); written.failed())
        return failedExport ("sweep", written);

    interruption::testPoint ("pair");

    if (const auto written = pair.writeInverse (inverse); written.failed())
        return failedExport ("inverse", written);

    ExportResult result;
    result.success = true;
    result.sweepFile = pair.fileFor (sweepSuffix);
    result.inverseFile = pair.fileFor (inverseSuffix);
    return result;
}
