// Which directories the wait for the signal file trusts inotify with: local
// file systems, unless polling is forced; never network or FUSE ones.
#include "link/signal_wait.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <linux/magic.h>

namespace {

TEST(SignalWaitMode, NetworkAndFuseFileSystemsArePolled) {
    struct Case {
        const char* name;
        std::int64_t type;
        bool mayMiss;
    };
    const Case cases[] = {
        {"ext4", EXT4_SUPER_MAGIC, false},
        {"tmpfs", TMPFS_MAGIC, false},
        {"btrfs", BTRFS_SUPER_MAGIC, false},
        {"xfs", XFS_SUPER_MAGIC, false},
        {"overlayfs", OVERLAYFS_SUPER_MAGIC, false},
        {"NFS", NFS_SUPER_MAGIC, true},
        {"SMB", SMB_SUPER_MAGIC, true},
        {"CIFS", 0xFF534D42, true},
        {"SMB2", 0xFE534D42, true},
        {"FUSE", 0x65735546, true},
        {"9p", V9FS_MAGIC, true},
        {"Ceph", 0x00C36400, true},
        {"AFS", AFS_SUPER_MAGIC, true},
        {"Coda", CODA_SUPER_MAGIC, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fileSystemMayMissChanges(c.type), c.mayMiss) << c.name;
}

TEST(SignalWaitMode, PollingIsForcedByTheEnvironmentUnlessEmptyOrZero) {
    struct Case {
        const char* value; // nullptr: unset
        SignalWaitMode mode;
    };
    const Case cases[] = {
        {nullptr, SignalWaitMode::Inotify}, {"", SignalWaitMode::Inotify},
        {"0", SignalWaitMode::Inotify},     {"1", SignalWaitMode::Polling},
        {"yes", SignalWaitMode::Polling},
    };
    // The tests run in a local directory.
    for (const Case& c : cases) {
        if (c.value == nullptr)
            unsetenv(FORCE_POLL_VARIABLE);
        else
            setenv(FORCE_POLL_VARIABLE, c.value, 1);
        EXPECT_EQ(signalWaitMode(), c.mode) << (c.value ? c.value : "unset");
    }
    unsetenv(FORCE_POLL_VARIABLE);
}

} // namespace
