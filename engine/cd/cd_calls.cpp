// The CD calls and the CD channel (handle 0): one track at a time, played
// through a streaming voice from whatever source BASS_CDInit found.
#include "engine/cd/cd_source.h"
#include "engine/cd/cd_track_reader.h"
#include "engine/core/engine_internal.h"
#include "engine/voice/streaming.h"
#include "engine/voice/voice_calls.h"

using namespace engine;

namespace {

constexpr std::int64_t MS_PER_SECOND = 1000;

} // namespace

// The CD family's record, hung off the engine's state; under the state lock.
struct engine::CdState {
    bool open = false;
    CdDisc disc;
    // The track last played, its reader and its voice; none before a play.
    std::uint32_t track = 0;
    CdTrackReader* reader = nullptr;
    StreamingVoice* voice = nullptr;
    int rate = CD_RATE;
    float volumeGain = 1.0f;
};

namespace {

CdState& theCd() {
    return engineState().cd.get();
}

// The CD is stream-like audio, so the stream class volume applies to it.
float cdGain() {
    return theCd().volumeGain * output().streamGain;
}

// Destroying the voice first guarantees no callback still reads the reader.
void dropTrack() {
    CdState& cd = theCd();
    if (cd.voice != nullptr)
        streamingVoiceDestroy(cd.voice);
    cdTrackReaderClose(cd.reader);
    cd.voice = nullptr;
    cd.reader = nullptr;
    cd.track = 0;
}

void closeCd() {
    CdState& cd = theCd();
    dropTrack();
    cdSourceRelease(cd.disc);
    cd.open = false;
}

const CdTrack* findTrack(std::uint32_t track) {
    CdState& cd = theCd();
    if (!cd.open || track == 0 || track > cd.disc.tracks.size())
        return nullptr;
    return &cd.disc.tracks[track - 1];
}

// A disc plays at its own rate and balance; only the volume applies. A
// volume set before the CD is opened is kept for it, as a client sets its
// volumes before it opens the CD.
int cdSetAttributes(EngineHandle, std::int32_t, std::int32_t volume, std::int32_t) {
    CdState& cd = theCd();
    if (volume != ENGINE_LEAVE) {
        cd.volumeGain = volumeToGain(volume);
        if (cd.voice != nullptr)
            streamingVoiceSetGain(cd.voice, cdGain());
    }
    return 1;
}

// The one channel, whatever handle names it.
StreamingVoice* cdVoice(EngineHandle) {
    return theCd().voice;
}

int cdSetPosition(EngineHandle, std::uint32_t ms) {
    CdState& cd = theCd();
    const CdTrack* track = findTrack(cd.track);
    if (cd.voice == nullptr || track == nullptr || ms > track->lengthMs)
        return 0;
    const std::int64_t frame = std::int64_t{ms} * cd.rate / MS_PER_SECOND;
    return streamingVoiceSetPosition(cd.voice, frame) ? 1 : 0;
}

std::uint32_t cdGetPosition(EngineHandle) {
    CdState& cd = theCd();
    if (cd.voice == nullptr)
        return ENGINE_ERROR;
    return cdFramesToMs(streamingVoicePosition(cd.voice), cd.rate);
}

void cdRefreshGain() {
    CdState& cd = theCd();
    if (cd.voice != nullptr)
        streamingVoiceSetGain(cd.voice, cdGain());
}

void cdReleaseAll() {
    closeCd();
    theCd() = CdState{};
}

} // namespace

namespace engine {

// Named only by the family table.
extern const Family cdFamily{
    HandleKind::None,
    {cdSetAttributes, pauseVoiceCall<cdVoice>, resumeVoiceCall<cdVoice>, stopVoiceCall<cdVoice>,
     cdSetPosition, cdGetPosition},
    cdRefreshGain,
    cdReleaseAll,
    nullptr,
    nullptr,
};

} // namespace engine

int BASS_CDInit(const char* drive) {
    CdState& cd = theCd();
    {
        Guard guard(stateMutex());
        if (!output().initialised)
            return 0;
        // Opening again keeps the disc and whatever plays from it.
        if (cd.open)
            return 1;
    }
    // Looking for the disc opens and measures every track: done without the
    // state lock, so what plays meanwhile stays fed.
    CdDisc disc;
    if (!cdSourceFind(drive, disc))
        return 0;
    Guard guard(stateMutex());
    if (!output().initialised) {
        cdSourceRelease(disc);
        return 0;
    }
    cd.disc = std::move(disc);
    cd.open = true;
    return 1;
}

int BASS_CDFree() {
    Guard guard(stateMutex());
    if (!theCd().open)
        return 0;
    closeCd();
    return 1;
}

std::uint32_t BASS_CDGetTracks() {
    CdState& cd = theCd();
    Guard guard(stateMutex());
    if (!cd.open)
        return ENGINE_ERROR;
    return static_cast<std::uint32_t>(cd.disc.tracks.size());
}

std::uint32_t BASS_CDGetTrackLength(std::uint32_t track) {
    Guard guard(stateMutex());
    const CdTrack* found = findTrack(track);
    return found != nullptr ? found->lengthMs : ENGINE_ERROR;
}

int BASS_CDPlay(std::uint32_t track, bool loop, bool) {
    CdState& cd = theCd();
    Guard guard(stateMutex());
    const CdTrack* found = findTrack(track);
    if (found == nullptr || found->pieces.empty())
        return 0;
    CdTrackReader* reader = cdTrackReaderOpen(*found, cd.disc.drive);
    if (reader == nullptr)
        return 0;
    // Only one track sounds at a time, and the drive reads one at a time.
    dropTrack();
    cd.reader = reader;
    const PcmSource source = cdTrackReaderSource(cd.reader);
    cd.voice = streamingVoiceCreate(source);
    if (cd.voice == nullptr) {
        dropTrack();
        return 0;
    }
    cd.track = track;
    cd.rate = source.sampleRate;
    streamingVoiceSetGain(cd.voice, cdGain());
    streamingVoicePlay(cd.voice, loop, true);
    return 1;
}
