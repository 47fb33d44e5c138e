#pragma once

/** ALSA and JACK print their own errors on standard error: without a JACK server, some thirty
    lines that only say that there is none. The commands that reach the devices quieten them
    and say it themselves, in one line. */

/** Turns off ALSA's and JACK's own error and information messages. */
void silenceAudioLibraries();

/** Whether a JACK server is running: JACK's library is there and a client can connect
    without starting a server. */
bool isJackServerRunning();
