/*
 * Reaches I/O port 0 through a replaceable table of open, read and write functions. Real access
 * exists only on Linux x86, through ioperm, inb and outb. Elsewhere opening fails, reads give 0
 * and writes do nothing.
 */
#include "link/port0.h"

#if defined(__linux__) && (defined(__x86_64__) || defined(__i386__))
#include <sys/io.h>
#define HAVE_PORT_IO 1
#else
#define HAVE_PORT_IO 0
#endif

namespace {

constexpr unsigned short SIGNAL_PORT = 0;

bool openRealPort() {
#if HAVE_PORT_IO
    // Asks for access to one port, starting at SIGNAL_PORT.
    return ioperm(SIGNAL_PORT, 1, 1) == 0;
#else
    return false;
#endif
}

std::uint8_t readRealPort() {
#if HAVE_PORT_IO
    return inb(SIGNAL_PORT);
#else
    return 0;
#endif
}

void writeRealPort([[maybe_unused]] std::uint8_t value) {
#if HAVE_PORT_IO
    outb(value, SIGNAL_PORT);
#endif
}

// The real port for the server's whole life; a test puts a stand-in here.
PortAccess currentPort = realPort();

} // namespace

PortAccess realPort() {
    return {openRealPort, readRealPort, writeRealPort};
}

// Every later portAccess call sees the new table, including through references it already
// returned.
void setPortAccess(const PortAccess& access) {
    currentPort = access;
}

const PortAccess& portAccess() {
    return currentPort;
}
