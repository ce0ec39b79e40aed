/*
 * Reads a resolved client file whole through the one descriptor openClientFile gives, asking the
 * target for room once, using the size measured at open. It then reads until that many bytes have
 * arrived. Every failure path closes the descriptor and reports through fail, which fills why only
 * when the caller passed one.
 */
#include "file_names/whole_file.h"

#include "file_access/checked_open.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

bool readWholeFile(const std::string& path, std::uint64_t maxBytes, WholeFileTarget target,
                   std::string* why) {
    const auto fail = [why](std::string text) {
        if (why != nullptr)
            *why = std::move(text);
        return false;
    };
    // Opened once, without blocking, and read through that descriptor alone.
    CheckedFile file = openClientFile(path);
    if (file.descriptor < 0)
        return fail(refusalText(file));
    const auto size = static_cast<std::uint64_t>(file.size);
    // A size the open could not measure (negative) or above maxBytes is refused before any room is
    // asked for.
    if (file.size < 0 || size > maxBytes) {
        checkedClose(file);
        return fail("is " + std::to_string(size) + " bytes, more than the " +
                    std::to_string(maxBytes) + " it may have");
    }
    // An empty file asks the target for nothing; into stays null and the loop never runs.
    auto* into = size > 0 ? static_cast<unsigned char*>(
                                target.place(target.context, static_cast<std::size_t>(size)))
                          : nullptr;
    if (size > 0 && into == nullptr) {
        checkedClose(file);
        return fail("has " + std::to_string(size) + " bytes, for which there is no room");
    }
    std::uint64_t done = 0;
    int error = 0;
    // read may return fewer bytes than asked, so it loops; EINTR retries, an error keeps errno,
    // and 0 stops early.
    while (done < size) {
        const ssize_t got =
            read(file.descriptor, into + done, static_cast<std::size_t>(size - done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            error = errno;
        if (got <= 0)
            break;
        done += static_cast<std::uint64_t>(got);
    }
    checkedClose(file);
    // A short count means the file shrank or read failed; the message tells which.
    if (done != size)
        return fail(error != 0 ? std::string("cannot be read (") + std::strerror(error) + ")"
                               : "was cut short while it was read");
    return true;
}
