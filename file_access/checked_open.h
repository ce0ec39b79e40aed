// Opening files in a folder that other users may write to: a game installed
// in a world-writable folder, a folder under /tmp, a network share. Every
// file is opened without blocking (a FIFO or device in a file's place cannot
// hang the server), checked by fstat on the descriptor, and then read or
// written through that descriptor alone, so nothing can be swapped in
// between the check and the use.
#pragma once

#include <string>
#include <sys/types.h>

enum class OpenRefusal {
    None,
    Failed,       // open or fstat failed: errorNumber says why
    Link,         // a symbolic link, which is not followed
    NotRegular,   // a FIFO, device, socket or folder
    SeveralLinks, // a hard link: another name reaches the same file
    OtherOwner,   // belongs to another user
};

struct CheckedFile {
    int descriptor = -1; // blocking again and close-on-exec; -1 when refused
    OpenRefusal refusal = OpenRefusal::None;
    int errorNumber = 0;
    uid_t owner = 0;
    off_t size = 0;
};

// A file a client names: links are followed, as game packages install their
// data through links, but only a regular file is opened.
CheckedFile openClientFile(const std::string& path);

// One of the server's own files that it only reads: never through a final
// link, and only a regular file.
CheckedFile openOwnFileToRead(const std::string& path);

// One of the server's own files that it writes: never through a final link,
// created with mode 0600 when missing (an existing one is not cut here, and
// is made 0600), and only a regular file with one link that belongs to the
// server's user.
CheckedFile openOwnFileToWrite(const std::string& path);

// Why a file was refused, to follow its name: "is a symbolic link, which the
// server does not follow", "cannot be opened (Permission denied)", ...
std::string refusalText(const CheckedFile& file);

// Closes the descriptor, if any, and forgets it.
void checkedClose(CheckedFile& file);
