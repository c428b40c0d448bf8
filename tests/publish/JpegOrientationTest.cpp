// Orientation tag parsing, upright turning and the selection of the CHM output's JPEG copies.
// Fixtures are made here: a small image encoded with libjpeg, with hand-built APP1 segments
// spliced in after the start-of-image marker.
#include <gtest/gtest.h>
#include <jpeglib.h>

#include <csetjmp>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "model/uDocModel.h"
#include "model/uErrors.h"
#include "publish/uExportChm.h"
#include "publish/uJpegOrientation.h"

namespace fs = std::filesystem;
using twtest::ReadBytes;
using twtest::TempDir;
using twtest::WriteBytes;

namespace {

// ---------------------------------------------------------------------------------------------
// Images

struct TRgb {
    int r, g, b;
};

// The channels sit far apart, so after lossy encoding a pixel still lands within Near's tolerance
// of 40 of only one of these colours. For example, red and grey differ by 102 in the red channel.
constexpr TRgb kRed{230, 20, 20};
constexpr TRgb kGreen{20, 200, 20};
constexpr TRgb kBlue{20, 20, 230};
constexpr TRgb kGrey{128, 128, 128};

// Pixels are packed row by row from the top, three bytes per pixel. At reads them without a range
// check, so callers must keep x below width and y below height.
struct TImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;
    TRgb At(int x, int y) const {
        // For example, At(56, 24) on a 64-wide image reads from byte (24 * 64 + 56) * 3 = 4776.
        const uint8_t* p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
        return {p[0], p[1], p[2]};
    }
};

// A grey image with a 16x16 red block in its top-left corner, green top-right and blue
// bottom-left, so every turn and every mirror image gives a different picture.
TImage CornerImage(int width, int height) {
    // Holds width * height * 3 zero bytes, and the loop below overwrites every one of them.
    TImage image{width, height, std::vector<uint8_t>(static_cast<size_t>(width) * height * 3)};
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            TRgb c = kGrey;
            // The three tests run in order, so a later block overwrites an earlier one where they
            // overlap. The bottom-right corner is left grey. At 64x32 the block centres are red
            // (8,8), green (56,8) and blue (8,24).
            if (y < 16 && x < 16) c = kRed;
            if (y < 16 && x >= width - 16) c = kGreen;
            if (y >= height - 16 && x < 16) c = kBlue;
            uint8_t* p = &image.rgb[(static_cast<size_t>(y) * width + x) * 3];
            p[0] = static_cast<uint8_t>(c.r), p[1] = static_cast<uint8_t>(c.g),
            p[2] = static_cast<uint8_t>(c.b);
        }
    }
    return image;
}

// pub must stay the first member. cinfo->err points at pub, and TestJpegErrorExit casts that
// pointer back to the whole struct to reach jump.
struct TTestJpegError {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
};

// Replaces libjpeg's default error_exit, which ends the process. Instead it jumps back to the
// setjmp in Encode or Decode, which then clean up and report.
extern "C" void TestJpegErrorExit(j_common_ptr cinfo) {
    std::longjmp(reinterpret_cast<TTestJpegError*>(cinfo->err)->jump, 1);
}

// Encodes pixels with `components` channels in the given colour space (RGB, grey or CMYK).
std::string Encode(const std::vector<uint8_t>& pixels, int width, int height, int components,
                   J_COLOR_SPACE space) {
    // libjpeg's structs are zero-initialised. jpeg_mem_dest allocates buffer and sets size, and
    // the function copies the bytes out and frees buffer with std::free.
    jpeg_compress_struct cinfo{};
    TTestJpegError err{};
    cinfo.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = TestJpegErrorExit;
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // The jump point is set before the first libjpeg call that can fail. A non-zero return means
    // TestJpegErrorExit fired: the test is marked failed and an empty string comes back.
    if (setjmp(err.jump) != 0) {
        jpeg_destroy_compress(&cinfo);
        ADD_FAILURE() << "the test image could not be encoded";
        return {};
    }
    jpeg_create_compress(&cinfo);
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = static_cast<JDIMENSION>(width);
    cinfo.image_height = static_cast<JDIMENSION>(height);
    cinfo.input_components = components;
    cinfo.in_color_space = space;
    // jpeg_set_defaults must come after in_color_space is set, because it picks the stored colour
    // space from it. Quality 95 keeps colour drift small, and TRUE forces baseline quantisation
    // tables.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 95, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    // Feeds one row per call. next_scanline advances after each call and gives the row's offset:
    // row r starts at r * width * components. The const_cast is needed only because JSAMPROW is a
    // non-const pointer.
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<uint8_t*>(
            &pixels[static_cast<size_t>(cinfo.next_scanline) * width * components]);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    std::string out(reinterpret_cast<const char*>(buffer), size);
    jpeg_destroy_compress(&cinfo);
    std::free(buffer);
    return out;
}

