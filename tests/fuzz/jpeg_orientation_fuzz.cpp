// libFuzzer target for the orientation tag parser: any bytes give a 16-bit value without
// reading out of bounds, and the file reader agrees with the in-memory one.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "publish/uJpegOrientation.h"

namespace {

// One scratch file per fuzzing process.
const std::string& ScratchFile() {
    static const std::string path = [] {
        std::string tmpl = "/tmp/tw-jpeg-fuzz-XXXXXX";
        int fd = ::mkstemp(tmpl.data());
        if (fd < 0) std::abort();
        ::close(fd);
        std::atexit([] { std::remove(ScratchFile().c_str()); });
        return tmpl;
    }();
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const int fromMemory = tw::ReadJpegOrientationFromBytes(bytes);
    if (fromMemory < 0 || fromMemory > 0xFFFF) __builtin_trap();

    std::FILE* file = std::fopen(ScratchFile().c_str(), "wb");
    if (!file) std::abort();
    if (size > 0 && std::fwrite(data, 1, size, file) != size) std::abort();
    std::fclose(file);
    if (tw::ReadJpegOrientation(ScratchFile()) != fromMemory) __builtin_trap();
    return 0;
}
