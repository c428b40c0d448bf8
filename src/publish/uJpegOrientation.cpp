#include "publish/uJpegOrientation.h"

#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <new>
#include <set>
#include <vector>

// jpeglib.h needs <cstdio> before it, and jerror.h after it.
#include <jerror.h>
#include <jpeglib.h>

#include "model/uErrors.h"
#include "model/uFileUtils.h"
#include "model/uRegex.h"
#include "model/uTextUtils.h"
#include "reuse/uReusableContent.h"

namespace tw {

namespace {

// ---------------------------------------------------------------------------------------------
// Orientation tag parser. Every read is checked against the size of the file or the payload;
// malformed data ends the walk with 1.

constexpr int kNoOrientation = 1;
constexpr uint16_t kOrientationTag = 274;
constexpr uint16_t kTypeShort = 3;

// The whole file in memory.
class TMemorySource {
  public:
    explicit TMemorySource(std::string_view bytes) : bytes_(bytes) {}
    uint64_t Size() const { return bytes_.size(); }
    bool ReadAt(uint64_t offset, size_t count, std::string& out) {
        if (offset > bytes_.size() || bytes_.size() - offset < count) return false;
        out.assign(bytes_.data() + offset, count);
        return true;
    }

  private:
    std::string_view bytes_;
};

// A file read piece by piece, so image data is never loaded.
class TFileSource {
  public:
    explicit TFileSource(const std::string& path) : stream_(path, std::ios::binary) {
        if (!stream_) return;
        stream_.seekg(0, std::ios::end);
        std::streamoff end = stream_.tellg();
        if (!stream_ || end < 0) return;
        size_ = static_cast<uint64_t>(end);
        open_ = true;
    }
    bool IsOpen() const { return open_; }
    uint64_t Size() const { return size_; }
    bool ReadAt(uint64_t offset, size_t count, std::string& out) {
        if (offset > size_ || size_ - offset < count) return false;
        out.resize(count);
        stream_.clear();
        stream_.seekg(static_cast<std::streamoff>(offset));
        if (!stream_) return false;
        stream_.read(out.data(), static_cast<std::streamsize>(count));
        return stream_.gcount() == static_cast<std::streamsize>(count);
    }

  private:
    std::ifstream stream_;
    uint64_t size_ = 0;
    bool open_ = false;
};

// What one APP1 payload tells the walk.
struct TPayloadVerdict {
    enum Kind { NextSegment, Stop, Found } kind;
    int value;
};

class TTiffReader {
  public:
    TTiffReader(std::string_view payload, bool littleEndian) : p_(payload), le_(littleEndian) {}
    // Callers check that the bytes lie inside the payload.
    uint16_t U16(uint64_t at) const {
        auto b0 = static_cast<uint8_t>(p_[at]), b1 = static_cast<uint8_t>(p_[at + 1]);
        return static_cast<uint16_t>(le_ ? (b1 << 8 | b0) : (b0 << 8 | b1));
    }
    uint32_t U32(uint64_t at) const {
        uint32_t hi = U16(at), lo = U16(at + 2);
        return le_ ? (lo << 16 | hi) : (hi << 16 | lo);
    }
    bool Holds(uint64_t at, uint64_t count) const {
        return at <= p_.size() && p_.size() - at >= count;
    }

