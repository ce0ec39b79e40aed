// Reading a client's file whole into memory: a module, a CUE sheet, a
// memory copy for a stream.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <string>

// Where the bytes of a file of `size` bytes (at least 1) go, or null when
// there is no room for them.
struct WholeFileTarget {
    void* context = nullptr;
    void* (*place)(void* context, std::size_t size) = nullptr;
};

// Reads the regular file at path (already resolved, a FIFO or device is
// refused) whole: opened once, measured once, every byte read through that
// descriptor, nothing more. False, with why in words for a player when asked
// ("is not a regular file", ...), when it cannot be opened, measured or read
// to its end, is larger than maxBytes, or the target has no room. An empty
// file is read: nothing is placed.
bool readWholeFile(const std::string& path, std::uint64_t maxBytes, WholeFileTarget target,
                   std::string* why = nullptr);

// The same into a container of bytes or characters (std::vector,
// std::string), which ends up holding the file or is left empty.
template <class Bytes>
bool readWholeFile(const std::string& path, std::uint64_t maxBytes, Bytes& bytes,
                   std::string* why = nullptr) {
    bytes.clear();
    const WholeFileTarget target{&bytes, [](void* context, std::size_t size) -> void* {
                                     auto& into = *static_cast<Bytes*>(context);
                                     try {
                                         into.resize(size);
                                     } catch (const std::bad_alloc&) {
                                         return nullptr;
                                     }
                                     return into.data();
                                 }};
    if (readWholeFile(path, maxBytes, target, why))
        return true;
    bytes.clear();
    return false;
}
