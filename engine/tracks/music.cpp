// Musics: tracker modules rendered by libopenmpt as they play, on a streaming
// voice. Length is the number of orders; position is order | row << 16.
#include "engine/core/engine_internal.h"
#include "engine/core/load_failure.h"
#include "engine/voice/streaming.h"
#include "engine/voice/voice_calls.h"
#include "file_names/file_names.h"
#include "file_names/whole_file.h"
#include "memory_budget/memory_budget.h"

#include <libopenmpt/libopenmpt.h>

#include <algorithm>
#include <map>
#include <memory>
#include <new>
#include <vector>

using namespace engine;

namespace {

constexpr std::uint32_t MUSIC_RAMP = 0x1;
constexpr std::uint32_t MUSIC_RAMP_SENSITIVE = 0x2;
// libopenmpt's ramping strengths: -1 its default, 0 none, up to 10 ms.
constexpr int RAMPING_OFF = 0;
constexpr int RAMPING_NORMAL = -1;
constexpr int RAMPING_SENSITIVE = 5;
constexpr std::uint32_t PAN_SEPARATION_NORMAL = 50;
constexpr std::uint32_t PAN_SEPARATION_MAX = 100;
// Small buffers, so that the reported row follows what is heard closely.
constexpr int MUSIC_FRAMES_PER_BUFFER = 1024;
constexpr std::uint64_t MAX_MODULE_BYTES = 256 * 1024 * 1024;

std::uint32_t orderRow(std::int32_t order, std::int32_t row) {
    return (static_cast<std::uint32_t>(std::max(order, 0)) & 0xFFFF) |
           (static_cast<std::uint32_t>(std::max(row, 0)) & 0xFFFF) << 16;
}

// What the engine calls ask of the module. libopenmpt is touched only by the
// voice's callbacks, which take these requests over under the lock. Every
// field under `lock`.
struct MusicRequests {
    std::mutex lock;
    bool jump = false;
    bool reset = false;
    std::uint32_t position = 0; // order | row << 16
    bool settingsChanged = true;
    int repeatCount = 0;
    int ramping = RAMPING_OFF;
};

// What the voice's callbacks work on: the module and the requests for it.
// The module is touched only by the callbacks (never two at once, never
// with the state lock held; engine/voice/streaming.h); sampleRate is set
// before the voice exists.
struct MusicDecoder {
    openmpt_module* module = nullptr;
    int sampleRate = 44100;
    MusicRequests requests;
};

// Under the state lock, apart from what its decoder guards itself.
struct Music {
    // Heap-held, so that the callbacks' context stays put in the table.
    std::unique_ptr<MusicDecoder> decoder;
    StreamingVoice* voice = nullptr;
    std::uint32_t orders = 0;
    // Rows of each order's pattern; 0 for an order that plays no pattern.
    std::vector<std::int32_t> rowsPerOrder;
    double durationSeconds = 0.0;
    float gain = 1.0f;
    // The module file's size, held of the memory budget while libopenmpt
    // keeps what it read from it.
    std::uint64_t budgetBytes = 0;
};

} // namespace

// The module family's record, hung off the engine's state: the modules by
// handle, under the state lock (each decoder's requests under their own
// lock, MusicRequests::lock).
struct engine::MusicTable {
    std::map<EngineHandle, Music> musics;
};