  private:
    std::string_view p_;
    bool le_;
};

TPayloadVerdict OrientationFromApp1(std::string_view payload) {
    static constexpr char kExif[6] = {'E', 'x', 'i', 'f', '\0', '\0'};
    if (payload.size() < 14 || payload.compare(0, 6, std::string_view(kExif, 6)) != 0)
        return {TPayloadVerdict::NextSegment, 0};
    bool littleEndian;
    if (payload.compare(6, 2, "II") == 0)
        littleEndian = true;
    else if (payload.compare(6, 2, "MM") == 0)
        littleEndian = false;
    else
        return {TPayloadVerdict::Stop, 0};
    TTiffReader tiff(payload, littleEndian);
    if (tiff.U16(8) != 42) return {TPayloadVerdict::Stop, 0};
    const uint64_t directory = 6 + static_cast<uint64_t>(tiff.U32(10));
    if (!tiff.Holds(directory, 2)) return {TPayloadVerdict::Stop, 0};
    const uint16_t count = tiff.U16(directory);
    uint64_t entry = directory + 2;
    for (uint32_t i = 0; i < count && tiff.Holds(entry, 12); ++i, entry += 12) {
        if (tiff.U16(entry) != kOrientationTag || tiff.U16(entry + 2) != kTypeShort) continue;
        const uint32_t valueCount = tiff.U32(entry + 4);
        if (valueCount == 0) continue;
        if (valueCount == 1) return {TPayloadVerdict::Found, tiff.U16(entry + 8)};
        const uint64_t at = 6 + static_cast<uint64_t>(tiff.U32(entry + 8));
        return {TPayloadVerdict::Found, tiff.Holds(at, 2) ? tiff.U16(at) : kNoOrientation};
    }
    return {TPayloadVerdict::NextSegment, 0};
}

template <typename Source>
int WalkSegments(Source& source) {
    const uint64_t size = source.Size();
    std::string buffer;
    if (size < 4 || !source.ReadAt(0, 2, buffer) || buffer != "\xFF\xD8") return kNoOrientation;
    auto byteAt = [&](uint64_t at, uint8_t& value) {
        if (!source.ReadAt(at, 1, buffer)) return false;
        value = static_cast<uint8_t>(buffer[0]);
        return true;
    };
    uint64_t pos = 2;
    std::string payload;
    while (true) {
        uint8_t value = 0;
        if (pos > size || size - pos < 4 || !byteAt(pos, value) || value != 0xFF)
            return kNoOrientation;
        ++pos;
        while (byteAt(pos, value) && value == 0xFF) ++pos;  // fill bytes
        if (!byteAt(pos, value)) return kNoOrientation;
        const uint8_t marker = value;
        ++pos;
        if (marker == 0xD9 || marker == 0xDA) return kNoOrientation;
        if (!source.ReadAt(pos, 2, buffer)) return kNoOrientation;
        const unsigned length =
            static_cast<uint8_t>(buffer[0]) << 8 | static_cast<uint8_t>(buffer[1]);
        pos += 2;
        if (length < 2) return kNoOrientation;
        const size_t bodyLength = length - 2;
        if (marker != 0xE1) {
            pos += bodyLength;
            continue;
        }
        // A payload cut short by the end of the file is malformed, not a smaller payload.
        if (!source.ReadAt(pos, bodyLength, payload)) return kNoOrientation;
        pos += bodyLength;
        TPayloadVerdict verdict = OrientationFromApp1(payload);
        if (verdict.kind == TPayloadVerdict::Found) return verdict.value;
        if (verdict.kind == TPayloadVerdict::Stop) return kNoOrientation;
    }
}

bool NeedsTurning(int orientation) {
    return orientation == 3 || orientation == 6 || orientation == 8;
}

// ---------------------------------------------------------------------------------------------
// libjpeg glue. libjpeg reports fatal errors through error_exit, which must not return; ours
// jumps back to the setjmp of the step that called into the library. The frames in between
// (libjpeg's C code and the step lambdas) hold no objects with destructors, so the jump skips
// nothing that needs cleaning up; the RAII owners live outside the guarded steps.

struct TJpegError {
    jpeg_error_mgr pub;  // must be first: libjpeg hands us a pointer to it
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

extern "C" void JpegErrorExit(j_common_ptr cinfo) {
    auto* err = reinterpret_cast<TJpegError*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, err->message);
    std::longjmp(err->jump, 1);
}

// Warnings (corrupt or truncated data that libjpeg can still decode) are not printed.
extern "C" void JpegOutputMessage(j_common_ptr) {}

void InitErrorManager(TJpegError& err) {
    jpeg_std_error(&err.pub);
    err.pub.error_exit = JpegErrorExit;
    err.pub.output_message = JpegOutputMessage;
    err.message[0] = '\0';
}

// Runs one step that calls into libjpeg; false when libjpeg raised an error.
template <typename Step>
bool Guarded(TJpegError& err, Step&& step) {
    if (setjmp(err.jump) != 0) return false;
    step();
    return true;
}

class TJpegDecompress {
  public:
    TJpegDecompress() {
        InitErrorManager(err);
        cinfo.err = &err.pub;
    }
    ~TJpegDecompress() {
        jpeg_destroy_decompress(&cinfo);  // safe on a half-created object (no memory manager yet)
        std::free(icc);
    }
    TJpegDecompress(const TJpegDecompress&) = delete;
    TJpegDecompress& operator=(const TJpegDecompress&) = delete;

