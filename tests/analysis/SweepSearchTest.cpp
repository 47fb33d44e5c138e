#include "TestSignals.h"

#include <gtest/gtest.h>

namespace
{
using namespace testSignals;
} // namespace
