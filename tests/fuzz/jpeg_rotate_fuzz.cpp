// libFuzzer target for the upright turning: the input follows a start-of-image marker and an
// EXIF segment asking for a quarter turn, so every input reaches the decoder. Bad data must
// end in a TError, never in a crash, a leak or a half-written file.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "model/uErrors.h"
#include "model/uFileUtils.h"
#include "ScratchProject.h"
#include "publish/uJpegOrientation.h"

namespace {

// SOI + APP1 "Exif" little-endian with orientation 6.
const std::string kHead = std::string(
    "\xFF\xD8\xFF\xE1\x00\x22"
    "Exif\x00\x00"
    "II\x2A\x00\x08\x00\x00\x00"
    "\x01\x00"
    "\x12\x01\x03\x00\x01\x00\x00\x00\x06\x00\x00\x00"
    "\x00\x00\x00\x00",
    2 + 4 + 32);

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input = kHead + std::string(reinterpret_cast<const char*>(data), size);
    twfuzz::WriteScratchFile(twfuzz::ScratchJpegFile(), input);
    try {
        tw::RotateJpegUpright(twfuzz::ScratchJpegFile());
    } catch (const tw::TError&) {
        // Refused: the file must be exactly as it was.
        if (tw::ReadFileBytes(twfuzz::ScratchJpegFile()) != input) __builtin_trap();
        return 0;
    }
    // Turned: the new file carries no tag.
    if (tw::ReadJpegOrientation(twfuzz::ScratchJpegFile()) != 1) __builtin_trap();
    return 0;
}