namespace {

std::map<EngineHandle, Music>& musics() {
    return engineState().musics.get().musics;
}

// The one lookup of a module: nullptr for an unknown or freed handle.
Music* findMusic(EngineHandle handle) noexcept {
    const auto found = musics().find(handle);
    return found == musics().end() ? nullptr : &found->second;
}

StreamingVoice* musicVoice(EngineHandle handle) {
    const Music* m = findMusic(handle);
    return m == nullptr ? nullptr : m->voice;
}

void applySettings(MusicDecoder& c) {
    MusicRequests& r = c.requests;
    std::lock_guard<std::mutex> lock(r.lock);
    if (r.settingsChanged) {
        openmpt_module_set_repeat_count(c.module, r.repeatCount);
        openmpt_module_set_render_param(c.module, OPENMPT_MODULE_RENDER_VOLUMERAMPING_STRENGTH,
                                        r.ramping);
        r.settingsChanged = false;
    }
}

long readModule(void* context, std::int16_t* pcm, long count) {
    auto& c = *static_cast<MusicDecoder*>(context);
    applySettings(c);
    return static_cast<long>(openmpt_module_read_interleaved_stereo(
        c.module, c.sampleRate, static_cast<std::size_t>(count), pcm));
}

// The voice seeks when it starts again; the module goes where it was asked.
bool seekModule(void* context, std::int64_t) {
    auto& c = *static_cast<MusicDecoder*>(context);
    applySettings(c);
    MusicRequests& r = c.requests;
    std::lock_guard<std::mutex> lock(r.lock);
    if (!r.jump)
        return true;
    const auto order = static_cast<std::int32_t>(r.position & 0xFFFF);
    const auto row = static_cast<std::int32_t>(r.position >> 16);
    // Going through the start first puts tempo, speed and global volume back
    // to the song's own.
    if (r.reset && (order != 0 || row != 0))
        openmpt_module_set_position_order_row(c.module, 0, 0);
    openmpt_module_set_position_order_row(c.module, order, row);
    r.jump = false;
    return true;
}

std::uint32_t markModule(void* context) {
    auto& c = *static_cast<MusicDecoder*>(context);
    return orderRow(openmpt_module_get_current_order(c.module),
                    openmpt_module_get_current_row(c.module));
}

void applyGain(const Music& m) {
    streamingVoiceSetGain(m.voice, m.gain * output().musicGain);
}

void takeFlags(Music& m, std::uint32_t flags) {
    std::lock_guard<std::mutex> lock(m.decoder->requests.lock);
    m.decoder->requests.repeatCount = (flags & MUSIC_LOOP) != 0 ? -1 : 0;
    m.decoder->requests.ramping = (flags & MUSIC_RAMP_SENSITIVE) != 0 ? RAMPING_SENSITIVE
                                  : (flags & MUSIC_RAMP) != 0         ? RAMPING_NORMAL
                                                                      : RAMPING_OFF;
    m.decoder->requests.settingsChanged = true;
}

// Asks for a jump and moves the voice, which then seeks. A row past the
// end of the order's pattern is its last row: libopenmpt would otherwise go
// somewhere else, and the position would name a row that is not there.
void jumpTo(Music& m, std::uint32_t position, bool reset) {
    const std::uint32_t order = position & 0xFFFF;
    if (order < m.rowsPerOrder.size()) {
        const auto lastRow =
            static_cast<std::uint32_t>(std::max(m.rowsPerOrder[order] - 1, std::int32_t{0}));
        position = orderRow(static_cast<std::int32_t>(order),
                            static_cast<std::int32_t>(std::min(position >> 16, lastRow)));
    }
    {
        std::lock_guard<std::mutex> lock(m.decoder->requests.lock);
        m.decoder->requests.jump = true;
        m.decoder->requests.reset = reset;
        m.decoder->requests.position = position;
    }
    streamingVoiceSetPosition(m.voice, 0, position);
}

void releaseMusic(Music& m) {
    streamingVoiceDestroy(m.voice);
    openmpt_module_destroy(m.decoder->module);
    memoryBudgetGive(m.budgetBytes);
    m.budgetBytes = 0;
}

int musicSetAttributes(EngineHandle handle, std::int32_t, std::int32_t volume, std::int32_t) {
    Music* m = findMusic(handle);
    if (m == nullptr)
        return 0;
    if (volume != ENGINE_LEAVE) {
        m->gain = volumeToGain(volume);
        applyGain(*m);
    }
    return 1;
}

int musicStop(EngineHandle handle) {
    Music* m = findMusic(handle);
    if (m == nullptr)
        return 0;
    // The module has been read ahead of what is heard: a later play goes on
    // from the row heard last.
    if (streamingVoiceStop(m->voice))
        jumpTo(*m, streamingVoiceMark(m->voice), false);
    return 1;
}

int musicSetPosition(EngineHandle handle, std::uint32_t position) {
    Music* m = findMusic(handle);
    if (m == nullptr || (position & 0xFFFF) >= m->orders)
        return 0;
    jumpTo(*m, position, false);
    return 1;
}

std::uint32_t musicGetPosition(EngineHandle handle) {
    const Music* m = findMusic(handle);
    return m == nullptr ? ENGINE_ERROR : streamingVoiceMark(m->voice);
}

void refreshGains() {
    for (const auto& [handle, m] : musics())
        applyGain(m);
}

void releaseAll() {
    for (auto& [handle, m] : musics())
        releaseMusic(m);
    musics().clear();
}

void count(EngineCounts& counts) {
    counts.musics = static_cast<int>(musics().size());
}

} // namespace

