// Whether the sound server would play aloud on this machine: opens the
// engine's output the way the server does and closes it again, playing
// nothing. Exit code 0: an output device opened; 1: none did, the server
// would play silently; 2: the engine could not start at all.
#include "engine/engine.h"
#include "engine/core/loopback.h"

int main() {
    if (BASS_Init(-1, 0, 0, nullptr) == 0)
        return 2;
    const bool silent = engineIsSilent();
    BASS_Free();
    return silent ? 1 : 0;
}
