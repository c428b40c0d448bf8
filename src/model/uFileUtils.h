#pragma once
// Path and text-file helpers used by every subsystem. Paths are native ('/'-separated);
// errors are TError with a message for the user.
#include <string>
#include <string_view>

namespace tw {

// Creates the folder with all missing parents when the path is not empty; returns it unchanged.
std::string EnsureDir(const std::string& path);

// Base with one trailing '/', followed by the relative part. An empty relative part gives the
// base with its delimiter; a rooted relative part ('/', '\' or a drive such as "C:") is returned
// as it is. A NUL character anywhere raises the invalid-path error.
std::string JoinPath(const std::string& base, const std::string& relative);

bool IsRootedPath(std::string_view path);
std::string IncludeTrailingDelimiter(const std::string& path);
std::string ExcludeTrailingDelimiter(const std::string& path);
std::string ExtractFileDir(const std::string& path);   // without trailing delimiter
std::string ExtractFileName(const std::string& path);  // last component
std::string ExtractFileExt(const std::string& path);   // ".ext" or ""
std::string ChangeFileExt(const std::string& path, const std::string& ext);
// Absolute and lexically normalised ("." and ".." resolved).
std::string ExpandFileName(const std::string& path);

bool FileExists(const std::string& path);       // a regular file (or a link to one)
bool DirectoryExists(const std::string& path);  // a folder (or a link to one)

// Whole file as bytes; raises when it cannot be read.
std::string ReadFileBytes(const std::string& path);
// Whole file as UTF-8 text; a leading byte-order mark is skipped. Bytes that are not UTF-8
// raise TInvalidUtf8Error.
std::string ReadTextFile(const std::string& path);

// ReadTextFile of a file that may be missing: "" when the path is empty or names no file.
std::string ReadTextFileIfExists(const std::string& path);

// Writes the bytes through a temporary file in the same folder that is flushed and then
// renamed over the target, so the target is either the old or the new content, never half.
// Creates the folder when missing.
void WriteFileAtomically(const std::string& path, std::string_view bytes);
// UTF-8 without byte-order mark (atomic).
void WriteTextFile(const std::string& path, std::string_view text);
// UTF-8 with byte-order mark (atomic): pointer, settings and preset files.
void WriteTextFileWithBom(const std::string& path, std::string_view text);

// Trimmed text with characters that are invalid in Windows file names replaced by '_';
// "topic" when the trimmed text is empty.
std::string SafeFileName(std::string_view text);

// Copies a file, overwriting or not; raises on failure.
void CopyFileTo(const std::string& from, const std::string& to, bool overwrite);
// Deletes a folder with everything in it; no error when it does not exist.
void DeleteTree(const std::string& path);

// A fresh identifier: 32 upper-case hexadecimal digits of a random version-4 UUID.
std::string NewGuidHex();

// Folder of the running executable (without trailing delimiter).
std::string ExecutableDir();
// The folder holding the shipped data (AppFiles, styles, transl.tw): the executable's folder
// in a build tree, <prefix>/share/tomewise when installed. TOMEWISE_DATA_DIR overrides both.
std::string ShippedDataDir();

}  // namespace tw
