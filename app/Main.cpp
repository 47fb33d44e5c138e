#include "app/HalvexApplication.h"

START_JUCE_APPLICATION (HalvexApplication)
