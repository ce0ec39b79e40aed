// Where CD audio comes from: a folder of ripped tracks, a CUE sheet with its
// image or files, or a real drive; and the tracks each one offers.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace engine {

struct CdDrive; // a drive opened through libcdio, cd_drive.cpp

enum class CdTrackOrigin {
    SoundFile, // a stretch of a file that libsndfile decodes
    RawImage,  // a stretch of raw 16-bit stereo 44.1 kHz sectors
    Drive,     // sectors read from the drive
    Silence,   // a gap that a CUE sheet gives and no file holds
};

inline constexpr int CD_RATE = 44100;
inline constexpr int CD_CHANNELS = 2;
inline constexpr std::int64_t CD_FRAMES_PER_SECTOR = 588;
inline constexpr std::int64_t CD_BYTES_PER_FRAME = 4;

// One stretch of a track's sound. A track ripped one file per track with
// its pregap at the start of each file has two: the rest of its own file
// and the next file's pregap; where the sheet gives that pregap as a PREGAP
// line, the second is silence.
struct CdPiece {
    CdTrackOrigin origin = CdTrackOrigin::SoundFile;
    std::string path;       // SoundFile, RawImage
    bool bigEndian = false; // RawImage
    // Frames at the file's rate from the file's start (SoundFile), bytes
    // from the image's start (RawImage), or the first sector (Drive); and
    // the stretch's length in frames (Silence: at the track's rate).
    std::int64_t first = 0;
    std::int64_t frames = 0;
};

// A track runs from its INDEX 01 to the next track's, as a drive measures
// it. All its pieces share one rate and channel count.
struct CdTrack {
    std::uint32_t lengthMs = 0;
    std::vector<CdPiece> pieces; // none: a data track, which does not play
};

// Part of the CD's record (engine/cd/cd_calls.cpp); under the state lock.
struct CdDisc {
    std::vector<CdTrack> tracks; // track 1 first
    CdDrive* drive = nullptr;    // owned; only for a drive's tracks
};

// Looks for a source in the current directory, then the default drive (or
// the named one, which skips the directory). False when there is none.
bool cdSourceFind(const char* driveName, CdDisc& disc);
// Releases what the disc holds.
void cdSourceRelease(CdDisc& disc);

// The three sources, each false when it is not there or not usable.
bool cdFolderFind(CdDisc& disc);
bool cdCueSheetFind(CdDisc& disc);
bool cdDriveFind(const char* driveName, CdDisc& disc);
void cdDriveClose(CdDrive* drive);

// The entry of the current directory with this lower-case name in any letter
// case, a folder or a regular file.
std::optional<std::filesystem::path> cdFindInCurrentDirectory(const std::string& lowerName,
                                                              bool wantDirectory);

struct CdSoundFileInfo {
    std::int64_t frames = 0;
    int rate = 0;
    int channels = 0;
};

// What decodes from the file, whatever its header says; nothing when it is
// not a sound file.
std::optional<CdSoundFileInfo> cdSoundFileInfo(const std::string& path);

// Reads count sectors from the drive into pcm (count x 588 stereo frames);
// false on a read error.
bool cdDriveReadSectors(CdDrive* drive, std::int64_t sector, int count, std::int16_t* pcm);

std::uint32_t cdFramesToMs(std::int64_t frames, int rate);

} // namespace engine