std::string EncodeRgb(const TImage& image) {
    return Encode(image.rgb, image.width, image.height, 3, JCS_RGB);
}

// Decodes to RGB; an image of width 0 when libjpeg refuses the data.
TImage Decode(const std::string& bytes) {
    // Mirrors Encode. Any libjpeg error jumps to the setjmp and gives an empty TImage whose width
    // is 0, which the callers' ASSERT_EQ on width then reports.
    jpeg_decompress_struct cinfo{};
    TTestJpegError err{};
    cinfo.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = TestJpegErrorExit;
    TImage image;
    if (setjmp(err.jump) != 0) {
        jpeg_destroy_decompress(&cinfo);
        return {};
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    jpeg_read_header(&cinfo, TRUE);
    // The output colour space must be chosen between jpeg_read_header and jpeg_start_decompress.
    // This one asks libjpeg for three-channel RGB rows whatever the file stores, so grey and CMYK
    // fixtures can be checked with At.
    cinfo.out_color_space = JCS_RGB;
    jpeg_start_decompress(&cinfo);
    image.width = static_cast<int>(cinfo.output_width);
    image.height = static_cast<int>(cinfo.output_height);
    image.rgb.resize(static_cast<size_t>(image.width) * image.height * 3);
    while (cinfo.output_scanline < cinfo.output_height) {
        // Each scanline is decoded straight into its row of rgb, at output_scanline * width * 3.
        JSAMPROW row = &image.rgb[static_cast<size_t>(cinfo.output_scanline) * image.width * 3];
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return image;
}

::testing::AssertionResult Near(TRgb actual, TRgb expected) {
    // 40 per channel absorbs JPEG loss and chroma smearing. The tests sample only block centres,
    // about 8 pixels from any edge, where the colours stay close.
    auto close = [](int a, int b) { return std::abs(a - b) <= 40; };
    if (close(actual.r, expected.r) && close(actual.g, expected.g) && close(actual.b, expected.b))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "colour (" << actual.r << "," << actual.g << "," << actual.b << ") expected near ("
           << expected.r << "," << expected.g << "," << expected.b << ")";
}

// ---------------------------------------------------------------------------------------------
// EXIF segments

// TIFF data in either byte order.
class TTiffBytes {
  public:
    // An appending builder. Every method returns *this so that a whole TIFF header can be written
    // as one chain, and le_ decides the byte order of every number.
    explicit TTiffBytes(bool littleEndian) : le_(littleEndian) {}
    TTiffBytes& U16(uint32_t v) {
        // Only the low 16 bits of v are written. For example, U16(42) appends 2A 00 in
        // little-endian order and 00 2A in big-endian order.
        if (le_)
            bytes_ += {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8 & 0xFF)};
        else
            bytes_ += {static_cast<char>(v >> 8 & 0xFF), static_cast<char>(v & 0xFF)};
        return *this;
    }
    TTiffBytes& U32(uint32_t v) {
        // Splits the value into two halves and writes the low half first only in little-endian
        // order. So U32(8) gives 08 00 00 00 or 00 00 00 08.
        return le_ ? U16(v & 0xFFFF).U16(v >> 16) : U16(v >> 16).U16(v & 0xFFFF);
    }
    TTiffBytes& Raw(const std::string& raw) {
        bytes_ += raw;
        return *this;
    }
    const std::string& Bytes() const { return bytes_; }

  private:
    bool le_;
    std::string bytes_;
};

// One 12-byte TIFF directory entry. type follows the TIFF numbering, where 2 is ASCII, 3 is SHORT
// and 4 is LONG.
struct TEntry {
    uint16_t tag, type;
    uint32_t count;
    uint32_t value;  // the 16-bit value for a SHORT with count 1, else a 32-bit value or offset
};

// "Exif\0\0" + TIFF header + first directory at offset 8 with the given entries + extra bytes.
std::string ExifPayload(bool littleEndian, const std::vector<TEntry>& entries,
                        const std::string& tail = "") {
    // Offsets inside TIFF data count from the byte-order mark, which is payload index 6. With n
    // entries the directory ends at 8 + 2 + 12n + 4, so a one-entry payload's tail starts at TIFF
    // offset 26.
    TTiffBytes tiff(littleEndian);
    tiff.Raw(littleEndian ? "II" : "MM").U16(42).U32(8).U16(static_cast<uint32_t>(entries.size()));
    for (const TEntry& e : entries) {
        tiff.U16(e.tag).U16(e.type).U32(e.count);
        // Writing U16(0) after the value keeps the SHORT in the first two bytes of the field in
        // both byte orders, instead of its low-order position within a 32-bit number.
        if (e.type == 3 && e.count == 1)
            tiff.U16(e.value).U16(0);  // a SHORT sits in the first half of the value field
        else
            tiff.U32(e.value);
    }
    tiff.U32(0).Raw(tail);  // no next directory
    return std::string("Exif\0\0", 6) + tiff.Bytes();
}

// Tag 274 is the orientation tag, stored as one SHORT. With its two entries the payload is 6 + 8 +
// 2 + 24 + 4 = 44 bytes.
std::string OrientationExif(bool littleEndian, uint16_t orientation) {
    // A camera maker entry first, as real files have, then the orientation.
    return ExifPayload(littleEndian, {{0x010F, 2, 4, 0x00414243}, {274, 3, 1, orientation}});
}

// The big-endian length counts its own two bytes and the payload, but not the marker. For example,
// a 44-byte payload gives length 46 (00 2E) and a 48-byte segment.
std::string Segment(uint8_t marker, const std::string& payload) {
    const size_t length = payload.size() + 2;
    return std::string{'\xFF', static_cast<char>(marker), static_cast<char>(length >> 8),
                       static_cast<char>(length & 0xFF)} +
           payload;
}

// The JPEG with segments inserted right after its start-of-image marker.
std::string Splice(const std::string& jpeg, const std::string& segments) {
    // Assumes the first two bytes are the start-of-image marker. The inserted segments therefore
    // come before libjpeg's own JFIF header.
    return jpeg.substr(0, 2) + segments + jpeg.substr(2);
}

// Whether any APP1 segment before the image data carries EXIF.
bool HasExifSegment(const std::string& jpeg) {
    // Walks the marker segments from just after the start-of-image marker, jumping by each length
    // field. It stops at start-of-scan (DA), end-of-image (D9), a byte other than FF, or fewer
    // than four bytes left.
    size_t pos = 2;
    while (pos + 4 <= jpeg.size() && static_cast<uint8_t>(jpeg[pos]) == 0xFF) {
        const uint8_t marker = static_cast<uint8_t>(jpeg[pos + 1]);
        if (marker == 0xDA || marker == 0xD9) break;
        const size_t length =
            static_cast<uint8_t>(jpeg[pos + 2]) << 8 | static_cast<uint8_t>(jpeg[pos + 3]);
        // The bounds check in the loop condition keeps pos + 4 within the string, so compare here
        // cannot start past its end.
        if (marker == 0xE1 && jpeg.compare(pos + 4, 4, "Exif") == 0) return true;
        pos += 2 + length;
    }
    return false;
}

// Encoded once on first use and shared by every test. It carries no EXIF segment, and the tests
// splice their tags into copies of it.
const std::string& PlainJpeg() {
    static const std::string jpeg = EncodeRgb(CornerImage(64, 32));
    return jpeg;
}

// A short non-JPEG input of exactly 33 bytes; the explicit length is needed because the literal
// contains zero bytes.
std::string PngBytes() {
    return std::string(
        "\x89PNG\r\n\x1A\n\0\0\0\x0DIHDR\0\0\0\x01\0\0\0\x01\x08\x02\0\0\0\x90\x77\x53\xDE", 33);
}

// ---------------------------------------------------------------------------------------------
// ReadJpegOrientation

struct TReadCase {
    const char* name;
    std::string bytes;
    int expected;
};

// Builds each malformed input by editing a payload at known offsets. Several cases put a valid
// segment with tag 6 after the broken one, so an expected 1 shows the reader stopped rather than
// skipping ahead.
std::vector<TReadCase> ReadCases() {
    const std::string& jpeg = PlainJpeg();
    const std::string soi = "\xFF\xD8";
    const std::string le6 = OrientationExif(true, 6);
    std::string truncated = Splice(jpeg, Segment(0xE1, le6));
    // The length is 2 (SOI) + 4 (APP1 header) + 6 (Exif) + 8 (TIFF header) + 2 (count) + 12 (maker
    // entry) + 6, which is 40 bytes. That leaves half of the orientation entry, with its value cut
    // off.
    truncated.resize(2 + 4 + 6 + 8 + 2 + 12 + 6);  // ends inside the orientation entry
    std::string xmp = std::string("http://ns.adobe.com/xap/1.0/\0", 29) + "<x:xmpmeta/>";
    std::string badOrder = ExifPayload(true, {{274, 3, 1, 6}});
    // Index 6 is the first byte of the byte-order mark, which becomes "XI".
    badOrder[6] = 'X';
    std::string badMagic = ExifPayload(false, {{274, 3, 1, 6}});
    // In big-endian order the magic 42 sits at indexes 8 and 9 as 00 2A. Setting index 9 makes it
    // 43.
    badMagic[9] = 43;
    // A directory offset far outside the payload.
    std::string farDirectory = ExifPayload(true, {{274, 3, 1, 6}});
    // The little-endian directory offset occupies indexes 10 to 13. It changes from 8 to
    // 0x7F0000F0, far past the payload's end.
    farDirectory[10] = '\xF0';
    farDirectory[13] = '\x7F';
    // Count 2: the value field is an offset from the TIFF header; 26 is just past the entries.
    const std::string counted =
        ExifPayload(true, {{274, 3, 2, 26}}, std::string("\x08\x00\x06\x00", 4));
    // Offset 4000 lies far outside the 26 bytes of TIFF data. The expected 1, despite the valid
    // segment after it, means this segment ends the search.
    const std::string countedOutside = ExifPayload(true, {{274, 3, 2, 4000}});
    const std::string zeroCountThenReal = ExifPayload(false, {{274, 3, 0, 3}, {274, 3, 1, 8}});
    // Type 4 is LONG. The tag is only honoured as a SHORT, so the value 6 is ignored.
    const std::string wrongType = ExifPayload(true, {{274, 4, 1, 6}});
    const std::string noOrientation = ExifPayload(true, {{0x010F, 2, 4, 0x00414243}});
    // A length field of 1 cannot even cover itself. The walk has to stop there instead of stepping
    // backwards or looping, so the good segment after it is never reached.
    std::string lengthOne = soi + std::string("\xFF\xE1\x00\x01", 4) + Segment(0xE1, le6);

    return {
        {"little-endian 6", Splice(jpeg, Segment(0xE1, le6)), 6},
        {"big-endian 8", Splice(jpeg, Segment(0xE1, OrientationExif(false, 8))), 8},
        {"little-endian 3", Splice(jpeg, Segment(0xE1, OrientationExif(true, 3))), 3},
        {"mirrored 5 is read as it is", Splice(jpeg, Segment(0xE1, OrientationExif(false, 5))), 5},
        {"after JFIF APP0 and fill bytes",
         soi + Segment(0xE0, "JFIF") + "\xFF\xFF" + Segment(0xE1, le6), 6},
        {"XMP APP1 before EXIF",
         Splice(jpeg, Segment(0xE1, xmp) + Segment(0xE1, OrientationExif(true, 3))), 3},
        {"EXIF without the tag, then EXIF with it",
         Splice(jpeg, Segment(0xE1, noOrientation) + Segment(0xE1, OrientationExif(false, 8))), 8},
        {"short payload skipped", Splice(jpeg, Segment(0xE1, "Exif") + Segment(0xE1, le6)), 6},
        {"count 0 entry passed over", Splice(jpeg, Segment(0xE1, zeroCountThenReal)), 8},
        {"count 2 reads through the offset", Splice(jpeg, Segment(0xE1, counted)), 8},
        {"count 2 with offset outside the payload decides 1",
         Splice(jpeg, Segment(0xE1, countedOutside) + Segment(0xE1, le6)), 1},
        {"wrong type", Splice(jpeg, Segment(0xE1, wrongType)), 1},
        {"no APP1", jpeg, 1},
        {"truncated inside the directory", truncated, 1},
        {"payload longer than the file", soi + Segment(0xE1, le6).substr(0, 20), 1},
        {"unknown byte order stops the walk",
         Splice(jpeg, Segment(0xE1, badOrder) + Segment(0xE1, le6)), 1},
        {"magic other than 42 stops the walk",
         Splice(jpeg, Segment(0xE1, badMagic) + Segment(0xE1, le6)), 1},
        {"directory outside the payload",
         Splice(jpeg, Segment(0xE1, farDirectory) + Segment(0xE1, le6)), 1},
        {"segment length below 2", lengthOne, 1},
        {"EXIF after the start of scan is not read", soi + "\xFF\xDA" + Segment(0xE1, le6), 1},
        {"EXIF after a bare end-of-image marker", soi + "\xFF\xD9" + Segment(0xE1, le6), 1},
        {"no marker after SOI", soi + "garbage" + Segment(0xE1, le6), 1},
        {"only fill bytes", soi + std::string(40, '\xFF'), 1},
        {"PNG", PngBytes(), 1},
        {"empty file", "", 1},
        {"three bytes", "\xFF\xD8\xFF", 1},
    };
}

// Checks the file reader and the in-memory reader against the same table, so the two must agree on
// every case. Each case overwrites the same path.
TEST(JpegOrientation, ReadsTheTagExactlyAsLaidOut) {
    TempDir dir;
    for (const TReadCase& c : ReadCases()) {
        SCOPED_TRACE(c.name);
        const std::string path = dir / "case.jpg";
        WriteBytes(path, c.bytes);
        EXPECT_EQ(tw::ReadJpegOrientation(path), c.expected);
        EXPECT_EQ(tw::ReadJpegOrientationFromBytes(c.bytes), c.expected);
    }
    // A missing path and a directory both give 1 rather than throwing.
    EXPECT_EQ(tw::ReadJpegOrientation(dir / "missing.jpg"), 1);
    EXPECT_EQ(tw::ReadJpegOrientation(dir.path()), 1);  // a folder
}

// The prefix is taken from a string_view, so no shorter copy of the file exists to hide a read
// past its end.
TEST(JpegOrientation, EveryPrefixOfATaggedFileIsSafe) {
    // Cutting the file anywhere never reads past the end and gives 1 until the tag is complete.
    const std::string jpeg =
        Splice(PlainJpeg(), Segment(0xE0, "JFIF") + Segment(0xE1, OrientationExif(false, 6)));
    for (size_t length = 0; length <= 200; ++length) {
        const int got = tw::ReadJpegOrientationFromBytes(std::string_view(jpeg).substr(0, length));
        // SOI, the JFIF segment, the APP1 header and its whole 44-byte payload.
        if (length < 2 + 8 + 4 + 44) {
            EXPECT_EQ(got, 1) << length;
        } else {
            EXPECT_EQ(got, 6) << length;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// RotateJpegUpright

struct TTurnCase {
    int orientation;
    bool littleEndian;
    int width, height;  // of the result
    // Where the stored image's red, green and blue corner blocks end up: block centres.
    int redX, redY, greenX, greenY, blueX, blueY;
};

TEST(JpegOrientation, TurnsPixelsUprightAndDropsTheTag) {
    // The stored image is 64x32 with red top-left, green top-right, blue bottom-left.
    const TTurnCase cases[] = {
        // 180 degrees: corners swap diagonally.
        {3, true, 64, 32, 56, 24, 8, 24, 56, 8},
        {3, false, 64, 32, 56, 24, 8, 24, 56, 8},
        // A quarter turn clockwise: top-left goes to top-right, top-right to bottom-right.
        {6, true, 32, 64, 24, 8, 24, 56, 8, 8},
        {6, false, 32, 64, 24, 8, 24, 56, 8, 8},
        // A quarter turn counter-clockwise: top-left goes to bottom-left, top-right to top-left.
        {8, true, 32, 64, 8, 56, 8, 8, 24, 56},
        {8, false, 32, 64, 8, 56, 8, 8, 24, 56},
    };
    // Orientation 8 maps (x, y) to (y, 63 - x): green (56,8) goes to (8,7) and blue (8,24) to
    // (24,55). Orientation 3 maps them to (63 - x, 31 - y).
    TempDir dir;
    for (const TTurnCase& c : cases) {
        SCOPED_TRACE("orientation " + std::to_string(c.orientation) +
                     (c.littleEndian ? " II" : " MM"));
        // The extension is upper case, so the JPEG name check must not depend on case.
        const std::string path = dir / "photo.JPG";
        WriteBytes(path,
                   Splice(PlainJpeg(),
                          Segment(0xE1, OrientationExif(c.littleEndian,
                                                        static_cast<uint16_t>(c.orientation)))));
        tw::RotateJpegUpright(path);

        const std::string turned = ReadBytes(path);
        // The whole EXIF segment is gone, not just its orientation value rewritten.
        EXPECT_FALSE(HasExifSegment(turned));
        EXPECT_EQ(tw::ReadJpegOrientation(path), 1);
        const TImage image = Decode(turned);
        ASSERT_EQ(image.width, c.width);
        ASSERT_EQ(image.height, c.height);
        EXPECT_TRUE(Near(image.At(c.redX, c.redY), kRed));
        EXPECT_TRUE(Near(image.At(c.greenX, c.greenY), kGreen));
        EXPECT_TRUE(Near(image.At(c.blueX, c.blueY), kBlue));
        // The centre must stay grey, so no corner block has spread into the middle of the turned
        // image.
        EXPECT_TRUE(Near(image.At(c.width / 2, c.height / 2), kGrey));

        // Upright now: a second call leaves the file alone.
        tw::RotateJpegUpright(path);
        // With no tag left, the second call must not re-encode the file; re-encoding would change
        // its bytes.
        EXPECT_EQ(ReadBytes(path), turned);
    }
}

TEST(JpegOrientation, LeavesFilesThatNeedNoTurnByteForByte) {
    struct TCase {
        const char* name;
        const char* fileName;
        std::string bytes;
    };
    std::vector<TCase> cases = {
        {"no EXIF", "a.jpg", PlainJpeg()},
        {"PNG", "b.png", PngBytes()},
        {"PNG named .jpg", "c.jpg", PngBytes()},
        {"tag 6 but not a JPEG name", "d.png",
         Splice(PlainJpeg(), Segment(0xE1, OrientationExif(true, 6)))},
        {"tag 6 without extension", "photo",
         Splice(PlainJpeg(), Segment(0xE1, OrientationExif(true, 6)))},
    };
    // Only 3, 6 and 8 lead to a turn. The mirrored values 2, 4, 5 and 7 and the out-of-range 0 and
    // 9 leave the file alone. The even values are written little-endian and the odd ones
    // big-endian.
    for (int orientation : {0, 1, 2, 4, 5, 7, 9}) {
        cases.push_back(
            {"orientation", "e.jpeg",
             Splice(PlainJpeg(),
                    Segment(0xE1, OrientationExif(orientation % 2 == 0,
                                                  static_cast<uint16_t>(orientation))))});
    }
    TempDir dir;
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + c.fileName);
        const std::string path = dir / c.fileName;
        WriteBytes(path, c.bytes);
        tw::RotateJpegUpright(path);
        EXPECT_EQ(ReadBytes(path), c.bytes);
    }
    // A missing file is quietly passed over.
    EXPECT_NO_THROW(tw::RotateJpegUpright(dir / "missing.jpg"));
}

TEST(JpegOrientation, TurnsGreyAndCmykImages) {
    TempDir dir;
    // Grey: a white top-left block on black, orientation 8 sends it to the bottom-left.
    std::vector<uint8_t> grey(64 * 32, 0);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) grey[static_cast<size_t>(y) * 64 + x] = 255;
    const std::string greyPath = dir / "grey.jpg";
    WriteBytes(greyPath, Splice(Encode(grey, 64, 32, 1, JCS_GRAYSCALE),
                                Segment(0xE1, OrientationExif(true, 8))));
    tw::RotateJpegUpright(greyPath);
    TImage image = Decode(ReadBytes(greyPath));
    ASSERT_EQ(image.width, 32);
    ASSERT_EQ(image.height, 64);
    EXPECT_TRUE(Near(image.At(8, 56), {255, 255, 255}));
    EXPECT_TRUE(Near(image.At(8, 8), {0, 0, 0}));

    // CMYK as Adobe programs write it (inverted, with libjpeg's Adobe marker): a cyan top-left
    // block on white, orientation 3 sends it to the bottom-right.
    std::vector<uint8_t> cmyk(64 * 32 * 4, 255);  // inverted: 255 means no ink
    // Channel 0 of each four-byte pixel is cyan. Orientation 3 moves the block's centre from (8,8)
    // to (55,23), which is checked as (56,24); after decoding to RGB, full cyan reads as about
    // (0,255,255).
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) cmyk[(static_cast<size_t>(y) * 64 + x) * 4] = 0;  // full cyan
    const std::string cmykPath = dir / "cmyk.jpg";
    WriteBytes(cmykPath,
               Splice(Encode(cmyk, 64, 32, 4, JCS_CMYK), Segment(0xE1, OrientationExif(false, 3))));
    tw::RotateJpegUpright(cmykPath);
    image = Decode(ReadBytes(cmykPath));
    ASSERT_EQ(image.width, 64);
    ASSERT_EQ(image.height, 32);
    EXPECT_TRUE(Near(image.At(56, 24), {0, 255, 255}));
    EXPECT_TRUE(Near(image.At(8, 8), {255, 255, 255}));
}

