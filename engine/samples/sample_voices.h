// Which sample channels OpenAL Soft mixes. It mixes at most voicesMixed()
// voices (engine/core/voice_reserve.h): streams, modules and the CD take
// theirs first and the sample channels share the rest, one voice per plane
// of their sound. When more channels would sound than that, the quietest by
// the gain the listener hears are virtual: they hold no source and keep
// their position on their clock (engine/samples/channel_clock.h). When
// voices free, the loudest virtual channels that have not ended take them at
// the position their clocks say. Channel calls, queries, takeovers and ends
// treat both kinds alike.
//
// Everything here runs with the state lock held.
#pragma once

#include "engine/samples/sample_store.h"

namespace engine {

// The output device is gone, and every source with it: every sample channel
// becomes virtual at the position its clock says, without an OpenAL call on
// its sources, and the pool of idle sources is forgotten the same way. From
// then on no channel takes a voice, plays and the engine thread's rounds
// included, until sampleChannelsRealize is called.
void sampleChannelsLoseVoices();

// Gives the free voices to the loudest virtual channels that have not ended,
// each at the position its clock says, with every attribute restored
// (volume, pan, rate, 3D position, velocity and orientation, distances,
// loop, reverb send). Called once a new device is open and the samples'
// buffers are made again; the engine thread's rounds do the same whenever
// voices free.
void sampleChannelsRealize();

// What the listener hears of the channel: its volume times the sample class
// and master volumes, times the distance law for a 3D channel or the balance
// law's two sides for a flat one; 0 while paused.
float channelHeardGain(const ChannelRecord& channel);
// The inverse-distance law clamped at the channel's distances, with the
// committed roll-off factor.
float channelDistanceGain(const ChannelRecord& channel);

enum class VoiceOutcome { Sounding, Virtual, Refused };
// A channel that may sound asks for voices: it takes free ones, or those of
// channels quieter than itself, which go on virtually. Refused when OpenAL
// Soft would not play it.
VoiceOutcome sampleChannelSeekVoices(EngineHandle handle);
// Gives the channel's sources back to the pool, its clock left as it is.
void sampleChannelReleaseSources(EngineHandle handle, ChannelRecord& channel);
// The order of what the listener hears may have changed (the listener moved,
// a channel was turned down or paused): the next settle lets louder virtual
// channels take the voices of quieter ones.
void sampleVoicesReorder();
// Every round of the engine thread, and as a streaming voice starts: the
// quietest channels give voices up while they hold more than they may, and
// free voices go to the loudest virtual channels.
void sampleVoicesSettle();
// Voices the sample channels hold, sounding or paused.
int sampleVoicesHeld();

} // namespace engine
