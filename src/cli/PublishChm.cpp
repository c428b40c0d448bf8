#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>

#include "cli/PublishFormats.h"
#include "model/uFileUtils.h"
#include "publish/uChmCompiler.h"
#include "publish/uExportChm.h"

namespace tw::cli {

namespace {

// The command line asks nothing: messages go to stderr, no compiler file is chosen (so a
// missing compiler ends the export as a declined dialog would) and no question is answered
// with yes.
class TNoPrompts : public TChmUserPrompts {
  public:
    void Inform(const std::string& message) override { std::cerr << message << "\n"; }
    void Warn(const std::string& message) override { std::cerr << message << "\n"; }
    bool AskYesNo(const std::string&) override { return false; }
    std::string ChooseFile(const TCompilerFileRequest&) override { return ""; }
};

}  // namespace

std::string PublishChmTo(TPublishSession& session, const std::string& folder,
                         const TProgressFn& progress, int timeoutMs) {
    TNoPrompts prompts;
    TChmExportTimings timings;
    std::string chm = ExportChm(session, folder, prompts, progress, &timings, timeoutMs);
    // TOMEWISE_TIMINGS=1 shows where the time went (benchmarks read this line).
    if (const char* flag = std::getenv("TOMEWISE_TIMINGS"); flag && std::strcmp(flag, "1") == 0)
        std::fprintf(stderr, "chm timings: pages %.3f s, sources %.3f s, compiler %.3f s\n",
                     timings.pages, timings.sources, timings.compile);
    return ExtractFileName(chm);
}

}  // namespace tw::cli
