#include "link/signal_wait.h"

#include "link/exchange_directory.h"
#include "link/exchange_files.h"
#include "link/exchange_names.h"
#include "link/sleep.h"
#include "link/stop_request.h"

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

namespace {

// Polls of the signal file between two looks at whether the directory still
// exists: the polling wait stays one stat per poll.
constexpr int DIRECTORY_CHECK_POLLS = DIRECTORY_CHECK_MS / SIGNAL_POLL_MS;
// Without a descriptor that a stop request wakes, the inotify wait still
// looks for a stop this often.
constexpr int STOP_CHECK_MS = 50;

// File system magic numbers (linux/magic.h and the file systems' own
// headers) whose files can change without the local kernel seeing it.
constexpr std::array<std::uint32_t, 17> REMOTE_FILE_SYSTEMS{
    0x6969,     // NFS
    0x517B,     // SMB
    0xFF534D42, // CIFS
    0xFE534D42, // SMB2
    0x65735546, // FUSE (sshfs, virtiofs, ...)
    0x01021997, // 9p (v9fs)
    0x5346414F, // AFS (OpenAFS)
    0x6B414653, // kAFS
    0x00C36400, // Ceph
    0x73757245, // Coda
    0x7461636F, // OCFS2
    0x01161970, // GFS2
    0x0BD00BD0, // Lustre
    0x564C,     // NCP
    0x13661366, // OrangeFS
    0x786F4256, // VirtualBox shared folders
    0x47504653, // GPFS
};

bool pollForced() {
    const char* value = std::getenv(FORCE_POLL_VARIABLE);
    return value != nullptr && *value != 0 && std::strcmp(value, "0") != 0;
}

// One inotify instance for the life of the process (closing one waits for
// the kernel's grace period, milliseconds on a busy machine), watching the
// current directory for names made and removed (the signal file's creation,
// also by rename, and the exchange files' letter cases), and its parent for
// the directory's deletion: a directory that a process still uses says
// nothing itself when it is deleted. The watches follow the current
// directory when it changes.
struct Watch {
    int descriptor = -1;
    int directory = -1;
    int parent = -1;
    dev_t device = 0;
    ino_t inode = 0;
    // Set up anew: names made before it was are learnt from the directory.
    bool fresh = false;
};

// The one watch on the one directory a process serves, made on first wait
// and kept for the process's life; only the main thread waits.
Watch processWatch;

void forgetWatches(Watch& w) {
    if (w.directory >= 0)
        inotify_rm_watch(w.descriptor, w.directory);
    if (w.parent >= 0)
        inotify_rm_watch(w.descriptor, w.parent);
    w.directory = -1;
    w.parent = -1;
}

// True when the watch serves the current directory now.
bool watchCurrentDirectory(Watch& w) {
    struct stat here;
    if (signalWaitMode() != SignalWaitMode::Inotify || stat(".", &here) != 0)
        return false;
    if (w.directory >= 0 && here.st_dev == w.device && here.st_ino == w.inode)
        return true;
    if (w.descriptor < 0)
        w.descriptor = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (w.descriptor < 0)
        return false;
    forgetWatches(w);
    w.directory = inotify_add_watch(
        w.descriptor, ".", IN_CREATE | IN_MOVED_TO | IN_DELETE | IN_MOVED_FROM | IN_ONLYDIR);
    if (w.directory < 0)
        return false;
    w.parent = inotify_add_watch(w.descriptor, "..", IN_DELETE | IN_MOVED_FROM | IN_ONLYDIR);
    w.fresh = true;
    w.device = here.st_dev;
    w.inode = here.st_ino;
    return true;
}

// Reads every event there is. False once the directory's watch has gone (the
// kernel dropped it) or cannot be read: it can wake no one any more.
bool readEvents(Watch& watch) {
    alignas(inotify_event) char buffer[4096];
    for (;;) {
        const ssize_t got = read(watch.descriptor, buffer, sizeof buffer);
        if (got <= 0)
            return got == 0 || errno == EAGAIN || errno == EINTR;
        for (ssize_t at = 0; at < got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            const bool dropped = (event->mask & IN_IGNORED) != 0;
            if ((event->mask & IN_Q_OVERFLOW) != 0)
                exchangeNamesLearn();
            if (event->wd == watch.directory && dropped) {
                watch.directory = -1;
                return false;
            }
            if (event->wd == watch.directory && event->len > 0) {
                if ((event->mask & (IN_CREATE | IN_MOVED_TO)) != 0)
                    exchangeNamesNoteCreated(event->name);
                else if ((event->mask & (IN_DELETE | IN_MOVED_FROM)) != 0)
                    exchangeNamesNoteRemoved(event->name);
            }
            if (event->wd == watch.parent) {
                // A directory went from the parent, perhaps this one; one
                // fstat tells.
                reportDeletedExchangeDirectory();
                if (dropped)
                    watch.parent = -1;
            }
        }
    }
}

// Sleeps until the watch or a stop request has news. Without a watch on the
// parent, it looks whether the directory still exists now and then. False
// when the watch can serve no longer.
bool sleepOnWatch(Watch& watch) {
    std::array<pollfd, 2> waited{{{watch.descriptor, POLLIN, 0}, {-1, POLLIN, 0}}};
    waited[1].fd = stopWakeDescriptor();
    if (stopRequested())
        return true;
    int timeout = -1;
    if (watch.parent < 0)
        timeout = DIRECTORY_CHECK_MS;
    if (waited[1].fd < 0)
        timeout = STOP_CHECK_MS;
    const int ready = poll(waited.data(), waited.size(), timeout);
    if (ready < 0 && errno != EINTR)
        return false;
    if (ready == 0 && watch.parent < 0)
        reportDeletedExchangeDirectory();
    return readEvents(watch);
}

// A signal file in another letter case shows only in the directory's
// entries, which are read again when the directory has changed.
bool signalFileExistsAfterLook() {
    if (signalFileExists())
        return true;
    struct stat here;
    if (stat(".", &here) != 0)
        return false;
    exchangeNamesFollow(here, true);
    return signalFileExists();
}

bool awaitByPolling() {
    int pollsBeforeDirectoryCheck = DIRECTORY_CHECK_POLLS;
    while (!signalFileExistsAfterLook()) {
        if (stopRequested())
            return false;
        if (--pollsBeforeDirectoryCheck == 0) {
            pollsBeforeDirectoryCheck = DIRECTORY_CHECK_POLLS;
            reportDeletedExchangeDirectory();
        }
        sleepMs(SIGNAL_POLL_MS);
    }
    return true;
}

} // namespace

