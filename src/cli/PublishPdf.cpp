#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "cli/PublishFormats.h"
#include "publish/uExportPdf.h"

namespace tw::cli {

std::string PublishPdfTo(const TDocProject& project, const std::string& folder,
                         const TProgressFn& progress) {
    TPdfExportTimings timings;
    std::string pdf = ExportPdf(project, folder, progress, &timings);
    // TOMEWISE_TIMINGS=1 shows where the time went (benchmarks read this line).
    if (const char* flag = std::getenv("TOMEWISE_TIMINGS"); flag && std::strcmp(flag, "1") == 0)
        std::fprintf(
            stderr,
            "pdf timings: manual %.3f s, styles+assets %.3f s, printer %.3f s, wait %.3f s\n",
            timings.manual, timings.styles, timings.print, timings.wait);
    return pdf;
}

}  // namespace tw::cli
