#pragma once

#include <juce_graphics/juce_graphics.h>

/** A component that can put pictures on the system clipboard for the plots within it: a
    PlotExplorer finds the nearest one among its parents and offers "Copy picture" in its menu
    when it can. The clipboard itself is the platform's, which only the application reaches. */
class PictureCopyTarget
{
public:
    virtual ~PictureCopyTarget() = default;

    virtual bool canCopyPictures() const = 0;

    /** Puts picture on the clipboard, telling the user when that failed. */
    virtual void copyPicture (const juce::Image& picture) = 0;
};
