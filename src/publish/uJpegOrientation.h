#pragma once
// Upright JPEG copies for the CHM output: photographs stored sideways with an EXIF orientation
// tag are turned and re-encoded without the tag, because the CHM viewer ignores it.
#include <string>
#include <string_view>
#include <vector>

#include "model/uDocModel.h"

namespace tw {

// Finds the JPEG files the topics (not excluded from CHM) refer to under "assets/", after their
// reusable content is expanded, and turns their copies in the CHM output folder upright. The
// project's own files are never touched.
void NormalizeJpegOrientation(const TDocProject& project, const std::string& chmOutputFolder);

// Adds the JPEG files under "assets/" that an HTML text refers to with src (as written in a topic,
// "assets/..." or "/assets/...", or as a page in the topics folder has it, "../assets/...") to
// `refs`, as paths relative to the output folder.
void CollectJpegReferences(std::string_view html, std::vector<std::string>& refs);
// Turns the listed copies below the output folder upright, each once, in sorted order (so a file
// that fails is always the same one). Missing files are skipped.
void NormalizeJpegCopies(std::vector<std::string> refs, const std::string& outputFolder);

// The EXIF orientation (1..8 when well formed) of a JPEG file; 1 when the file is missing, is no
// JPEG or carries no usable tag. Reads only the segment headers and the APP1 payloads and never
// raises on malformed data.
int ReadJpegOrientation(const std::string& path);
// The same over bytes held in memory (the whole file).
int ReadJpegOrientationFromBytes(std::string_view bytes);

// Rewrites a ".jpg"/".jpeg" file whose orientation is 3, 6 or 8 with upright pixels, encoded at
// quality 92 without EXIF data. Other files are left as they are. Raises TError when the file
// cannot be read, decoded or written.
void RotateJpegUpright(const std::string& path);

}  // namespace tw
