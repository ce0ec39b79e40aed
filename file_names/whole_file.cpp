#include "file_names/whole_file.h"
#include "file_names/file_names.h"

#include <cstdio>
#include <sys/stat.h>

bool readWholeFile(const std::string& path, std::uint64_t maxBytes, WholeFileTarget target) {
    std::FILE* file = openRegularFile(path);
    if (file == nullptr)
        return false;
    struct stat info;
    bool ok = fstat(fileno(file), &info) == 0 && info.st_size >= 0 &&
              static_cast<std::uint64_t>(info.st_size) <= maxBytes;
    const auto size = ok ? static_cast<std::size_t>(info.st_size) : 0;
    if (ok && size > 0) {
        auto* into = static_cast<unsigned char*>(target.place(target.context, size));
        std::size_t done = 0;
        while (into != nullptr && done < size) {
            const std::size_t got = std::fread(into + done, 1, size - done, file);
            if (got == 0)
                break;
            done += got;
        }
        ok = into != nullptr && done == size;
    }
    return std::fclose(file) == 0 && ok;
}
