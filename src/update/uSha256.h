#pragma once
// SHA-256 of a downloaded package, checked against the value the update server publishes.
// Small and self-contained, so the core needs no crypto library for this one digest.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace tw {

class TSha256 {
  public:
    TSha256();
    void Update(std::string_view bytes);
    // The digest; the object must not be updated afterwards.
    std::array<uint8_t, 32> Final();

  private:
    void Block(const uint8_t* block);

    std::array<uint32_t, 8> state_;
    std::array<uint8_t, 64> buffer_{};
    size_t buffered_ = 0;
    uint64_t length_ = 0;  // bytes
};

// 64 lower-case hexadecimal digits.
std::string Sha256Hex(std::string_view bytes);
// Of a whole file, read in pieces; raises TError when it cannot be read.
std::string Sha256FileHex(const std::string& path);

// The digest named by a published checksum text: its first word of 64 hexadecimal digits
// (the form "sha256sum" prints: "<digest>  <file name>"), in lower case. Raises TError when
// the text holds none.
std::string ParsePublishedSha256(std::string_view text);

}  // namespace tw
