// The recording OpenAL Soft's wave backend writes ([wave] file = PATH) may be
// named in a folder that others write to (/tmp). OpenAL Soft opens it with
// fopen(PATH, "wb"), which follows a link planted there and cuts whatever
// file it points to. So the engine opens the capture file itself, as the
// server's own file (never through a link, created 0600, a regular file of
// the server's user with one link), and hands OpenAL Soft that open file by
// its /proc name; a file it refuses is not touched, and one line says why.
#pragma once

#include <string>
#include <vector>

namespace engine {

// What to append to OpenAL Soft's configuration for the texts it reads: the
// wave backend's file set to the capture file the engine opened, or to
// /dev/null when it refuses it. Empty when the wave backend is not chosen
// or names no file. The capture file stays open for the life of the
// process, as OpenAL Soft opens the name again whenever it opens the device.
std::string captureFileConfig(const std::vector<std::string>& texts);

} // namespace engine
