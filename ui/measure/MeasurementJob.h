#pragma once

#include "MeasureHost.h"
#include "analysis/RoomAcoustics.h"
#include "measurement/Measurement.h"

#include <functional>
#include <memory>
#include <optional>

/** One measurement running on a worker thread of its own.

    The device must already be open on the manager. The worker prepares the sweep's reference
    (a copy as long as the sweep, which stays off the message thread), owns the engine's
    Measurement and hands its result back through the message loop; the window reads the
    progress and the input peak from its own timer. Destroying the job cancels the
    measurement and waits for the worker, so the device manager it plays on may go right
    after. */
class MeasurementJob final
{
public:
    /** Called on the message thread with the outcome and, for a measurement that succeeded,
        the room acoustics of its (first) response in roomBands; unless the job was destroyed
        first. */
    using Finished = std::function<void (MeasurementResult, std::optional<RoomAcousticsOrError>)>;

    MeasurementJob (juce::AudioDeviceManager& deviceManager, SweepSnapshot sweep, MeasurementSettings settings, BandSet roomBands);
    ~MeasurementJob();

    /** False, without calling onFinished, when no worker could be started. */
    bool start (Finished onFinished);

    void cancel();

    /** The progress the engine last reported: the take (0 while analysing) and the fraction. */
    MeasurementProgress progress() const;

    /** See Measurement::inputPeak(); 0 until the measurement has begun. */
    float inputPeak();

private:
    struct State;
    const std::shared_ptr<State> state;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MeasurementJob)
};
