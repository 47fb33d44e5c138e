#pragma once

#include "TestRoom.h"

#include <gtest/gtest.h>

#include <memory>

/** Tests that play into the virtual room: one room on the JACK server for the whole suite, and
    every test skipped where no server runs. */
class RoomOnJackTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        room = std::make_unique<VirtualRoom> (roomName, testRoomAcoustics(), 8192);
    }

    static void TearDownTestSuite() { room.reset(); }

    void SetUp() override
    {
        if (! room->isRunning())
            GTEST_SKIP() << "no JACK server to play into";
    }

    static inline std::unique_ptr<VirtualRoom> room;
};
