#include "engine/cd/cd_source.h"
#include "engine/voice/sound_file.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <optional>
#include <system_error>

namespace fs = std::filesystem;

namespace engine {

namespace {

constexpr int MAX_TRACK_NUMBER = 99;
// A ripped data track is most often an ISO image of 2048-byte sectors.
constexpr std::int64_t DATA_SECTOR_BYTES = 2048;

std::string lowerCase(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// "trackNN.ext" or "NN.ext" in any letter case; the track number, or 0.
int folderTrackNumber(const std::string& fileName) {
    std::string name = lowerCase(fileName);
    const std::size_t dot = name.find('.');
    if (dot == std::string::npos || dot + 1 == name.size())
        return 0;
    std::string stem = name.substr(0, dot);
    if (stem.rfind("track", 0) == 0)
        stem.erase(0, 5);
    if (stem.empty() || stem.size() > 3 ||
        !std::all_of(stem.begin(), stem.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return 0;
    const int number = std::stoi(stem);
    return number <= MAX_TRACK_NUMBER ? number : 0;
}

CdTrack soundTrack(const fs::path& path, const CdSoundFileInfo& info) {
    CdTrack track;
    track.pieces.push_back({CdTrackOrigin::SoundFile, path.string(), false, 0, info.frames});
    track.lengthMs = cdFramesToMs(info.frames, info.rate);
    return track;
}

// A number without audio below the highest is a data track; a file of its
// number, most often an ISO image, tells its length.
CdTrack dataTrack(const std::vector<fs::path>& files) {
    CdTrack track;
    if (files.empty())
        return track;
    std::error_code error;
    const std::uintmax_t bytes = fs::file_size(files.front(), error);
    if (!error)
        track.lengthMs = cdFramesToMs(
            static_cast<std::int64_t>(bytes) / DATA_SECTOR_BYTES * CD_FRAMES_PER_SECTOR, CD_RATE);
    return track;
}

} // namespace

// The exact name first, then the first in name order.
std::optional<fs::path> cdFindInCurrentDirectory(const std::string& lowerName, bool wantDirectory) {
    std::error_code error;
    std::vector<fs::path> matches;
    for (fs::directory_iterator it(".", error), end; !error && it != end; it.increment(error)) {
        const fs::path name = it->path().filename();
        if (lowerCase(name.string()) != lowerName)
            continue;
        std::error_code kindError;
        const bool isDirectory = it->is_directory(kindError);
        const bool isFile = it->is_regular_file(kindError);
        if ((wantDirectory && isDirectory) || (!wantDirectory && isFile))
            matches.push_back(name);
    }
    if (matches.empty())
        return std::nullopt;
    std::sort(matches.begin(), matches.end());
    auto exact = std::find(matches.begin(), matches.end(), fs::path(lowerName));
    return exact != matches.end() ? *exact : matches.front();
}

std::optional<CdSoundFileInfo> cdSoundFileInfo(const std::string& path) {
    SoundFile* sound = soundFileOpen(path);
    if (sound == nullptr)
        return std::nullopt;
    CdSoundFileInfo info{0, sound->info.samplerate, sound->info.channels};
    const bool measured = soundFileMeasure(*sound, info.frames);
    soundFileClose(sound);
    if (!measured)
        return std::nullopt;
    return info;
}

std::uint32_t cdFramesToMs(std::int64_t frames, int rate) {
    if (frames <= 0 || rate <= 0)
        return 0;
    const std::int64_t ms = frames * 1000 / rate;
    return static_cast<std::uint32_t>(std::min<std::int64_t>(ms, 0xFFFFFFFE));
}

bool cdFolderFind(CdDisc& disc) {
    const auto folder = cdFindInCurrentDirectory("cdaudio", true);
    if (!folder)
        return false;
    std::map<int, std::vector<fs::path>> candidates;
    std::error_code error;
    for (fs::directory_iterator it(*folder, error), end; !error && it != end; it.increment(error)) {
        std::error_code kindError;
        if (!it->is_regular_file(kindError))
            continue;
        const int number = folderTrackNumber(it->path().filename().string());
        if (number != 0)
            candidates[number].push_back(it->path());
    }
    // Only files that decode as audio are tracks: a rip often leaves a log, a
    // sheet or notes beside a track under its name. Of two sound files for
    // one track, the first in name order is taken.
    std::map<int, CdTrack> sounds;
    for (auto& [number, paths] : candidates) {
        std::sort(paths.begin(), paths.end());
        for (const fs::path& path : paths)
            if (const auto info = cdSoundFileInfo(path.string())) {
                sounds.emplace(number, soundTrack(path, *info));
                break;
            }
    }
    if (sounds.empty())
        return false;
    const int highest = sounds.rbegin()->first;
    disc.tracks.assign(static_cast<std::size_t>(highest), CdTrack{});
    for (int number = 1; number <= highest; ++number) {
        const auto sound = sounds.find(number);
        disc.tracks[static_cast<std::size_t>(number - 1)] =
            sound != sounds.end() ? sound->second : dataTrack(candidates[number]);
    }
    return true;
}

bool cdSourceFind(const char* driveName, CdDisc& disc) {
    disc = CdDisc{};
    if (driveName == nullptr && (cdFolderFind(disc) || cdCueSheetFind(disc)))
        return true;
    disc = CdDisc{};
    return cdDriveFind(driveName, disc);
}

void cdSourceRelease(CdDisc& disc) {
    if (disc.drive != nullptr)
        cdDriveClose(disc.drive);
    disc = CdDisc{};
}

} // namespace engine