    TJpegError err{};
    jpeg_decompress_struct cinfo{};
    JOCTET* icc = nullptr;  // malloc'ed by libjpeg
    unsigned int iccLength = 0;
};

// Collects the encoder's output in memory. Growing the buffer may fail; that is reported to
// libjpeg as its own out-of-memory error after the C++ exception has been caught.
struct TMemoryDestination {
    jpeg_destination_mgr pub;  // must be first
    std::string* out;
    JOCTET chunk[65536];
};

extern "C" void DestinationInit(j_compress_ptr cinfo) {
    auto* dest = reinterpret_cast<TMemoryDestination*>(cinfo->dest);
    dest->pub.next_output_byte = dest->chunk;
    dest->pub.free_in_buffer = sizeof dest->chunk;
}

bool AppendChunk(TMemoryDestination& dest, size_t count) {
    try {
        dest.out->append(reinterpret_cast<const char*>(dest.chunk), count);
        return true;
    } catch (...) {
        return false;
    }
}

extern "C" boolean DestinationEmpty(j_compress_ptr cinfo) {
    auto* dest = reinterpret_cast<TMemoryDestination*>(cinfo->dest);
    if (!AppendChunk(*dest, sizeof dest->chunk)) ERREXIT1(cinfo, JERR_OUT_OF_MEMORY, 0);
    dest->pub.next_output_byte = dest->chunk;
    dest->pub.free_in_buffer = sizeof dest->chunk;
    return TRUE;
}

extern "C" void DestinationTerm(j_compress_ptr cinfo) {
    auto* dest = reinterpret_cast<TMemoryDestination*>(cinfo->dest);
    if (!AppendChunk(*dest, sizeof dest->chunk - dest->pub.free_in_buffer))
        ERREXIT1(cinfo, JERR_OUT_OF_MEMORY, 0);
}

class TJpegCompress {
  public:
    explicit TJpegCompress(std::string& out) {
        InitErrorManager(err);
        cinfo.err = &err.pub;
        dest.pub.init_destination = DestinationInit;
        dest.pub.empty_output_buffer = DestinationEmpty;
        dest.pub.term_destination = DestinationTerm;
        dest.out = &out;
    }
    ~TJpegCompress() { jpeg_destroy_compress(&cinfo); }
    TJpegCompress(const TJpegCompress&) = delete;
    TJpegCompress& operator=(const TJpegCompress&) = delete;

    TJpegError err{};
    jpeg_compress_struct cinfo{};
    TMemoryDestination dest{};
};

// A decoded image: 24-bit RGB rows, top to bottom.
struct TRgbImage {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> pixels;
};

// Two images of this many pixels fit comfortably in memory; a header claiming more is refused
// before anything is allocated.
constexpr uint64_t kMaxPixels = uint64_t{1} << 28;

[[noreturn]] void RaiseJpegError(const char* what, const std::string& path, const char* detail) {
    throw TError(std::string(what) + " \"" + path + "\": " + detail);
}

void DecodeJpeg(const std::string& path, const std::string& bytes, TRgbImage& image,
                TJpegDecompress& dec) {
    jpeg_decompress_struct& cinfo = dec.cinfo;
    const bool headerRead = Guarded(dec.err, [&] {
        jpeg_create_decompress(&cinfo);
        jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(bytes.data()),
                     static_cast<unsigned long>(bytes.size()));
        jpeg_save_markers(&cinfo, JPEG_APP0 + 2, 0xFFFF);  // ICC profile chunks
        jpeg_read_header(&cinfo, TRUE);
        jpeg_read_icc_profile(&cinfo, &dec.icc, &dec.iccLength);
        // libjpeg cannot turn CMYK into RGB itself; it hands us CMYK and we convert.
        const bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
        cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_RGB;
        jpeg_calc_output_dimensions(&cinfo);
    });
    if (!headerRead) RaiseJpegError("Cannot decode JPEG image", path, dec.err.message);

