#pragma once

#include "analysis/RoomAcoustics.h"
#include "plots/ExplorablePlot.h"
#include "plots/PlotImage.h"

/** The room-acoustics plots, as drawings that the window paints live and the command line
    renders into files. Each keeps what it needs of the acoustics by value. */
namespace RoomPlots
{
    /** The energy decay curve of every band and the broadband one. */
    PlotDrawing decayCurves (const RoomAcoustics& acoustics);

    /** T20, T30 and EDT against frequency. */
    PlotDrawing reverberationTimes (const RoomAcoustics& acoustics);

    /** The same plots for a window to zoom into and read values off. */
    ExplorablePlot explorableDecayCurves (const RoomAcoustics& acoustics);
    ExplorablePlot explorableReverberationTimes (const RoomAcoustics& acoustics);
} // namespace RoomPlots
