#include "MeasurementJob.h"

#include "ui/BackgroundJob.h"

#include <atomic>
#include <mutex>
#include <optional>

/** What the worker and the window share; the worker's copy of the pointer keeps it alive until
    the worker has ended, whatever became of the job. */
struct MeasurementJob::State
{
    State (juce::AudioDeviceManager& managerToUse, SweepSnapshot sweepToPlay, MeasurementSettings settingsToUse, BandSet roomBandsToUse)
        : manager (managerToUse), sweep (std::move (sweepToPlay)), settings (std::move (settingsToUse)), roomBands (roomBandsToUse)
    {
    }

    /** Runs on the worker: makes the measurement, publishes it and runs it. A cancel that came
        before it was published is passed on here; one that comes after reaches it directly. */
    MeasurementResult run()
    {
        measurement.emplace (manager, makeSweepReference (sweep.parameters, *sweep.result), settings);
        published = &*measurement;

        if (cancelRequested)
            measurement->cancel();

        return measurement->run ([this] (MeasurementProgress step)
        {
            const std::scoped_lock lock (progressLock);
            latest = step;
        });
    }

    void cancel()
    {
        cancelRequested = true;

        if (auto* measuring = published.load())
            measuring->cancel();
    }

    juce::AudioDeviceManager& manager;
    const SweepSnapshot sweep;
    const MeasurementSettings settings;
    const BandSet roomBands;

    std::optional<Measurement> measurement; // made and run on the worker
    std::atomic<Measurement*> published { nullptr };
    std::atomic<bool> cancelRequested { false };

    RunningJobs worker;
    bool delivering = true; // read and cleared on the message thread only

    mutable std::mutex progressLock;
    MeasurementProgress latest;
};

MeasurementJob::MeasurementJob (juce::AudioDeviceManager& deviceManager, SweepSnapshot sweep, MeasurementSettings settings, BandSet roomBands)
    : state (std::make_shared<State> (deviceManager, std::move (sweep), std::move (settings), roomBands))
{
}

MeasurementJob::~MeasurementJob()
{
    state->delivering = false;
    cancel();

    state->worker.waitUntilAllFinished();
}

bool MeasurementJob::start (Finished onFinished)
{
    state->worker.started();

    const auto launched = launchBackgroundJob ([state = state, onFinished = std::move (onFinished)]
    {
        auto result = state->run();
        std::optional<RoomAcousticsOrError> room;

        // The room's figures come with the rest, so that the result is whole when it arrives.
        if (result.succeeded())
        {
            const auto& analysis = result.channels.front().analysis;
            room = analyseRoom (analysis.impulseResponse, analysis.sampleRate, state->roomBands);
        }

        juce::MessageManager::callAsync ([state, onFinished, result = std::move (result), room = std::move (room)]() mutable
        {
            if (state->delivering)
                onFinished (std::move (result), std::move (room));
        });

        state->worker.finished();
    });

    if (! launched)
        state->worker.finished();

    return launched;
}

void MeasurementJob::cancel()
{
    state->cancel();
}

MeasurementProgress MeasurementJob::progress() const
{
    const std::scoped_lock lock (state->progressLock);
    return state->latest;
}

float MeasurementJob::inputPeak()
{
    auto* running = state->published.load();
    return running != nullptr ? running->inputPeak() : 0.0f;
}
