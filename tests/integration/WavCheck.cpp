// Prints what a WAV file holds as one line for shell scripts to compare:
//   <coding> <channels> <sample rate> <bits per sample> <frames> <peak>
// with coding "pcm" or "float" and the peak of the first channel on a full scale of 1. The
// file is read with the tests' own RIFF reader, apart from the library that wrote it.

#include "RiffReader.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iostream>

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: wav_check <file.wav>\n";
        return 2;
    }

    const auto wav = riff::readWavFile (argv[1]);

    if (! wav.isValid())
    {
        std::cerr << argv[1] << ": " << wav.problem << "\n";
        return 1;
    }

    double peak = 0.0;
    for (std::size_t frame = 0; frame < wav.numFrames(); ++frame)
        peak = std::max (peak, std::abs (wav.normalisedSample (frame)));

    std::printf ("%s %u %u %u %zu %.6f\n",
                 wav.formatTag == riff::formatIeeeFloat ? "float" : "pcm",
                 (unsigned) wav.numChannels, (unsigned) wav.sampleRate, (unsigned) wav.bitsPerSample,
                 wav.numFrames(), peak);
    return 0;
}
