#pragma once
// A project folder and a file of their own for one fuzzing process, removed when the process
// ends.
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "model/uFileUtils.h"

namespace twfuzz {

inline const std::string& ScratchProject() {
    // The folder's name is kept in plain characters too: the removal at exit runs after the
    // string below is gone.
    static char folder[64];
    static const std::string root = [] {
        std::snprintf(folder, sizeof folder, "/tmp/tw-project-fuzz-XXXXXX");
        if (!::mkdtemp(folder)) std::abort();
        std::atexit([] { tw::DeleteTree(folder); });
        return std::string(folder) + "/";
    }();
    return root;
}

// A JPEG file name of its own (the turning keeps the extension when it replaces the file).
inline const std::string& ScratchJpegFile() {
    static char file[64];
    static const std::string path = [] {
        std::snprintf(file, sizeof file, "/tmp/tw-jpeg-fuzz-XXXXXX.jpg");
        int fd = ::mkstemps(file, 4);
        if (fd < 0) std::abort();
        ::close(fd);
        std::atexit([] { std::remove(file); });
        return std::string(file);
    }();
    return path;
}

// Writes the bytes as they are (no byte-order mark added, nothing checked).
inline void WriteScratchFile(const std::string& path, std::string_view bytes) {
    tw::EnsureDir(tw::ExtractFileDir(path));
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) std::abort();
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size())
        std::abort();
    std::fclose(file);
}

}  // namespace twfuzz
