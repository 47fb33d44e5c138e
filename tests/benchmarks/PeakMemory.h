#pragma once

// The peak resident memory of this process, as Linux keeps it in /proc/self.

#include <fstream>
#include <string>

/** The peak resident memory of this process in bytes ("VmHWM"): since it started, or since the
    last resetPeakResidentBytes(); 0 where /proc is missing. */
inline double peakResidentBytes()
{
    std::ifstream status ("/proc/self/status");

    for (std::string line; std::getline (status, line);)
        if (line.rfind ("VmHWM:", 0) == 0)
            return std::stod (line.substr (6)) * 1024.0;

    return 0.0;
}

/** Starts the peak afresh from the memory in use now. */
inline void resetPeakResidentBytes()
{
    std::ofstream ("/proc/self/clear_refs") << "5";
}
