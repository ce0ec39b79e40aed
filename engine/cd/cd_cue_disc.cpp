// A CUE sheet as a disc: where each track's sound lies in the files the
// sheet names. Tracks are measured as a drive measures them, from one INDEX 01
// to the next, whether the rip holds the pregaps at the end of one file, at
// the start of the next, or gives them as PREGAP lines (silence no file
// holds, which plays at the end of the track before). A file that is missing
// or cut short costs only the tracks whose sound it held.
#include "diagnostics/diagnostics.h"
#include "engine/cd/cd_source.h"
#include "engine/cd/cue_sheet.h"
#include "file_names/file_names.h"
#include "file_names/whole_file.h"

#include <algorithm>
#include <cstdio>
#include <system_error>

namespace fs = std::filesystem;

namespace engine {

namespace {

// A CUE sheet is a page of text; anything far larger is not one.
constexpr std::uint64_t MAX_CUE_BYTES = 1 << 20;

// A file of the sheet as found: its size in the units its tracks are placed
// in, frames for a sound file, bytes for a raw image.
struct SheetFile {
    bool found = false;
    std::string path;
    CueFileType type = CueFileType::Binary;
    std::int64_t units = 0;
    int rate = CD_RATE;
    // The file's own: a track runs on into the next file only where that
    // has as many channels and the same rate.
    int channels = CD_CHANNELS;
};

struct Layout {
    const CueSheet& sheet;
    std::vector<SheetFile> files;
    // Where each track's INDEX 01 lies in its file, in the file's units.
    std::vector<std::int64_t> starts;
    std::vector<std::string> skipped;
};

// The problems a line names at most; whatever the sheet holds is shown as a
// client's text, cut and escaped, where it is put in.
constexpr std::size_t PROBLEMS_SHOWN = 4;

void reject(const std::string& why) {
    diagnose("cdaudio.cue not used: " + why);
}

// A sheet written on another machine may name its files by a path there
// ("D:\RIP\IMG.BIN"); the file itself then lies beside the sheet.
std::optional<std::string> resolveSheetFile(const std::string& name) {
    if (auto path = resolveClientFileName(name.c_str()))
        return path;
    const std::size_t cut = name.find_last_of("\\/:");
    if (cut == std::string::npos || cut + 1 == name.size())
        return std::nullopt;
    return resolveClientFileName(name.substr(cut + 1).c_str());
}

SheetFile findSheetFile(const CueFile& cue, std::vector<std::string>& skipped) {
    SheetFile file;
    file.type = cue.type;
    const auto path = resolveSheetFile(cue.name);
    if (!path) {
        skipped.push_back("no file " + clientText(cue.name));
        return file;
    }
    file.path = *path;
    if (cue.type == CueFileType::Wave) {
        const auto info = cdSoundFileInfo(file.path);
        if (!info) {
            skipped.push_back("cannot decode " + clientText(cue.name));
            return file;
        }
        file.units = info->frames;
        file.rate = info->rate;
        file.channels = info->channels;
    } else {
        std::error_code error;
        const std::uintmax_t bytes = fs::file_size(file.path, error);
        if (error) {
            skipped.push_back("cannot read " + clientText(cue.name));
            return file;
        }
        file.units = static_cast<std::int64_t>(bytes);
    }
    file.found = true;
    return file;
}

// INDEX 01 positions in file units. Sector sizes may differ between the
// tracks of one image, so each track's byte offset follows from the one
// before it.
std::vector<std::int64_t> trackStarts(const CueSheet& sheet, const std::vector<SheetFile>& files) {
    std::vector<std::int64_t> starts(sheet.tracks.size());
    for (std::size_t t = 0; t < sheet.tracks.size(); ++t) {
        const CueTrack& cue = sheet.tracks[t];
        const SheetFile& file = files[cue.file];
        if (file.type == CueFileType::Wave) {
            starts[t] = cue.start * file.rate / CD_SECTORS_PER_SECOND;
        } else if (t > 0 && sheet.tracks[t - 1].file == cue.file) {
            const CueTrack& before = sheet.tracks[t - 1];
            starts[t] = starts[t - 1] + (cue.start - before.start) * before.sectorBytes;
        } else {
            starts[t] = cue.start * cue.sectorBytes;
        }
    }
    return starts;
}

bool sameFile(const Layout& layout, std::size_t t, std::size_t next) {
    return next < layout.sheet.tracks.size() &&
           layout.sheet.tracks[next].file == layout.sheet.tracks[t].file;
}

std::int64_t unitsPerFrame(const SheetFile& file) {
    return file.type == CueFileType::Wave ? 1 : CD_BYTES_PER_FRAME;
}

// A stretch of file units [begin, end) as a piece, clipped to what the file
// holds; no frames when nothing of it is there.
CdPiece piece(const SheetFile& file, std::int64_t begin, std::int64_t end) {
    CdPiece p;
    p.origin = file.type == CueFileType::Wave ? CdTrackOrigin::SoundFile : CdTrackOrigin::RawImage;
    p.path = file.path;
    p.bigEndian = file.type == CueFileType::Motorola;
    p.first = begin;
    p.frames = std::max<std::int64_t>(0, (std::min(end, file.units) - begin) / unitsPerFrame(file));
    return p;
}

bool joins(const SheetFile& first, const SheetFile& next) {
    return next.found && next.rate == first.rate && next.channels == first.channels;
}

// The silence the sheet puts after track t's sound without storing it: its
// own POSTGAP, then the next track's PREGAP.
std::int64_t unstoredGapSectors(const Layout& layout, std::size_t t) {
    const auto& tracks = layout.sheet.tracks;
    return tracks[t].postgap + (t + 1 < tracks.size() ? tracks[t + 1].pregap : 0);
}

CdPiece silence(std::int64_t sectors, int rate) {
    CdPiece p;
    p.origin = CdTrackOrigin::Silence;
    p.frames = sectors * rate / CD_SECTORS_PER_SECOND;
    return p;
}

// A data track's length in its own file: to the next track's INDEX 01, or
// to the file's end, and the gaps the sheet gives.
CdTrack dataTrack(const Layout& layout, std::size_t t) {
    const CueTrack& cue = layout.sheet.tracks[t];
    const SheetFile& file = layout.files[cue.file];
    const bool nextHere = sameFile(layout, t, t + 1);
    std::int64_t sectors = 0;
    if (!file.found) {
        if (nextHere)
            sectors = layout.sheet.tracks[t + 1].start - cue.start;
    } else {
        const std::int64_t end = std::min(nextHere ? layout.starts[t + 1] : file.units, file.units);
        const std::int64_t units = std::max<std::int64_t>(0, end - layout.starts[t]);
        sectors = file.type == CueFileType::Wave ? units * CD_SECTORS_PER_SECOND / file.rate
                                                 : units / cue.sectorBytes;
    }
    sectors += unstoredGapSectors(layout, t);
    CdTrack track;
    track.lengthMs = cdFramesToMs(sectors * CD_FRAMES_PER_SECTOR, CD_RATE);
    return track;
}

// An audio track: the rest of its file up to the next INDEX 01 there; when
// the next track starts in a later file, also the files between and the next
// file's pregap, as long as they play at the same rate; and the silence of
// its POSTGAP and the next track's PREGAP.
CdTrack audioTrack(Layout& layout, std::size_t t) {
    const CueSheet& sheet = layout.sheet;
    const CueTrack& cue = sheet.tracks[t];
    const SheetFile& own = layout.files[cue.file];
    if (!own.found)
        return dataTrack(layout, t);
    const bool nextHere = sameFile(layout, t, t + 1);
    const std::int64_t end = nextHere ? layout.starts[t + 1] : own.units;
    CdTrack track;
    track.pieces.push_back(piece(own, layout.starts[t], end));
    if (track.pieces.front().frames == 0) {
        layout.skipped.push_back("track " + std::to_string(cue.number) + " lies past the end of " +
                                 clientText(sheet.files[cue.file].name));
        return dataTrack(layout, t);
    }
    if (end > own.units)
        layout.skipped.push_back("track " + std::to_string(cue.number) +
                                 " cut short by the end of " +
                                 clientText(sheet.files[cue.file].name));
    if (cue.postgap > 0)
        track.pieces.push_back(silence(cue.postgap, own.rate));
    const std::size_t next = t + 1;
    if (!nextHere && next < sheet.tracks.size() && sheet.tracks[next].audio) {
        for (std::size_t f = cue.file + 1; f <= sheet.tracks[next].file; ++f) {
            const SheetFile& file = layout.files[f];
            if (!joins(own, file))
                break;
            const bool last = f == sheet.tracks[next].file;
            track.pieces.push_back(piece(file, 0, last ? layout.starts[next] : file.units));
            if (track.pieces.back().frames == 0)
                track.pieces.pop_back();
        }
    }
    if (next < sheet.tracks.size() && sheet.tracks[next].pregap > 0)
        track.pieces.push_back(silence(sheet.tracks[next].pregap, own.rate));
    std::int64_t frames = 0;
    for (const CdPiece& p : track.pieces)
        frames += p.frames;
    track.lengthMs = cdFramesToMs(frames, own.rate);
    return track;
}

} // namespace

bool cdCueSheetFind(CdDisc& disc) {
    const auto sheetPath = cdFindInCurrentDirectory("cdaudio.cue", false);
    if (!sheetPath)
        return false;
    std::string text;
    if (!readWholeFile(sheetPath->string(), MAX_CUE_BYTES, text)) {
        reject("cannot be read");
        return false;
    }
    const CueParseResult parsed = parseCueSheet(text);
    if (!parsed.sheet) {
        reject(clientText(parsed.error));
        return false;
    }
    Layout layout{*parsed.sheet, {}, {}, {}};
    for (const CueFile& file : layout.sheet.files)
        layout.files.push_back(findSheetFile(file, layout.skipped));
    // A sheet none of whose files is there describes some other machine's
    // disc; a drive may still hold one.
    if (std::none_of(layout.files.begin(), layout.files.end(),
                     [](const SheetFile& f) { return f.found; })) {
        reject(layout.skipped.front());
        return false;
    }
    layout.starts = trackStarts(layout.sheet, layout.files);
    std::vector<CdTrack> tracks;
    for (std::size_t t = 0; t < layout.sheet.tracks.size(); ++t)
        tracks.push_back(layout.sheet.tracks[t].audio ? audioTrack(layout, t)
                                                      : dataTrack(layout, t));
    if (!layout.skipped.empty()) {
        std::string line;
        for (std::size_t k = 0; k < layout.skipped.size() && k < PROBLEMS_SHOWN; ++k)
            line += (line.empty() ? "" : "; ") + layout.skipped[k];
        if (layout.skipped.size() > PROBLEMS_SHOWN)
            line += "; and " + std::to_string(layout.skipped.size() - PROBLEMS_SHOWN) + " more";
        diagnose("cdaudio.cue: " + line);
    }
    disc.tracks = std::move(tracks);
    return true;
}

} // namespace engine
