// libFuzzer target for the orientation tag parser: any bytes give a 16-bit value without
// reading out of bounds, and the file reader agrees with the in-memory one.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "ScratchProject.h"
#include "publish/uJpegOrientation.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const int fromMemory = tw::ReadJpegOrientationFromBytes(bytes);
    if (fromMemory < 0 || fromMemory > 0xFFFF) __builtin_trap();

    twfuzz::WriteScratchFile(twfuzz::ScratchJpegFile(), bytes);
    if (tw::ReadJpegOrientation(twfuzz::ScratchJpegFile()) != fromMemory) __builtin_trap();
    return 0;
}
