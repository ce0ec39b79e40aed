#include "engine/cd/cd_track_reader.h"
#include "engine/voice/sound_file.h"
#include "file_names/file_names.h"

#include <algorithm>
#include <cstdio>
#include <new>
#include <sys/types.h>
#include <vector>

namespace engine {

// One piece's file, open while the track plays.
struct CdPieceReader {
    CdPiece piece;
    SoundFile* sound = nullptr; // SoundFile
    std::FILE* image = nullptr; // RawImage
};

// Touched only by its voice's callbacks once the voice exists, never two at
// once (engine/voice/streaming.h).
struct CdTrackReader {
    std::vector<CdPieceReader> pieces;
    int channels = 0;              // the files' own; an image's and a drive's are 2
    std::vector<Speaker> speakers; // the files' own, mixed down by the voice
    int rate = CD_RATE;
    CdDrive* drive = nullptr; // Drive, borrowed from the disc
    std::int64_t frames = 0;  // of all pieces
    std::size_t current = 0;  // the piece the next frame comes from
    std::int64_t inPiece = 0; // the next frame to read, from that piece's start
    std::vector<std::int16_t> scratch;
    std::vector<std::uint8_t> bytes;
};

namespace {

constexpr long DRIVE_SECTORS_PER_READ = 8;

long readSoundFile(CdPieceReader& p, std::int16_t* pcm, long count) {
    return static_cast<long>(sf_readf_short(p.sound->file, pcm, count));
}

long readImage(CdTrackReader& r, CdPieceReader& p, std::int16_t* pcm, long count) {
    r.bytes.resize(static_cast<std::size_t>(count * CD_BYTES_PER_FRAME));
    const std::size_t got =
        std::fread(r.bytes.data(), CD_BYTES_PER_FRAME, static_cast<std::size_t>(count), p.image);
    const std::size_t values = got * CD_CHANNELS;
    for (std::size_t i = 0; i < values; ++i) {
        const std::uint8_t a = r.bytes[2 * i];
        const std::uint8_t b = r.bytes[2 * i + 1];
        const auto value = p.piece.bigEndian ? static_cast<std::uint16_t>(a << 8 | b)
                                             : static_cast<std::uint16_t>(b << 8 | a);
        pcm[i] = static_cast<std::int16_t>(value);
    }
    if (got == 0 && std::ferror(p.image) != 0)
        return -1;
    return static_cast<long>(got);
}

// The drive reads whole sectors; a read that starts inside one throws away
// the frames before it.
long readDrive(CdTrackReader& r, const CdPiece& piece, std::int16_t* pcm, long count) {
    const std::int64_t sector = r.inPiece / CD_FRAMES_PER_SECTOR;
    const std::int64_t skip = r.inPiece % CD_FRAMES_PER_SECTOR;
    const std::int64_t sectorsLeft =
        (piece.frames + CD_FRAMES_PER_SECTOR - 1) / CD_FRAMES_PER_SECTOR - sector;
    const auto sectors =
        static_cast<int>(std::min<std::int64_t>(sectorsLeft, DRIVE_SECTORS_PER_READ));
    if (sectors <= 0)
        return 0;
    r.scratch.resize(static_cast<std::size_t>(sectors * CD_FRAMES_PER_SECTOR * CD_CHANNELS));
    if (!cdDriveReadSectors(r.drive, piece.first + sector, sectors, r.scratch.data()))
        return -1;
    const std::int64_t available = sectors * CD_FRAMES_PER_SECTOR - skip;
    const long got = static_cast<long>(std::min<std::int64_t>(available, count));
    std::copy_n(r.scratch.begin() + skip * CD_CHANNELS, got * CD_CHANNELS, pcm);
    return got;
}

// Puts the piece's file at frame offset from the piece's start.
bool seekPiece(CdPieceReader& p, std::int64_t offset) {
    switch (p.piece.origin) {
    case CdTrackOrigin::SoundFile:
        return sf_seek(p.sound->file, p.piece.first + offset, SEEK_SET) >= 0;
    case CdTrackOrigin::RawImage:
        return fseeko(p.image, static_cast<off_t>(p.piece.first + offset * CD_BYTES_PER_FRAME),
                      SEEK_SET) == 0;
    case CdTrackOrigin::Drive:
    case CdTrackOrigin::Silence:
        return true;
    }
    return false;
}

long readPiece(CdTrackReader& r, std::int16_t* pcm, long count) {
    CdPieceReader& p = r.pieces[r.current];
    count = static_cast<long>(std::min<std::int64_t>(count, p.piece.frames - r.inPiece));
    switch (p.piece.origin) {
    case CdTrackOrigin::SoundFile:
        return readSoundFile(p, pcm, count);
    case CdTrackOrigin::RawImage:
        return readImage(r, p, pcm, count);
    case CdTrackOrigin::Drive:
        return readDrive(r, p.piece, pcm, count);
    case CdTrackOrigin::Silence:
        std::fill_n(pcm, count * r.channels, std::int16_t{0});
        return count;
    }
    return -1;
}

// Reads on from one piece into the next, so that a track plays into the
// next track's pregap without a gap.
long readTrack(void* context, std::int16_t* pcm, long count) {
    auto& r = *static_cast<CdTrackReader*>(context);
    long total = 0;
    while (total < count && r.current < r.pieces.size()) {
        if (r.inPiece >= r.pieces[r.current].piece.frames) {
            if (r.current + 1 == r.pieces.size() || !seekPiece(r.pieces[r.current + 1], 0))
                break;
            ++r.current;
            r.inPiece = 0;
            continue;
        }
        const long got = readPiece(r, pcm + total * r.channels, count - total);
        if (got <= 0) {
            if (total == 0)
                return got;
            break;
        }
        r.inPiece += got;
        total += got;
    }
    return total;
}

bool seekTrack(void* context, std::int64_t frame) {
    auto& r = *static_cast<CdTrackReader*>(context);
    if (frame < 0 || frame > r.frames)
        return false;
    std::size_t k = 0;
    std::int64_t offset = frame;
    while (k + 1 < r.pieces.size() && offset >= r.pieces[k].piece.frames) {
        offset -= r.pieces[k].piece.frames;
        ++k;
    }
    if (!seekPiece(r.pieces[k], offset))
        return false;
    r.current = k;
    r.inPiece = offset;
    return true;
}

bool openSoundFile(CdTrackReader& r, CdPieceReader& p) {
    // Measured when the disc was found: the piece ends within what decodes.
    p.sound = soundFileOpen(p.piece.path);
    if (p.sound == nullptr)
        return false;
    const int channels = p.sound->info.channels;
    const int rate = p.sound->info.samplerate;
    // The pieces of one track are laid out to share a format; the voice
    // mixes any channel count down as it does a stream's.
    if (r.channels == 0) {
        r.channels = channels;
        r.rate = rate;
        r.speakers = soundFileSpeakers(*p.sound);
    }
    return channels == r.channels && rate == r.rate;
}

bool openPiece(CdTrackReader& r, CdPieceReader& p, CdDrive* drive) {
    switch (p.piece.origin) {
    case CdTrackOrigin::SoundFile:
        return openSoundFile(r, p);
    case CdTrackOrigin::RawImage:
        p.image = openRegularFile(p.piece.path);
        if (r.channels == 0)
            r.channels = CD_CHANNELS;
        return p.image != nullptr && r.channels == CD_CHANNELS && r.rate == CD_RATE;
    case CdTrackOrigin::Drive:
        r.drive = drive;
        r.channels = CD_CHANNELS;
        return drive != nullptr;
    case CdTrackOrigin::Silence:
        // Silent in the format of the sound before it.
        return r.channels != 0;
    }
    return false;
}

} // namespace

CdTrackReader* cdTrackReaderOpen(const CdTrack& track, CdDrive* drive) {
    if (track.pieces.empty())
        return nullptr;
    auto* reader = new (std::nothrow) CdTrackReader{};
    if (reader == nullptr)
        return nullptr;
    bool opened = true;
    try {
        reader->pieces.reserve(track.pieces.size());
        for (const CdPiece& piece : track.pieces) {
            reader->pieces.push_back({piece, nullptr, nullptr});
            reader->frames += piece.frames;
            opened = opened && openPiece(*reader, reader->pieces.back(), drive);
        }
    } catch (const std::bad_alloc&) {
        opened = false;
    }
    if (!opened || reader->frames <= 0 || !seekPiece(reader->pieces.front(), 0)) {
        cdTrackReaderClose(reader);
        return nullptr;
    }
    return reader;
}

void cdTrackReaderClose(CdTrackReader* reader) {
    if (reader == nullptr)
        return;
    for (CdPieceReader& p : reader->pieces) {
        soundFileClose(p.sound);
        if (p.image != nullptr)
            std::fclose(p.image);
    }
    delete reader;
}

PcmSource cdTrackReaderSource(CdTrackReader* reader) {
    PcmSource source;
    source.context = reader;
    source.channels = reader->channels;
    source.speakers = reader->speakers;
    source.sampleRate = reader->rate;
    source.totalFrames = reader->frames;
    source.read = readTrack;
    source.seek = seekTrack;
    return source;
}

} // namespace engine
