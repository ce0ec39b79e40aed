// MP3 decoded by libmpg123 rather than through libsndfile: libsndfile gives
// an MP3 the length its headers estimate, where libmpg123's frame scan reads
// every frame header (without decoding) and honours the encoder's gapless
// delay and padding, so the length is what decodes.
#pragma once

#include <cstdint>

namespace engine {

struct Mp3Decoder;

// nullptr when libmpg123 finds no MPEG audio or no frame in it. A file
// decoder reads, from its start, the open regular file of the descriptor
// (which the caller keeps or closes); a memory decoder reads a block that
// the caller keeps alive.
Mp3Decoder* mp3OpenDescriptor(int descriptor);
Mp3Decoder* mp3OpenMemory(const void* data, std::int64_t length);
void mp3Close(Mp3Decoder* decoder);

int mp3Channels(const Mp3Decoder* decoder);
int mp3SampleRate(const Mp3Decoder* decoder);
std::int64_t mp3Frames(const Mp3Decoder* decoder); // what decodes, from the scan

// As PcmSource's read and seek, on the decoder.
long mp3Read(Mp3Decoder* decoder, std::int16_t* pcm, long count);
bool mp3Seek(Mp3Decoder* decoder, std::int64_t frame);

} // namespace engine
