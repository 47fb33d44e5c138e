// The test room as a program of its own, for tests of the command line: runs on the JACK
// server until it is asked to stop.
//
//   virtual_room [gain]

#include "TestRoom.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>

int main (int argc, char** argv)
{
    sigset_t stopSignals;
    sigemptyset (&stopSignals);
    sigaddset (&stopSignals, SIGTERM);
    sigaddset (&stopSignals, SIGINT);
    // Blocked before the client starts its threads, so that they inherit the mask and the
    // signal waits for sigwait below.
    pthread_sigmask (SIG_BLOCK, &stopSignals, nullptr);

    VirtualRoom room (roomName, testRoomAcoustics(), 8192);

    if (! room.isRunning())
    {
        std::fprintf (stderr, "virtual_room: no JACK server to join\n");
        return 1;
    }

    if (argc > 1)
        room.setGain ((float) std::atof (argv[1]));

    int signal = 0;
    sigwait (&stopSignals, &signal);
    return 0;
}
