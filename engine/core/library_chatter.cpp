#include "engine/core/library_chatter.h"

#include <cstdlib>
#include <dlfcn.h>
#include <mutex>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// ALSA's error handler type, declared here so that the engine needs neither
// ALSA's headers nor a link to it: OpenAL Soft loads ALSA itself at run time.
using AlsaErrorHandler = void (*)(const char* file, int line, const char* function, int error,
                                  const char* format, ...);
using AlsaSetErrorHandler = int (*)(AlsaErrorHandler);

void sayNothing(const char*, int, const char*, int, const char*, ...) {}

void quietAlsa() {
    // Kept open for the life of the process: the handler lives in this copy
    // of the library, the one OpenAL Soft's own dlopen will get.
    void* alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_GLOBAL);
    if (alsa == nullptr)
        return; // no ALSA, no ALSA messages
    auto setHandler =
        reinterpret_cast<AlsaSetErrorHandler>(dlsym(alsa, "snd_lib_error_set_handler"));
    if (setHandler != nullptr)
        setHandler(sayNothing);
}

void quietOnce() {
    // An empty level is OpenAL Soft's 0 as well.
    const char* level = std::getenv("ALSOFT_LOGLEVEL");
    if (level != nullptr && *level != '\0')
        return;
    // OpenAL Soft reads its level when it first opens a device.
    setenv("ALSOFT_LOGLEVEL", "0", 1);
    quietAlsa();
}

} // namespace

void engine::quietSoundLibraries() {
    // Once per process, as the libraries read their settings once: the
    // device listing and the opening may each come first, on threads of
    // their own.
    static std::once_flag once;
    std::call_once(once, quietOnce);
}

namespace {

bool socketAt(const std::string& path) {
    struct stat found {};
    return !path.empty() && stat(path.c_str(), &found) == 0 && S_ISSOCK(found.st_mode);
}

// Whether a PulseAudio server (or PipeWire's) may answer: its socket where
// libpulse looks. A server named otherwise than by a local socket cannot be
// told, and counts as there.
bool pulseServerSocketThere() {
    const char* named = std::getenv("PULSE_SERVER");
    if (named != nullptr && *named != '\0') {
        std::istringstream servers(named);
        for (std::string server; servers >> server;) {
            // "{machine-id}unix:/path": the part after the braces.
            if (server.front() == '{' && server.find('}') != std::string::npos)
                server.erase(0, server.find('}') + 1);
            if (server.rfind("unix:", 0) == 0)
                server.erase(0, 5);
            if (server.empty() || server.front() != '/' || socketAt(server))
                return true;
        }
        return false;
    }
    for (const char* variable : {"PULSE_RUNTIME_PATH", "XDG_RUNTIME_DIR"}) {
        const char* dir = std::getenv(variable);
        if (dir != nullptr && *dir != '\0' &&
            socketAt(std::string(dir) + (variable[0] == 'X' ? "/pulse/native" : "/native")))
            return true;
    }
    return socketAt("/run/pulse/native") ||
           socketAt("/run/user/" + std::to_string(getuid()) + "/pulse/native");
}

} // namespace

void engine::refreshSoundConfiguration() {
    if (!pulseServerSocketThere())
        return;
    void* alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_NOLOAD);
    if (alsa == nullptr)
        return;
    using FreeGlobal = int (*)();
    auto freeGlobal = reinterpret_cast<FreeGlobal>(dlsym(alsa, "snd_config_update_free_global"));
    if (freeGlobal != nullptr)
        freeGlobal();
    dlclose(alsa);
}
