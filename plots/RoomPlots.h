#pragma once

#include "analysis/RoomAcoustics.h"
#include "plots/PlotImage.h"

/** The room-acoustics plots, as drawings that the window paints live and the command line
    renders into files. Each keeps what it needs of the acoustics by value. */
namespace RoomPlots
{
    /** The energy decay curve of every band and the broadband one. */
    PlotDrawing decayCurves (const RoomAcoustics& acoustics);

    /** T20, T30 and EDT against frequency. */
    PlotDrawing reverberationTimes (const RoomAcoustics& acoustics);
} // namespace RoomPlots
