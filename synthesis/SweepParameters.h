#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

// The integer values are fixed: the settings panel maps list positions to them, and every
// consumer tests for one value and treats any other value as its fallback.
enum class SweepType : std::int32_t
{
    Exponential = 0,
    Linear = 1
};

enum class FadeShape : std::int32_t
{
    Linear = 0,
    Tukey = 1
};

enum class BitDepth : std::int32_t
{
    Pcm16 = 0,
    Pcm24 = 1,
    Float32 = 2
};

/** Everything the user sets for one sweep. A plain value: every background job gets its
    own copy. Validity is a separate question, answered by validate(). */
struct SweepParameters
{
    SweepType sweepType = SweepType::Exponential;
    double startFrequencyHz = 20.0;
    double endFrequencyHz = 20000.0;
    double sweepTimeSeconds = 10.0;
    double preSilenceSeconds = 0.0;
    double postSilenceSeconds = 3.0;
    double fadeInSeconds = 0.05;
    double fadeOutSeconds = 0.0;
    FadeShape fadeShape = FadeShape::Tukey;
    double levelDbfs = -3.0;
    double sampleRate = 48000.0;
    BitDepth bitDepth = BitDepth::Pcm24;
    juce::String outputName = "Halvex";
    juce::String outputFolderPath; // empty: the user's desktop
    int avoidOverwrite = 1;        // while 1, export numbers new names instead of replacing files

    /** The shared record of built-in defaults, built on first use. */
    static const SweepParameters& defaults();

    /** Messages of every failed rule, in rule order; empty when the record is valid. */
    juce::StringArray validate() const;

    bool isValid() const { return validate().isEmpty(); }
};
