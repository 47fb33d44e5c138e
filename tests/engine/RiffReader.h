#pragma once

// Reads a RIFF WAVE file with nothing but the standard library, so that tests judge the files
// the program writes by the format itself rather than by the library that wrote them. Every
// inconsistency between the chunks, the header fields and the file's size is reported.

#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace riff
{
constexpr std::uint16_t formatPcm = 1;
constexpr std::uint16_t formatIeeeFloat = 3;
constexpr std::uint16_t formatExtensible = 0xfffe;

struct Chunk
{
    std::string id;
    std::uint32_t size = 0;
    std::size_t bodyOffset = 0;
};

struct WavFile
{
    std::string problem; // why the file is not a well-formed WAV file; empty when it is

    // Why the header falls short of what strict readers ask of every coding but PCM (cbSize in
    // the fmt chunk, and a fact chunk for float); empty when it does not. Lenient readers, and
    // other programs' files, do without.
    std::string strictProblem;

    std::vector<Chunk> chunks; // in file order
    std::uint16_t formatTag = 0; // of the sub-format when the fmt chunk is extensible
    std::uint16_t numChannels = 0;
    std::uint32_t sampleRate = 0;
    std::uint32_t bytesPerSecond = 0;
    std::uint16_t blockAlign = 0;
    std::uint16_t bitsPerSample = 0;
    std::vector<std::uint8_t> data; // the body of the data chunk

    bool isValid() const { return problem.empty(); }

    std::size_t numFrames() const { return blockAlign == 0 ? 0 : data.size() / blockAlign; }

    std::vector<std::string> chunkIds() const
    {
        std::vector<std::string> ids;
        for (const auto& c : chunks)
            ids.push_back (c.id);
        return ids;
    }

    /** Channel 0 of a frame as the signed integer that integer PCM stores (8-bit PCM is
        unsigned in the file and comes back centred on 0). */
    std::int32_t pcmSample (std::size_t frame) const
    {
        const auto* p = data.data() + frame * blockAlign;
        const int bytes = bitsPerSample / 8;

        if (bytes == 1)
            return static_cast<std::int32_t> (p[0]) - 128;

        std::uint32_t raw = 0;
        for (int i = 0; i < bytes; ++i)
            raw |= static_cast<std::uint32_t> (p[i]) << (8 * i);

        const int unusedBits = 32 - bitsPerSample;
        return static_cast<std::int32_t> (raw << unusedBits) >> unusedBits;
    }

    /** One channel (channel 0 unless told) of a frame of a 32-bit float file, bit for bit. */
    std::uint32_t floatBits (std::size_t frame, int channel = 0) const
    {
        const auto* p = data.data() + frame * blockAlign + static_cast<std::size_t> (channel) * sizeof (float);
        return static_cast<std::uint32_t> (p[0]) | static_cast<std::uint32_t> (p[1]) << 8
             | static_cast<std::uint32_t> (p[2]) << 16 | static_cast<std::uint32_t> (p[3]) << 24;
    }

    float floatSample (std::size_t frame, int channel = 0) const
    {
        const auto bits = floatBits (frame, channel);
        float value;
        std::memcpy (&value, &bits, sizeof (value));
        return value;
    }

    /** Channel 0 of a frame on a common scale: integer PCM over 2^(bits - 1), floats as stored. */
    double normalisedSample (std::size_t frame) const
    {
        if (formatTag == formatIeeeFloat)
            return floatSample (frame);

        return pcmSample (frame) / static_cast<double> (std::int64_t { 1 } << (bitsPerSample - 1));
    }
};

namespace detail
{
inline std::uint32_t readLe (const std::vector<std::uint8_t>& bytes, std::size_t offset, int numBytes)
{
    std::uint32_t value = 0;
    for (int i = 0; i < numBytes; ++i)
        value |= static_cast<std::uint32_t> (bytes[offset + (std::size_t) i]) << (8 * i);
    return value;
}

inline std::string fourCc (const std::vector<std::uint8_t>& bytes, std::size_t offset)
{
    return std::string (bytes.begin() + (std::ptrdiff_t) offset, bytes.begin() + (std::ptrdiff_t) offset + 4);
}

inline std::string readFormat (WavFile& wav, const std::vector<std::uint8_t>& bytes, const Chunk& fmt)
{
    if (fmt.size < 16)
        return "fmt chunk of " + std::to_string (fmt.size) + " bytes";

    const auto at = fmt.bodyOffset;
    wav.formatTag = (std::uint16_t) readLe (bytes, at, 2);
    wav.numChannels = (std::uint16_t) readLe (bytes, at + 2, 2);
    wav.sampleRate = readLe (bytes, at + 4, 4);
    wav.bytesPerSecond = readLe (bytes, at + 8, 4);
    wav.blockAlign = (std::uint16_t) readLe (bytes, at + 12, 2);
    wav.bitsPerSample = (std::uint16_t) readLe (bytes, at + 14, 2);

    // Every coding but plain PCM carries cbSize, the size of the extension that follows it.
    if (wav.formatTag != formatPcm)
    {
        if (fmt.size < 18)
            wav.strictProblem = "fmt chunk of " + std::to_string (fmt.size) + " bytes without cbSize for format tag " + std::to_string (wav.formatTag);
        else if (const auto cbSize = readLe (bytes, at + 16, 2); 18 + cbSize > fmt.size)
            wav.strictProblem = "cbSize " + std::to_string (cbSize) + " in a fmt chunk of " + std::to_string (fmt.size) + " bytes";
    }

    if (wav.formatTag == formatExtensible)
    {
        if (fmt.size < 40)
            return "extensible fmt chunk of " + std::to_string (fmt.size) + " bytes";

        wav.formatTag = (std::uint16_t) readLe (bytes, at + 24, 2);
    }

    const bool pcm = wav.formatTag == formatPcm
                  && (wav.bitsPerSample == 8 || wav.bitsPerSample == 16 || wav.bitsPerSample == 24 || wav.bitsPerSample == 32);
    const bool ieee = wav.formatTag == formatIeeeFloat && wav.bitsPerSample == 32;

    if (! pcm && ! ieee)
        return "unsupported coding: tag " + std::to_string (wav.formatTag) + ", " + std::to_string (wav.bitsPerSample) + " bits";

    if (wav.numChannels == 0 || wav.blockAlign != wav.numChannels * wav.bitsPerSample / 8)
        return "block align " + std::to_string (wav.blockAlign) + " for " + std::to_string (wav.numChannels) + " channels";

    if (wav.bytesPerSecond != wav.sampleRate * wav.blockAlign)
        return "bytes per second " + std::to_string (wav.bytesPerSecond) + " at " + std::to_string (wav.sampleRate) + " Hz";

    return {};
}

/** Walks the chunks after "RIFF" size "WAVE"; each one must lie wholly inside the file. */
inline std::string readChunks (WavFile& wav, const std::vector<std::uint8_t>& bytes)
{
    std::size_t offset = 12;

    while (offset < bytes.size())
    {
        if (bytes.size() - offset < 8)
            return "truncated chunk header at byte " + std::to_string (offset);

        Chunk chunk { fourCc (bytes, offset), readLe (bytes, offset + 4, 4), offset + 8 };
        const auto paddedSize = (std::size_t) chunk.size + (chunk.size & 1u);

        if (paddedSize > bytes.size() - chunk.bodyOffset)
            return "chunk '" + chunk.id + "' of " + std::to_string (chunk.size) + " bytes runs past the end of the file";

        wav.chunks.push_back (chunk);
        offset = chunk.bodyOffset + paddedSize;
    }

    return {};
}

inline const Chunk* findOnly (const WavFile& wav, const std::string& id, std::string& problem)
{
    const Chunk* found = nullptr;

    for (const auto& chunk : wav.chunks)
    {
        if (chunk.id != id)
            continue;

        if (found != nullptr)
        {
            problem = "more than one '" + id + "' chunk";
            return nullptr;
        }

        found = &chunk;
    }

    if (found == nullptr)
        problem = "no '" + id + "' chunk";

    return found;
}

inline std::string parse (WavFile& wav, const std::vector<std::uint8_t>& bytes)
{
    if (bytes.size() < 12 || fourCc (bytes, 0) != "RIFF" || fourCc (bytes, 8) != "WAVE")
        return "not a RIFF WAVE file";

    if (readLe (bytes, 4, 4) != bytes.size() - 8)
        return "RIFF size " + std::to_string (readLe (bytes, 4, 4)) + " in a file of " + std::to_string (bytes.size()) + " bytes";

    if (auto problem = readChunks (wav, bytes); ! problem.empty())
        return problem;

    std::string problem;
    const auto* fmt = findOnly (wav, "fmt ", problem);
    const auto* data = findOnly (wav, "data", problem);

    if (fmt == nullptr || data == nullptr)
        return problem;

    if (data->bodyOffset < fmt->bodyOffset)
        return "data chunk before the fmt chunk";

    if (auto formatProblem = readFormat (wav, bytes, *fmt); ! formatProblem.empty())
        return formatProblem;

    if (data->size % wav.blockAlign != 0)
        return "data chunk of " + std::to_string (data->size) + " bytes is no whole number of frames";

    const auto begin = bytes.begin() + (std::ptrdiff_t) data->bodyOffset;
    wav.data.assign (begin, begin + (std::ptrdiff_t) data->size);

    // Float files, like every coding but PCM, must say how many samples they hold.
    if (wav.formatTag == formatIeeeFloat && wav.strictProblem.empty())
    {
        const auto* fact = findOnly (wav, "fact", problem);

        if (fact == nullptr)
            wav.strictProblem = problem + " in a float file";
        else if (fact->size < 4 || readLe (bytes, fact->bodyOffset, 4) != wav.numFrames())
            wav.strictProblem = "fact chunk that does not count the " + std::to_string (wav.numFrames()) + " frames";
    }

    return {};
}
} // namespace detail

/** Reads and checks the file; see WavFile::problem for the verdict. */
inline WavFile readWavFile (const std::string& path)
{
    WavFile wav;
    std::ifstream in (path, std::ios::binary);

    if (! in)
    {
        wav.problem = "cannot open " + path;
        return wav;
    }

    in.seekg (0, std::ios::end);
    std::vector<std::uint8_t> bytes ((std::size_t) in.tellg());
    in.seekg (0);
    in.read (reinterpret_cast<char*> (bytes.data()), (std::streamsize) bytes.size());

    wav.problem = detail::parse (wav, bytes);
    return wav;
}
} // namespace riff
