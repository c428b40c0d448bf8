#pragma once
// Pieces every exporter shares: fast output writing and running per-topic work on all cores.
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tw {

// Writes published output (not the author's work): plain create-or-truncate, no flush to disk,
// so thousands of pages are written quickly. Creates nothing; raises TError on failure.
void WriteOutputFile(const std::string& path, std::string_view bytes);
// The same with several pieces written one after the other.
void WriteOutputFile(const std::string& path, std::initializer_list<std::string_view> pieces);

// Runs work(i) for i in [0, count) on up to `threads` threads (0: one per core). Every index runs
// at most once; no new index starts once a failure was seen, and the failure of the lowest index
// is raised after all workers stopped. A thread that cannot be started leaves the work to those
// that did (at least the calling thread). `progress`, if set, is called one call at a time from
// whichever thread finished an item.
void ParallelFor(size_t count, const std::function<void(size_t)>& work,
                 const std::function<void(size_t done, size_t total)>& progress = {}, unsigned threads = 0);

}  // namespace tw
