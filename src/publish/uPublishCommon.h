#pragma once
// Pieces every exporter shares: fast output writing and running per-topic work on all cores.
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tw {

// Writes published output (not the author's work): plain create-or-truncate, no flush to disk,
// so thousands of pages are written quickly. A link at the path is replaced by the file, never
// followed (a hostile project could point an output file at one of the user's own files).
// Creates no folders; raises TError naming the file and the system's reason on failure.
void WriteOutputFile(const std::string& path, std::string_view bytes);
// The same with several pieces written one after the other.
void WriteOutputFile(const std::string& path, std::initializer_list<std::string_view> pieces);
// Creates an output folder (with its parents). A link at its name is replaced by a folder, never
// followed. Returns the path.
std::string EnsureOutputFolder(const std::string& path);
// Copies a file's bytes to an output file the same way (a link at the target is replaced).
void CopyOutputFile(const std::string& from, const std::string& to);

// Runs work(i) for i in [0, count) on up to `threads` threads (0: one per core), the calling
// thread among them. Every index runs at most once; no new index starts once a failure was seen,
// and the failure of the lowest index is raised after all workers stopped. When fewer threads
// than asked for can be started, the work goes on with those that did.
// `progress`, if set, is called only on the calling thread and never while a lock is held: between
// its own items and, once it has none left, while it waits for the others. The last call reports
// done == total. A progress call that raises fails the whole run like a failing item.
void ParallelFor(size_t count, const std::function<void(size_t)>& work,
                 const std::function<void(size_t done, size_t total)>& progress = {},
                 unsigned threads = 0);

// A style profile name as the exporters use it (the window's rule): a plain file name (not empty,
// not "." or "..", no "/", "\\" or control characters), else "default". styles/<name>.css then
// always names a file in the project's styles folder.
std::string SafeStyleProfileName(std::string_view name);

// Receives a note for the user from a step that goes on (a file left out, a reference dropped).
using TPublishNoteSink = std::function<void(const std::string& note)>;

// The text cut to at most maxBytes without splitting a UTF-8 sequence.
std::string CutUtf8(std::string_view text, size_t maxBytes);

}  // namespace tw