    const uint64_t pixels = uint64_t{cinfo.output_width} * cinfo.output_height;
    if (pixels == 0 || pixels > kMaxPixels)
        RaiseJpegError("Cannot decode JPEG image", path, "the image is too large");
    image.width = cinfo.output_width;
    image.height = cinfo.output_height;
    const size_t rowBytes = size_t{image.width} * 3;
    image.pixels.assign(rowBytes * image.height, 0);
    std::vector<uint8_t> cmykRow(cinfo.out_color_space == JCS_CMYK ? size_t{image.width} * 4 : 0);

    const bool decoded = Guarded(dec.err, [&] {
        jpeg_start_decompress(&cinfo);
        while (cinfo.output_scanline < cinfo.output_height) {
            uint8_t* target = image.pixels.data() + rowBytes * cinfo.output_scanline;
            JSAMPROW row = cmykRow.empty() ? target : cmykRow.data();
            if (jpeg_read_scanlines(&cinfo, &row, 1) != 1) break;
            if (!cmykRow.empty()) {
                // Adobe writes CMYK inverted; without its marker the values are plain ink.
                const bool inverted = cinfo.saw_Adobe_marker;
                for (uint32_t x = 0; x < image.width; ++x) {
                    unsigned c = cmykRow[4 * x], m = cmykRow[4 * x + 1], y = cmykRow[4 * x + 2],
                             k = cmykRow[4 * x + 3];
                    if (!inverted) c = 255 - c, m = 255 - m, y = 255 - y, k = 255 - k;
                    target[3 * x] = static_cast<uint8_t>(c * k / 255);
                    target[3 * x + 1] = static_cast<uint8_t>(m * k / 255);
                    target[3 * x + 2] = static_cast<uint8_t>(y * k / 255);
                }
            }
        }
        jpeg_finish_decompress(&cinfo);
    });
    if (!decoded) RaiseJpegError("Cannot decode JPEG image", path, dec.err.message);
}

TRgbImage TurnUpright(const TRgbImage& in, int orientation) {
    const uint32_t w = in.width, h = in.height;
    TRgbImage out;
    const bool swap = orientation != 3;
    out.width = swap ? h : w;
    out.height = swap ? w : h;
    out.pixels.resize(in.pixels.size());
    for (uint32_t y = 0; y < h; ++y) {
        for (uint32_t x = 0; x < w; ++x) {
            uint32_t nx, ny;
            if (orientation == 3) {
                nx = w - 1 - x, ny = h - 1 - y;
            } else if (orientation == 6) {
                nx = h - 1 - y, ny = x;  // a quarter turn clockwise
            } else {
                nx = y, ny = w - 1 - x;  // a quarter turn counter-clockwise
            }
            const uint8_t* from = &in.pixels[(size_t{y} * w + x) * 3];
            std::copy(from, from + 3, &out.pixels[(size_t{ny} * out.width + nx) * 3]);
        }
    }
    return out;
}

std::string EncodeJpeg(const std::string& path, const TRgbImage& image,
                       const TJpegDecompress& source) {
    std::string out;
    TJpegCompress enc(out);
    jpeg_compress_struct& cinfo = enc.cinfo;
    const bool swapDensity = image.width != source.cinfo.image_width;
    const bool encoded = Guarded(enc.err, [&] {
        jpeg_create_compress(&cinfo);
        cinfo.dest = &enc.dest.pub;
        cinfo.image_width = image.width;
        cinfo.image_height = image.height;
        cinfo.input_components = 3;
        cinfo.in_color_space = JCS_RGB;
        jpeg_set_defaults(&cinfo);
        jpeg_set_quality(&cinfo, 92, TRUE);
        if (source.cinfo.saw_JFIF_marker) {
            cinfo.density_unit = source.cinfo.density_unit;
            cinfo.X_density = swapDensity ? source.cinfo.Y_density : source.cinfo.X_density;
            cinfo.Y_density = swapDensity ? source.cinfo.X_density : source.cinfo.Y_density;
        }
        jpeg_start_compress(&cinfo, TRUE);
        if (source.icc && source.iccLength > 0)
            jpeg_write_icc_profile(&cinfo, source.icc, source.iccLength);
        const size_t rowBytes = size_t{image.width} * 3;
        while (cinfo.next_scanline < cinfo.image_height) {
            // libjpeg does not write through the row pointer; its API is just not const.
            JSAMPROW row =
                const_cast<uint8_t*>(image.pixels.data() + rowBytes * cinfo.next_scanline);
            jpeg_write_scanlines(&cinfo, &row, 1);
        }
        jpeg_finish_compress(&cinfo);
    });
    if (!encoded) RaiseJpegError("Cannot encode JPEG image", path, enc.err.message);
    return out;
}

// "assets/..." relative to the output folder for a src value that names a JPEG file in the
// assets folder, or "" when the reference is not one to act on.
std::string JpegAssetReference(const std::string& src) {
    // The folder is always "assets"; the reference may spell it in any letter case.
    std::string ref;
    if (StartsWithText(src, "/assets/"))
        ref = "assets/" + src.substr(8);
    else if (StartsWithText(src, "assets/"))
        ref = "assets/" + src.substr(7);
    else
        return {};
    const std::string ext = LowerAscii(ExtractFileExt(ref));
    if (ext != ".jpg" && ext != ".jpeg") return {};
    std::replace(ref.begin(), ref.end(), '\\', '/');
    // A reference that climbs out of the assets folder could reach the project's own files.
    if (("/" + ref + "/").find("/../") != std::string::npos) return {};
    return ref;
}

}  // namespace

