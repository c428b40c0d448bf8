// Times the core's project handling on a generated project: loading the tree, saving it, and
// expanding reusable content over every topic body.
//
//   tw_bench_core PROJECT.twp [RUNS]
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "model/uDocModel.h"
#include "model/uFileUtils.h"
#include "model/uStorage.h"
#include "reuse/uReusableContent.h"

using namespace tw;
using Clock = std::chrono::steady_clock;

namespace {

// Milliseconds elapsed since start, as a fraction, measured on the monotonic steady clock so
// wall-clock adjustments cannot skew a timing.
double MillisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

template <typename Work>
double BestOf(int runs, Work work) {
    // Starts huge so the first run always becomes the best; keeping the fastest of several runs
    // filters out delays caused by other processes.
    double best = 1e300;
    for (int i = 0; i < runs; ++i) {
        auto start = Clock::now();
        work();
        best = std::min(best, MillisecondsSince(start));
    }
    return best;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: tw_bench_core PROJECT.twp [RUNS]\n");
        return 2;
    }
    // A non-numeric RUNS gives atoi 0, which is raised to 1, so BestOf always runs at least once;
    // the default is 5.
    int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    try {
        TProjectFileInfo info = ReadProjectFile(argv[1]);
        std::string root = IncludeTrailingDelimiter(info.root);
        TDocProject project;
        double load = BestOf(runs, [&] { LoadProjectFromFolder(root, project); });

        // Save into a scratch copy of the project folder so the input stays as generated.
        std::string scratch = (std::filesystem::temp_directory_path() / "tw-bench-save").string();
        // Clears anything left by an earlier run before the copy is saved there, and again once
        // timing ends.
        DeleteTree(scratch);
        TDocProject copy;
        LoadProjectFromFolder(root, copy);
        // The copy is loaded once, outside the timing; only its root moves, so each save writes
        // the same tree into the scratch folder.
        copy.SetRootPath(IncludeTrailingDelimiter(scratch));
        double save = BestOf(runs, [&] { SaveProjectToFolder(copy); });
        DeleteTree(scratch);

        std::vector<std::string> bodies;
        size_t bytes = 0;
        for (const auto& [id, topic] : project.Topics()) {
            // Topics without an HTML file are skipped, so bytes counts only bodies that were
            // actually read.
            if (!FileExists(topic->HtmlPath())) continue;
            bodies.push_back(ReadTextFile(topic->HtmlPath()));
            bytes += bodies.back().size();
        }
        TReusableProjectContent content;
        content.LoadFromProject(&project);
        size_t produced = 0;
        double expand = BestOf(runs, [&] {
            // Reset on every run so that afterwards produced holds the output size of a single
            // pass.
            produced = 0;
            for (const std::string& body : bodies) produced += ExpandReusableContent(content, body).size();
        });

        std::printf("topics              %zu\n", project.Topics().size());
        std::printf("load                %8.1f ms   (target <= 100 ms)\n", load);
        std::printf("save                %8.1f ms   (target <= 200 ms)\n", save);
        std::printf("expand, one core    %8.1f ms   %.1f MB in, %.1f MB out, %.0f MB/s (target >= 50 MB/s)\n", expand,
                    bytes / 1e6, produced / 1e6, bytes / 1e6 / (expand / 1000));
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "tw_bench_core: %s\n", e.what());
        return 1;
    }
}