namespace engine {

// Named only by the family table.
extern const Family musicFamily{
    HandleKind::Music,
    {musicSetAttributes, pauseVoiceCall<musicVoice>, resumeVoiceCall<musicVoice>, musicStop,
     musicSetPosition, musicGetPosition},
    refreshGains,
    releaseAll,
    nullptr,
    count,
};

} // namespace engine

namespace {

// The module file's bytes, taken of the memory budget first.
struct BudgetedBytes {
    std::vector<unsigned char> bytes;
    std::uint64_t taken = 0;
    bool overBudget = false;
};

void* placeBudgeted(void* context, std::size_t size) {
    auto& into = *static_cast<BudgetedBytes*>(context);
    if (!memoryBudgetTake(size)) {
        into.overBudget = true;
        return nullptr;
    }
    into.taken = size;
    try {
        into.bytes.resize(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    return into.bytes.data();
}

EngineHandle loadMusic(bool fromMemory, const void* file, std::uint32_t offset,
                       std::uint32_t length, std::uint32_t flags, BudgetedBytes& fileBytes) {
    // Reading and parsing the module happen without the state lock, so what
    // plays meanwhile stays fed; the lock is taken to publish it.
    const void* data = nullptr;
    std::size_t size = 0;
    if (fromMemory) {
        data = static_cast<const unsigned char*>(file) + offset;
        size = length;
    } else {
        const ClientFileLookup lookup = lookUpClientFileName(static_cast<const char*>(file));
        std::string why;
        if (!lookup.path) {
            loadFailureSet(lookupFailureText(lookup));
            return 0;
        }
        if (offset != 0 || length != 0 ||
            !readWholeFile(*lookup.path, MAX_MODULE_BYTES,
                           WholeFileTarget{&fileBytes, placeBudgeted}, &why)) {
            loadFailureSet(fileBytes.overBudget
                               ? "is larger than the memory budget has left (" +
                                     memorySizeText(memoryBudgetLeft()) + " of " +
                                     memorySizeText(memoryBudgetLimit()) + ", --memory-limit)"
                               : why);
            return 0;
        }
        data = fileBytes.bytes.data();
        size = fileBytes.bytes.size();
    }
    if (size == 0) {
        loadFailureSet("is empty");
        return 0;
    }
    int error = 0;
    openmpt_module* module = openmpt_module_create_from_memory2(data, size, openmpt_log_func_silent,
                                                                nullptr, openmpt_error_func_store,
                                                                &error, &error, nullptr, nullptr);
    if (module == nullptr) {
        loadFailureSet("is not a module libopenmpt reads");
        return 0;
    }
    const std::int32_t orders = openmpt_module_get_num_orders(module);
    if (orders <= 0) {
        loadFailureSet("is a module without an order to play");
        openmpt_module_destroy(module);
        return 0;
    }
    std::unique_ptr<MusicDecoder> decoder(new (std::nothrow) MusicDecoder);
    if (decoder == nullptr) {
        openmpt_module_destroy(module);
        throw std::bad_alloc();
    }
    decoder->module = module;
    Guard guard(stateMutex());
    if (!output().initialised) {
        openmpt_module_destroy(module);
        return 0;
    }
    decoder->sampleRate = output().frequency;
    PcmSource source;
    source.context = decoder.get();
    source.channels = 2;
    source.sampleRate = decoder->sampleRate;
    source.read = readModule;
    source.seek = seekModule;
    source.mark = markModule;
    source.framesPerBuffer = MUSIC_FRAMES_PER_BUFFER;
    StreamingVoice* voice = streamingVoiceCreate(source);
    if (voice == nullptr) {
        loadFailureSet("cannot be played: the output has no voice for it");
        openmpt_module_destroy(module);
        return 0;
    }
    const EngineHandle handle =
        newHandle(HandleKind::Music, [](EngineHandle h) { return findMusic(h) != nullptr; });
    Music* entry = nullptr;
    try {
        entry = &musics()[handle];
    } catch (const std::bad_alloc&) {
        streamingVoiceDestroy(voice);
        openmpt_module_destroy(module);
        throw;
    }
    Music& m = *entry;
    m.decoder = std::move(decoder);
    m.voice = voice;
    m.budgetBytes = fileBytes.taken;
    fileBytes.taken = 0;
    m.orders = static_cast<std::uint32_t>(orders);
    m.durationSeconds = openmpt_module_get_duration_seconds(module);
    try {
        m.rowsPerOrder.reserve(static_cast<std::size_t>(orders));
    } catch (const std::bad_alloc&) {
        releaseMusic(m);
        musics().erase(handle);
        throw;
    }
    for (std::int32_t order = 0; order < orders; ++order) {
        const std::int32_t pattern = openmpt_module_get_order_pattern(module, order);
        m.rowsPerOrder.push_back(std::max(openmpt_module_get_pattern_num_rows(module, pattern), 0));
    }
    takeFlags(m, flags);
    applyGain(m);
    return handle;
}

} // namespace

// A file is read whole, so for a file the offset and length must be 0.
EngineHandle BASS_MusicLoad(bool fromMemory, const void* file, std::uint32_t offset,
                            std::uint32_t length, std::uint32_t flags) {
    loadFailureClear();
    if (!engineInitialised() || file == nullptr) {
        loadFailureSet(file == nullptr ? "names no file"
                                       : "cannot be loaded before the opening command");
        return 0;
    }
    BudgetedBytes fileBytes;
    EngineHandle handle = 0;
    try {
        handle = loadMusic(fromMemory, file, offset, length, flags, fileBytes);
    } catch (const std::bad_alloc&) {
        loadFailureSet("cannot be loaded: there is not enough memory for it");
    }
    // A load that kept nothing gives its bytes back.
    memoryBudgetGive(fileBytes.taken);
    return handle;
}

// With playLength, the bytes of 16-bit stereo output of one play through.
std::uint32_t BASS_MusicGetLength(EngineHandle music, bool playLength) {
    Guard guard(stateMutex());
    const Music* m = findMusic(music);
    if (m == nullptr)
        return ENGINE_ERROR;
    if (!playLength)
        return m->orders;
    const double bytes = m->durationSeconds * m->decoder->sampleRate * 4.0;
    return static_cast<std::uint32_t>(std::clamp(bytes, 0.0, double{ENGINE_ERROR - 1}));
}

// flags ENGINE_LEAVE keeps the load flags; the loop flag is taken from them.
int BASS_MusicPlayEx(EngineHandle music, std::uint32_t position, std::int32_t flags, bool reset) {
    Guard guard(stateMutex());
    Music* m = findMusic(music);
    if (m == nullptr || (position & 0xFFFF) >= m->orders)
        return 0;
    if (flags != ENGINE_LEAVE)
        takeFlags(*m, static_cast<std::uint32_t>(flags));
    jumpTo(*m, position, reset);
    streamingVoicePlay(m->voice, false, false);
    return 1;
}

// 50 is the module's own separation; 0 is mono, 100 twice as wide. Applied
// by the voice to what it plays, as libopenmpt's own stereo separation
// would be (the difference of the sides scaled), so that it is heard at once
// rather than after the sound already rendered ahead.
int BASS_MusicSetPanSep(EngineHandle music, std::uint32_t separation) {
    Guard guard(stateMutex());
    Music* m = findMusic(music);
    if (m == nullptr)
        return 0;
    const std::uint32_t clamped = std::min(separation, PAN_SEPARATION_MAX);
    streamingVoiceSetWidth(m->voice, static_cast<float>(clamped) / PAN_SEPARATION_NORMAL);
    return 1;
}

int BASS_MusicFree(EngineHandle music) {
    Guard guard(stateMutex());
    const auto found = musics().find(music);
    if (found == musics().end())
        return 0;
    releaseMusic(found->second);
    musics().erase(found);
    return 1;
}