bool signalFileExists() {
    // Whatever the entry is, a link included: it is never opened.
    struct stat info;
    for (const std::string& name : exchangeNames(ExchangeFile::Signal))
        if (lstat(name.c_str(), &info) == 0)
            return true;
    return false;
}

bool fileSystemMayMissChanges(std::int64_t type) {
    for (const std::uint32_t remote : REMOTE_FILE_SYSTEMS)
        if (static_cast<std::uint32_t>(type) == remote)
            return true;
    return false;
}

SignalWaitMode signalWaitMode() {
    if (pollForced())
        return SignalWaitMode::Polling;
    struct statfs fileSystem;
    if (statfs(".", &fileSystem) != 0 || fileSystemMayMissChanges(fileSystem.f_type))
        return SignalWaitMode::Polling;
    return SignalWaitMode::Inotify;
}

bool awaitSignalFile() {
    struct stat here;
    if (stat(".", &here) == 0) {
        exchangeNamesFollow(here, false);
        // The names made and removed while the last command was carried out.
        if (processWatch.directory >= 0 && here.st_dev == processWatch.device &&
            here.st_ino == processWatch.inode)
            readEvents(processWatch);
    }
    // A command already pending is taken at once, without setting anything up.
    if (signalFileExists())
        return true;
    if (stopRequested())
        return false;
    // Whatever is created once the watch is in place wakes the wait, so
    // testing for the file once more after setting it up misses nothing.
    if (!watchCurrentDirectory(processWatch))
        return awaitByPolling();
    if (processWatch.fresh) {
        processWatch.fresh = false;
        exchangeNamesLearn();
    }
    // The parent's watch tells of a deletion from now on; one that came
    // before it was set up is looked for once.
    reportDeletedExchangeDirectory();
    for (;;) {
        if (signalFileExists())
            return true;
        if (stopRequested())
            return false;
        if (!sleepOnWatch(processWatch))
            return awaitByPolling();
    }
}
