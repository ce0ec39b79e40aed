#include "engine/voice/mp3_decoder.h"
#include "engine/voice/memory_block.h"
#include "engine/voice/mp3_trailing_tags.h"

#include <mpg123.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <new>
#include <unistd.h>

namespace engine {

struct Mp3Decoder {
    mpg123_handle* handle = nullptr;
    std::FILE* file = nullptr; // a file decoder's own
    // What libmpg123 is shown of the file: its bytes up to the tags after
    // the last frame, and where in them it reads.
    std::int64_t fileEnd = 0;
    std::int64_t filePosition = 0;
    MemoryBlock memory; // what a memory decoder reads
    int channels = 0;
    int rate = 0;
    std::int64_t frames = 0;
};

namespace {

// libmpg123 is set up once per process, whichever thread comes first.
bool libraryReady() {
    static std::once_flag once;
    static bool ready = false;
    // Needed before libmpg123 1.27; harmless after.
    std::call_once(once, [] { ready = mpg123_init() == MPG123_OK; });
    return ready;
}

// The frame scan reads every frame's header and skips its body: buffered,
// that is a few dozen reads of the file rather than two for every frame.
constexpr std::size_t FILE_BUFFER_BYTES = 64 * 1024;

ssize_t fileRead(void* user, void* out, size_t count) {
    auto* d = static_cast<Mp3Decoder*>(user);
    const auto wanted = static_cast<std::size_t>(std::clamp<std::int64_t>(
        d->fileEnd - d->filePosition, 0, static_cast<std::int64_t>(count)));
    const std::size_t got = std::fread(out, 1, wanted, d->file);
    d->filePosition += static_cast<std::int64_t>(got);
    return got == 0 && std::ferror(d->file) != 0 ? -1 : static_cast<ssize_t>(got);
}

off_t fileSeek(void* user, off_t offset, int whence) {
    auto* d = static_cast<Mp3Decoder*>(user);
    MemoryBlock window{nullptr, d->fileEnd, d->filePosition};
    const std::int64_t target = memoryBlockSeek(window, offset, whence);
    if (target < 0 || fseeko(d->file, static_cast<off_t>(target), SEEK_SET) != 0)
        return off_t{-1};
    d->filePosition = target;
    return static_cast<off_t>(target);
}

bool fileTailRead(void* context, std::int64_t offset, std::uint8_t* out, std::size_t count) {
    std::FILE* file = static_cast<std::FILE*>(context);
    return fseeko(file, static_cast<off_t>(offset), SEEK_SET) == 0 &&
           std::fread(out, 1, count, file) == count;
}

bool memoryTailRead(void* context, std::int64_t offset, std::uint8_t* out, std::size_t count) {
    const auto* block = static_cast<const MemoryBlock*>(context);
    if (offset < 0 || offset + static_cast<std::int64_t>(count) > block->size)
        return false;
    std::memcpy(out, block->data + offset, count);
    return true;
}

// The file's bytes up to the tags after its frames; false when its size
// cannot be had.
bool fileWindow(Mp3Decoder* d) {
    if (fseeko(d->file, 0, SEEK_END) != 0)
        return false;
    const off_t size = ftello(d->file);
    if (size < 0)
        return false;
    d->fileEnd = mp3AudioEnd(size, fileTailRead, d->file);
    d->filePosition = 0;
    return fseeko(d->file, 0, SEEK_SET) == 0;
}

ssize_t memoryRead(void* user, void* out, size_t count) {
    return static_cast<ssize_t>(memoryBlockRead(static_cast<Mp3Decoder*>(user)->memory, out,
                                                static_cast<std::int64_t>(count)));
}

off_t memorySeek(void* user, off_t offset, int whence) {
    return static_cast<off_t>(
        memoryBlockSeek(static_cast<Mp3Decoder*>(user)->memory, offset, whence));
}

// Opens the stream through the reader set on the handle, fixes the output to
// 16-bit at the first frame's rate and channel count, and scans it.
Mp3Decoder* finishOpen(Mp3Decoder* d) {
    long rate = 0;
    int channels = 0;
    int encoding = 0;
    bool ok = mpg123_open_handle(d->handle, d) == MPG123_OK &&
              mpg123_getformat(d->handle, &rate, &channels, &encoding) == MPG123_OK && rate > 0 &&
              (channels == 1 || channels == 2);
    // Later frames of another mode are converted to this one.
    ok = ok && mpg123_format_none(d->handle) == MPG123_OK &&
         mpg123_format(d->handle, rate, channels, MPG123_ENC_SIGNED_16) == MPG123_OK;
    ok = ok && mpg123_scan(d->handle) == MPG123_OK;
    const off_t length = ok ? mpg123_length(d->handle) : off_t{-1};
    ok = ok && length > 0 && mpg123_seek(d->handle, 0, SEEK_SET) == 0;
    if (!ok) {
        mp3Close(d);
        return nullptr;
    }
    d->rate = static_cast<int>(rate);
    d->channels = channels;
    d->frames = length;
    return d;
}

Mp3Decoder* newDecoder() {
    if (!libraryReady())
        return nullptr;
    auto* d = new (std::nothrow) Mp3Decoder;
    if (d == nullptr)
        return nullptr;
    d->handle = mpg123_new(nullptr, nullptr);
    if (d->handle == nullptr) {
        delete d;
        return nullptr;
    }
    mpg123_param(d->handle, MPG123_ADD_FLAGS, MPG123_QUIET | MPG123_GAPLESS, 0.0);
    return d;
}

} // namespace

Mp3Decoder* mp3OpenDescriptor(int descriptor) {
    Mp3Decoder* d = newDecoder();
    if (d == nullptr)
        return nullptr;
    // The file the caller checked and opened, through a descriptor of the
    // decoder's own: never the name again, which may have been swapped.
    const int fd = ::fcntl(descriptor, F_DUPFD_CLOEXEC, 0);
    d->file = fd >= 0 ? ::fdopen(fd, "rb") : nullptr;
    if (d->file == nullptr && fd >= 0)
        ::close(fd);
    if (d->file == nullptr || std::setvbuf(d->file, nullptr, _IOFBF, FILE_BUFFER_BYTES) != 0 ||
        !fileWindow(d) ||
        mpg123_replace_reader_handle(d->handle, fileRead, fileSeek, nullptr) != MPG123_OK) {
        mp3Close(d);
        return nullptr;
    }
    return finishOpen(d);
}

Mp3Decoder* mp3OpenMemory(const void* data, std::int64_t length) {
    if (data == nullptr || length <= 0)
        return nullptr;
    Mp3Decoder* d = newDecoder();
    if (d == nullptr)
        return nullptr;
    d->memory.data = static_cast<const unsigned char*>(data);
    d->memory.size = length;
    // Then only the bytes before the tags after the last frame.
    d->memory.size = mp3AudioEnd(length, memoryTailRead, &d->memory);
    if (mpg123_replace_reader_handle(d->handle, memoryRead, memorySeek, nullptr) != MPG123_OK) {
        mp3Close(d);
        return nullptr;
    }
    return finishOpen(d);
}

void mp3Close(Mp3Decoder* decoder) {
    if (decoder == nullptr)
        return;
    if (decoder->handle != nullptr) {
        mpg123_close(decoder->handle);
        mpg123_delete(decoder->handle);
    }
    if (decoder->file != nullptr)
        std::fclose(decoder->file);
    delete decoder;
}

int mp3Channels(const Mp3Decoder* decoder) {
    return decoder->channels;
}

int mp3SampleRate(const Mp3Decoder* decoder) {
    return decoder->rate;
}

std::int64_t mp3Frames(const Mp3Decoder* decoder) {
    return decoder->frames;
}

long mp3Read(Mp3Decoder* decoder, std::int16_t* pcm, long count) {
    const std::size_t frameBytes = static_cast<std::size_t>(decoder->channels) * 2;
    auto* out = reinterpret_cast<unsigned char*>(pcm);
    const std::size_t wanted = static_cast<std::size_t>(count) * frameBytes;
    std::size_t filled = 0;
    while (filled < wanted) {
        std::size_t done = 0;
        const int result = mpg123_read(decoder->handle, out + filled, wanted - filled, &done);
        filled += done;
        if (result == MPG123_NEW_FORMAT || (result == MPG123_OK && done > 0))
            continue;
        // The end, an error, or nothing more to read.
        break;
    }
    return static_cast<long>(filled / frameBytes);
}

bool mp3Seek(Mp3Decoder* decoder, std::int64_t frame) {
    return mpg123_seek(decoder->handle, static_cast<off_t>(frame), SEEK_SET) ==
           static_cast<off_t>(frame);
}

} // namespace engine