int ReadJpegOrientationFromBytes(std::string_view bytes) {
    TMemorySource source(bytes);
    return WalkSegments(source);
}

int ReadJpegOrientation(const std::string& path) {
    if (path.find('\0') != std::string::npos || !FileExists(path)) return kNoOrientation;
    TFileSource source(path);
    if (!source.IsOpen()) return kNoOrientation;
    return WalkSegments(source);
}

void RotateJpegUpright(const std::string& path) {
    const std::string ext = LowerAscii(ExtractFileExt(path));
    if (ext != ".jpg" && ext != ".jpeg") return;
    const int orientation = ReadJpegOrientation(path);
    if (!NeedsTurning(orientation)) return;

    const std::string bytes = ReadFileBytes(path);
    TJpegDecompress decoder;
    TRgbImage image;
    try {
        DecodeJpeg(path, bytes, image, decoder);
        image = TurnUpright(image, orientation);
        WriteFileAtomically(path, EncodeJpeg(path, image, decoder));
    } catch (const std::bad_alloc&) {
        RaiseJpegError("Cannot decode JPEG image", path, "not enough memory");
    }
}

void CollectJpegReferences(std::string_view html, std::vector<std::string>& refs) {
    static const TRegex kSrcAttribute(R"(src\s*=\s*["']([^"']+)["'])");
    for (const TRegexMatch& match : kSrcAttribute.FindAll(html)) {
        std::string src = Trim(match.Group(1));
        if (src.rfind("../", 0) == 0) src.erase(0, 3);  // a page in the topics folder
        std::string ref = JpegAssetReference(src);
        if (!ref.empty()) refs.push_back(std::move(ref));
    }
}

void NormalizeJpegCopies(std::vector<std::string> refs, const std::string& outputFolder) {
    std::sort(refs.begin(), refs.end());
    refs.erase(std::unique(refs.begin(), refs.end()), refs.end());
    std::set<std::string> handled;  // spellings that differ in case may name one file
    for (const std::string& ref : refs) {
        const std::string copy = JoinPath(outputFolder, ref);
        if (!FileExists(copy) || !handled.insert(ExpandFileName(copy)).second) continue;
        if (NeedsTurning(ReadJpegOrientation(copy))) RotateJpegUpright(copy);
    }
}

void NormalizeJpegOrientation(const TDocProject& project, const std::string& chmOutputFolder) {
    TReusableProjectContent content;
    content.LoadFromProject(&project);
    std::vector<std::string> refs;
    for (const auto& [id, topic] : project.Topics()) {
        if (topic->ExcludeChm()) continue;
        const std::string topicFile = project.TopicHtmlPath(id);
        if (!FileExists(topicFile)) continue;
        CollectJpegReferences(ExpandReusableContent(content, ReadTextFile(topicFile)), refs);
    }
    NormalizeJpegCopies(std::move(refs), chmOutputFolder);
}

}  // namespace tw
