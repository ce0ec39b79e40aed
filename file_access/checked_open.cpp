/*
 * Opens a path with O_NONBLOCK and O_CLOEXEC, adding O_NOFOLLOW for the server's own files, then
 * hands the descriptor to checked. checked runs fstat on it and refuses anything but a regular
 * file, and for writing also a file with more than one link or another owner. A descriptor that
 * passes is made blocking again and, for writing, given mode 0600. One that fails is closed, and
 * only the refusal, errno and owner come back. refusalText turns a refusal into words, and
 * checkedClose closes an accepted descriptor.
 */
#include "file_access/checked_open.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Used both as the mode of a file that O_CREAT makes and as the mode an existing file opened for
// writing is forced to.
constexpr mode_t OWN_FILE_MODE = 0600;

CheckedFile refused(OpenRefusal refusal, int errorNumber = 0) {
    CheckedFile file;
    file.refusal = refusal;
    file.errorNumber = errorNumber;
    return file;
}

// With O_NOFOLLOW, open(2) says ELOOP for a final symbolic link.
CheckedFile openFailed(int errorNumber, bool noFollow) {
    // Without O_NOFOLLOW, ELOOP means too many links along the path and is reported as Failed with
    // its errno.
    if (noFollow && errorNumber == ELOOP)
        return refused(OpenRefusal::Link);
    return refused(OpenRefusal::Failed, errorNumber);
}

// Checks the open descriptor and makes it blocking again; closes it when
// refused.
CheckedFile checked(int descriptor, bool forWriting) {
    struct stat info {};
    CheckedFile file;
    if (fstat(descriptor, &info) != 0)
        file = refused(OpenRefusal::Failed, errno);
    else if (!S_ISREG(info.st_mode))
        file = refused(OpenRefusal::NotRegular);
    else if (forWriting && info.st_nlink != 1)
        file = refused(OpenRefusal::SeveralLinks);
    else if (forWriting && info.st_uid != geteuid())
        file = refused(OpenRefusal::OtherOwner);
    // Only the first failing check counts, and a refused descriptor skips the O_NONBLOCK change
    // and the fchmod.
    if (file.refusal == OpenRefusal::None) {
        const int flags = fcntl(descriptor, F_GETFL);
        if (flags == -1 || fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK) != 0)
            file = refused(OpenRefusal::Failed, errno);
    }
    // Compares every permission bit, setuid, setgid and sticky included: an existing 0644 file is
    // changed to 0600, and one already at 0600 is left alone.
    if (file.refusal == OpenRefusal::None && forWriting &&
        (info.st_mode & 07777) != OWN_FILE_MODE && fchmod(descriptor, OWN_FILE_MODE) != 0)
        file = refused(OpenRefusal::Failed, errno);
    if (file.refusal != OpenRefusal::None) {
        close(descriptor);
        // The owner is kept on refusal so that refusalText can name the uid for OtherOwner; it is
        // 0 when fstat failed, as info starts zeroed.
        file.owner = info.st_uid;
        return file;
    }
    file.descriptor = descriptor;
    file.owner = info.st_uid;
    file.size = info.st_size;
    return file;
}

} // namespace

CheckedFile openClientFile(const std::string& path) {
    const int descriptor = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0)
        return openFailed(errno, false);
    return checked(descriptor, false);
}

CheckedFile openOwnFileToRead(const std::string& path) {
    const int descriptor = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0)
        return openFailed(errno, true);
    return checked(descriptor, false);
}

CheckedFile openOwnFileToWrite(const std::string& path) {
    // O_CREAT without O_TRUNC, so an existing file keeps its content.
    const int descriptor =
        open(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, OWN_FILE_MODE);
    // A FIFO without a reader, and a folder, cannot be opened for writing.
    if (descriptor < 0 && (errno == ENXIO || errno == EISDIR))
        return refused(OpenRefusal::NotRegular);
    if (descriptor < 0)
        return openFailed(errno, true);
    return checked(descriptor, true);
}

std::string refusalText(const CheckedFile& file) {
    switch (file.refusal) {
    case OpenRefusal::None:
        return "is usable";
    case OpenRefusal::Failed:
        return std::string("cannot be opened (") + std::strerror(file.errorNumber) + ")";
    case OpenRefusal::Link:
        return "is a symbolic link, which the server does not follow";
    case OpenRefusal::NotRegular:
        return "is not a regular file";
    case OpenRefusal::SeveralLinks:
        return "has other names (hard links), so writing it would change another file";
    case OpenRefusal::OtherOwner:
        return "belongs to another user (uid " + std::to_string(file.owner) + ")";
    }
    // Reached only for a value outside the enum's named ones.
    return "cannot be used";
}

void checkedClose(CheckedFile& file) {
    if (file.descriptor >= 0)
        close(file.descriptor);
    // Setting -1 makes a second call close nothing.
    file.descriptor = -1;
}
