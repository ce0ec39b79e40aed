// A real CD drive through libcdio: its table of contents, and digital reads of
// its audio sectors.
#include "diagnostics/diagnostics.h"
#include "engine/cd/cd_source.h"

#include <cdio/cdio.h>
#include <cdio/logging.h>

#include <cstdio>

namespace engine {

struct CdDrive {
    CdIo_t* cdio = nullptr;
};

namespace {

// libcdio's own handler ends the process on an error; a sound server must not
// end because a drive is missing or a disc is scratched.
void logHandler(cdio_log_level_t level, const char message[]) {
    // Only messages at error level or above reach diagnostics; warnings and lower-level messages
    // are dropped.
    if (level >= CDIO_LOG_ERROR)
        diagnose(std::string("CD drive: ") + clientText(message));
}

void installLogHandler() {
    // A function-local static is initialised once, even with concurrent callers, so the handler is
    // set before the first open and later calls do nothing.
    static const bool installed = [] {
        cdio_log_set_handler(logHandler);
        return true;
    }();
    (void)installed;
}

bool readTableOfContents(CdIo_t* cdio, std::vector<CdTrack>& tracks) {
    const track_t first = cdio_get_first_track_num(cdio);
    const track_t count = cdio_get_num_tracks(cdio);
    // With no valid first track, or no tracks, the disc offers nothing, and the caller falls back
    // to false.
    if (first == CDIO_INVALID_TRACK || count == CDIO_INVALID_TRACK || count == 0)
        return false;
    for (track_t n = first; n < first + count; ++n) {
        const lsn_t start = cdio_get_track_lsn(cdio, n);
        const lsn_t last = cdio_get_track_last_lsn(cdio, n);
        // One track with an unreadable start or end, or an end before its start, rejects the whole
        // table.
        if (start == CDIO_INVALID_LSN || last == CDIO_INVALID_LSN || last < start)
            return false;
        // Both ends are inclusive; sectors 0 to 14999 are 15000 sectors, 8820000 frames, 200000 ms
        // at 44100 Hz.
        const std::int64_t frames = (std::int64_t{last} - start + 1) * CD_FRAMES_PER_SECTOR;
        CdTrack track;
        track.lengthMs = cdFramesToMs(frames, CD_RATE);
        // A non-audio track is still listed, with no pieces, so track numbers stay in line with
        // the disc's.
        if (cdio_get_track_format(cdio, n) == TRACK_FORMAT_AUDIO)
            track.pieces.push_back({CdTrackOrigin::Drive, {}, false, start, frames});
        tracks.push_back(track);
    }
    return true;
}

} // namespace

bool cdDriveFind(const char* driveName, CdDisc& disc) {
    installLogHandler();
    CdIo_t* cdio = cdio_open(driveName, DRIVER_DEVICE);
    if (cdio == nullptr)
        return false;
    std::vector<CdTrack> tracks;
    // Each failure destroys the handle and leaves the disc untouched; the disc takes the tracks
    // and the drive only once both are ready.
    if (!readTableOfContents(cdio, tracks)) {
        cdio_destroy(cdio);
        return false;
    }
    auto* drive = new (std::nothrow) CdDrive{cdio};
    if (drive == nullptr) {
        cdio_destroy(cdio);
        return false;
    }
    disc.tracks = std::move(tracks);
    disc.drive = drive;
    return true;
}

void cdDriveClose(CdDrive* drive) {
    if (drive == nullptr)
        return;
    cdio_destroy(drive->cdio);
    delete drive;
}

bool cdDriveReadSectors(CdDrive* drive, std::int64_t sector, int count, std::int16_t* pcm) {
    if (drive == nullptr || count <= 0)
        return false;
    // pcm needs room for count × 1176 values, 588 stereo frames per sector.
    return cdio_read_audio_sectors(drive->cdio, pcm, static_cast<lsn_t>(sector),
                                   static_cast<std::uint32_t>(count)) == DRIVER_OP_SUCCESS;
}

} // namespace engine
