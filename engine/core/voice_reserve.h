// OpenAL Soft's voice storage, and how many voices the engine lets it mix.
//
// OpenAL Soft before 1.21 keeps its voices in one array that starts with 256
// and doubles inside alSourcePlayv, under the device lock, whenever the
// sources being played outnumber the voices never yet used: that play copies
// the whole array and holds the mixer and every other source call for tens
// or hundreds of milliseconds. The engine never lets that happen after the
// opening. It sizes the storage once, as the output opens, for the voices it
// is set to mix, and lets no more than that many sound at once: streams,
// modules and the CD always get theirs, and sample channels beyond what is
// left are virtual (engine/samples/sample_voices.h). From 1.21 on voices come
// in clusters that are added without copying; the storage is then left alone.
#pragma once

#include "engine/core/engine_internal.h"

namespace engine {

// The library's starting voice count before 1.21: what the default setting
// fits in, so that opening the output costs no more than the library's own
// opening does.
inline constexpr int LIBRARY_START_VOICES = 256;
// A play starts the sources of one sample channel together (two for a stereo
// sound), and the library grows its storage unless that many voices were
// never yet used. Voices once used count as used for good, so this many stay
// out of what the engine mixes.
inline constexpr int VOICE_PLAY_ROOM = 2;
static_assert(ENGINE_VOICES_DEFAULT + VOICE_PLAY_ROOM == LIBRARY_START_VOICES);

// Called once the context is current, before anything plays: sizes the
// storage for the voices set with engineSetMixedVoices. The default needs
// nothing beyond the library's own storage.
void voicesSizeStorage();
// The voices the storage holds as far as the engine knows; 0 where the
// library grows without copying and nothing is done.
int voicesStorage();
// The most voices that may sound at once: the setting, within what the
// storage holds less the room of one play.
int voicesMixed();
// Forgets the storage at close.
void voicesReset();

} // namespace engine
