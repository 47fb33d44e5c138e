#include "ThreadedTestDevice.h"

ThreadedTestDevice::ThreadedTestDevice (const juce::String& deviceName, const juce::String& deviceTypeName,
                                        double sampleRateToUse, int blockSizeToUse, int blockIntervalMsToUse)
    : juce::AudioIODevice (deviceName, deviceTypeName),
      sampleRate (sampleRateToUse),
      blockSize (blockSizeToUse),
      blockIntervalMs (blockIntervalMsToUse)
{
}

ThreadedTestDevice::~ThreadedTestDevice()
{
    jassert (! thread.joinable());
}

juce::String ThreadedTestDevice::open (const juce::BigInteger& inputs, const juce::BigInteger& outputs, double, int)
{
    activeInputs = inputs;
    activeOutputs = outputs;
    activeInputs.setRange (getInputChannelNames().size(), 256, false);
    activeOutputs.setRange (getOutputChannelNames().size(), 256, false);
    opened = true;
    return {};
}

void ThreadedTestDevice::close()
{
    stop();
    opened = false;
}

void ThreadedTestDevice::start (juce::AudioIODeviceCallback* newCallback)
{
    if (thread.joinable() || newCallback == nullptr)
        return;

    currentCallback = newCallback;
    currentCallback->audioDeviceAboutToStart (this);
    running = true;
    thread = std::thread ([this] { run(); });
}

void ThreadedTestDevice::stop()
{
    if (! thread.joinable())
        return;

    running = false;
    thread.join();
    currentCallback->audioDeviceStopped();
    currentCallback = nullptr;
}

void ThreadedTestDevice::run()
{
    while (running)
    {
        runBlock (*currentCallback);
        std::this_thread::sleep_for (std::chrono::milliseconds (blockIntervalMs));
    }
}
