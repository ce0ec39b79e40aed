// Keeping the sound libraries' own console messages off standard error.
#pragma once

namespace engine {

// Before the output device is first opened: OpenAL Soft's log and ALSA's error
// printer say nothing, so that a machine without speakers shows only the
// engine's own line about playing silently. A user who sets ALSOFT_LOGLEVEL
// (not empty) asked for the libraries' messages and gets them, ALSA's included.
void quietSoundLibraries();

} // namespace engine

namespace engine {

// Before the output device is opened again: ALSA reads its configuration
// afresh at its next open. Its configuration may depend on what runs (the
// pulse plugin's hook makes ALSA's default device PulseAudio only while a
// PulseAudio server runs), and ALSA otherwise keeps what it read first for
// the life of the process. Nothing is done where ALSA is not loaded, nor
// while no PulseAudio server's socket is there (reading the configuration
// costs a few milliseconds, and the hook would find no server).
void refreshSoundConfiguration();

} // namespace engine
