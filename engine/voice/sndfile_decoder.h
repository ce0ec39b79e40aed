// A sound file as a PCM source for a streaming voice: the one libsndfile
// source (sound_file.h), from a file or from a block of memory that the
// caller keeps alive; MP3 through libmpg123. The source's length is what
// decodes, whatever the file's header says.
#pragma once

#include "engine/voice/streaming.h"

#include <cstdint>
#include <string>

namespace engine {

struct SndfileDecoder;

// nullptr when the file cannot be opened or is not a sound file libsndfile
// reads. A file cut short plays what it holds.
SndfileDecoder* sndfileOpenFile(const std::string& path);
SndfileDecoder* sndfileOpenMemory(const void* data, std::uint32_t length);
void sndfileClose(SndfileDecoder* decoder);

// Callbacks and format of the open decoder; the decoder must outlive the
// voice made from it.
PcmSource sndfileSource(SndfileDecoder* decoder);

} // namespace engine