TEST(JpegOrientation, UndecodableFileRaisesAndStaysAsItWas) {
    TempDir dir;
    const std::string tag = Segment(0xE1, OrientationExif(true, 6));
    // Has a tag worth acting on but no frame header or scan data, so decoding must fail.
    std::string noFrame = "\xFF\xD8" + tag + Segment(0xFE, "comment") + "\xFF\xD9";
    std::string cutShort = Splice(PlainJpeg(), tag);
    // Cuts the file six bytes into the first baseline frame header, so decoding fails there as
    // well.
    cutShort.resize(cutShort.find("\xFF\xC0") + 6);  // inside the frame header
    for (const std::string& bytes : {noFrame, cutShort}) {
        const std::string path = dir / "broken.jpg";
        WriteBytes(path, bytes);
        try {
            tw::RotateJpegUpright(path);
            ADD_FAILURE() << "no error raised";
        } catch (const tw::TError& e) {
            // The error message must name the file's path, and the file must keep its bytes, so a
            // failed turn writes nothing.
            EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
        }
        EXPECT_EQ(ReadBytes(path), bytes);
    }
}

// ---------------------------------------------------------------------------------------------
// NormalizeJpegOrientation

class NormalizeJpegOrientationTest : public ::testing::Test {
  protected:
    // The output folder lies beside the project, not inside it. Each image tests one rule: photo
    // and other are turned, while excluded, upright, mirrored, picture, outside and trap must stay
    // as copied.
    void SetUp() override {
        root = dir / "project";
        out = dir / "build/chm";
        project.SetRootPath(root + "/");
        const std::string tagged = Splice(PlainJpeg(), Segment(0xE1, OrientationExif(true, 6)));
        WriteBytes(root + "/assets/images/photo.JPG", tagged);
        WriteBytes(root + "/assets/images/other.jpeg",
                   Splice(PlainJpeg(), Segment(0xE1, OrientationExif(false, 8))));
        WriteBytes(root + "/assets/images/excluded.jpg", tagged);
        WriteBytes(root + "/assets/images/upright.jpg",
                   Splice(PlainJpeg(), Segment(0xE1, OrientationExif(true, 1))));
        WriteBytes(root + "/assets/images/mirrored.jpg",
                   Splice(PlainJpeg(), Segment(0xE1, OrientationExif(true, 5))));
        WriteBytes(root + "/assets/images/picture.png", PngBytes());
        WriteBytes(root + "/images/outside.jpg", tagged);
        WriteBytes(root + "/assets/images/trap.jpg", tagged);

        // Topic A mixes an absolute path, single quotes, an extra attribute, a non-JPEG and a
        // missing file. The missing file must not stop the run.
        AddTopic(
            "A",
            R"(<p><img src="/assets/images/photo.JPG"> <img src='assets/images/other.jpeg' alt="x"></p>)"
            R"(<img src="assets/images/upright.jpg"><img src="assets/images/mirrored.jpg">)"
            R"(<img src="assets/images/picture.png"><img src="assets/images/missing.jpg">)");
        // Topic B has an upper-case tag and attribute, spaces around the "=" and inside the
        // quotes, an upper-case folder, a path outside assets and an external URL.
        AddTopic("B", R"(<IMG SRC = " /ASSETS/images/photo.JPG " ><img src="images/outside.jpg">)"
                      R"(<img src="http://example.com/assets/x.jpg">)");
        // Climbs from the output's assets folder back into the project.
        AddTopic("C", R"(<img src="assets/../../../project/assets/images/trap.jpg">)");
        AddTopic("Excluded", R"(<img src="assets/images/excluded.jpg">)").SetExcludeChm(true);
        // This topic has no HTML file written, so normalising must cope with a topic without text.
        project.AddTopic("No file", "");
    }

    // Writes the HTML where the project expects the topic's text, and returns the topic so that
    // callers can change it, as the excluded topic does.
    tw::TTopic& AddTopic(const std::string& title, const std::string& html) {
        tw::TTopic& topic = project.AddTopic(title, "");
        WriteBytes(project.TopicHtmlPath(topic.ID()), html);
        return topic;
    }

    // What the CHM export does before normalising: a fresh copy of the assets folder.
    void CopyAssets() {
        // overwrite_existing lets a second call put the originals back over copies that were
        // already turned.
        fs::create_directories(out);
        fs::copy(root + "/assets", out + "/assets",
                 fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    }

    // Maps each full path to its bytes, so comparing two snapshots checks a whole tree byte for
    // byte.
    std::map<std::string, std::string> Snapshot(const std::string& folder) {
        std::map<std::string, std::string> files;
        for (const auto& entry : fs::recursive_directory_iterator(folder))
            if (entry.is_regular_file())
                files[entry.path().string()] = ReadBytes(entry.path().string());
        return files;
    }

    // dir is declared first, so it exists before SetUp uses it and is destroyed after project.
    TempDir dir;
    std::string root, out;
    tw::TDocProject project;
};

TEST_F(NormalizeJpegOrientationTest, TurnsReferencedCopiesOnlyAndLeavesTheProjectAlone) {
    const auto projectBefore = Snapshot(root);
    CopyAssets();
    const auto copied = Snapshot(out);
    tw::NormalizeJpegOrientation(project, out);

    const std::string images = out + "/assets/images/";
    // Both copies come out as 32x64 from a stored 64x32, with no EXIF left.
    for (const char* turned : {"photo.JPG", "other.jpeg"}) {
        SCOPED_TRACE(turned);
        const std::string bytes = ReadBytes(images + turned);
        EXPECT_FALSE(HasExifSegment(bytes));
        const TImage image = Decode(bytes);
        EXPECT_EQ(image.width, 32);
        EXPECT_EQ(image.height, 64);
    }
    // Photo (6) has its red block top-right now, other (8) bottom-left.
    EXPECT_TRUE(Near(Decode(ReadBytes(images + "photo.JPG")).At(24, 8), kRed));
    EXPECT_TRUE(Near(Decode(ReadBytes(images + "other.jpeg")).At(8, 56), kRed));

    // Not referenced as an asset by an included topic, not tagged for turning, or not a JPEG.
    for (const char* kept :
         {"excluded.jpg", "upright.jpg", "mirrored.jpg", "picture.png", "trap.jpg"}) {
        // copied.at also fails the test if the file was never copied.
        EXPECT_EQ(ReadBytes(images + kept), copied.at(images + kept)) << kept;
    }
    EXPECT_EQ(Snapshot(root), projectBefore);

    // A second export copies the originals again and gets the same result.
    const auto firstRun = Snapshot(out);
    CopyAssets();
    tw::NormalizeJpegOrientation(project, out);
    EXPECT_EQ(Snapshot(out), firstRun);
    EXPECT_EQ(Snapshot(root), projectBefore);
}

TEST_F(NormalizeJpegOrientationTest, UndecodableCopyEndsTheRunWithItsName) {
    CopyAssets();
    const std::string broken = out + "/assets/images/photo.JPG";
    // Only the copy is broken; the project's photo.JPG stays valid.
    WriteBytes(broken, "\xFF\xD8" + Segment(0xE1, OrientationExif(true, 6)) + "\xFF\xD9");
    try {
        tw::NormalizeJpegOrientation(project, out);
        ADD_FAILURE() << "no error raised";
    } catch (const tw::TError& e) {
        // The run stops with an error that names the file that failed.
        EXPECT_NE(std::string(e.what()).find("photo.JPG"), std::string::npos) << e.what();
    }
}

// The CHM export turns the photos its pages show, also those a snippet or a header brings in
// (the stored topic text names neither).
TEST_F(NormalizeJpegOrientationTest, PhotosFromSnippetsAndHeadersOfWrittenPagesAreTurned) {
    // Both images carry tag 6. Neither is named in any topic's stored text: one is reached through
    // the snippet, the other through the header file.
    const std::string tagged = Splice(PlainJpeg(), Segment(0xE1, OrientationExif(true, 6)));
    WriteBytes(root + "/assets/images/snippet.jpg", tagged);
    WriteBytes(root + "/assets/images/header.jpg", tagged);
    WriteBytes(
        root + "/meta/reusable_content.json",
        R"({"variables":[],"snippets":[{"name":"Pic","html":"<img src=\"assets/images/snippet.jpg\">"}],)"
        R"("conditions":[]})");
    tw::TTopic& topic = AddTopic("Snippet user", "<p>{snip:Pic}</p>");
    // The header path climbs one level from meta to reach the project's assets folder.
    WriteBytes(root + "/meta/header_" + topic.ID() + ".html",
               R"(<img src="../assets/images/header.jpg">)");
    // CopyAssets is not called here, so WriteChmSources must make the assets copy itself before
    // turning.
    tw::WriteChmSources(project, out);
    for (const char* turned : {"snippet.jpg", "header.jpg", "photo.JPG"}) {
        SCOPED_TRACE(turned);
        const std::string bytes = ReadBytes(out + "/assets/images/" + turned);
        EXPECT_FALSE(HasExifSegment(bytes));
        EXPECT_EQ(Decode(bytes).width, 32);
    }
    // excluded.jpg is copied but keeps its EXIF, since only the excluded topic shows it.
    EXPECT_TRUE(HasExifSegment(ReadBytes(out + "/assets/images/excluded.jpg")));
}

}  // namespace
