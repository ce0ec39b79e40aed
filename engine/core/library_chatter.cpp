#include "engine/core/library_chatter.h"

#include <cstdlib>
#include <dlfcn.h>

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

} // namespace

void engine::quietSoundLibraries() {
    static bool done = false;
    if (done)
        return;
    done = true;
    // An empty level is OpenAL Soft's 0 as well.
    const char* level = std::getenv("ALSOFT_LOGLEVEL");
    if (level != nullptr && *level != '\0')
        return;
    // OpenAL Soft reads its level when it first opens a device.
    setenv("ALSOFT_LOGLEVEL", "0", 1);
    quietAlsa();
}

void engine::refreshSoundConfiguration() {
    void* alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_NOLOAD);
    if (alsa == nullptr)
        return;
    using FreeGlobal = int (*)();
    auto freeGlobal = reinterpret_cast<FreeGlobal>(dlsym(alsa, "snd_config_update_free_global"));
    if (freeGlobal != nullptr)
        freeGlobal();
    dlclose(alsa);
}
