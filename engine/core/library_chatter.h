// Keeping the sound libraries' own console messages off standard error.
#pragma once

namespace engine {

// Before the output device is first opened: OpenAL Soft's log and ALSA's error
// printer say nothing, so that a machine without speakers shows only the
// engine's own line about playing silently. A user who sets ALSOFT_LOGLEVEL
// (not empty) asked for the libraries' messages and gets them, ALSA's included.
void quietSoundLibraries();

} // namespace engine
