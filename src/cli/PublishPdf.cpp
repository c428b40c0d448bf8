/*
 * Runs the PDF exporter into the given folder and returns only the file name of the PDF it
 * produced. When TOMEWISE_TIMINGS is exactly "1", it first writes the exporter's per-phase
 * timings, in seconds, to stderr as one line.
 */
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "cli/PublishFormats.h"
#include "model/uFileUtils.h"
#include "publish/uExportPdf.h"

namespace tw::cli {

std::string PublishPdfTo(TPublishSession& session, const std::string& folder,
                         const TProgressFn& progress, int timeoutMs) {
    TPdfExportTimings timings;
    std::string pdf = ExportPdf(session, folder, progress, &timings, timeoutMs);
    // TOMEWISE_TIMINGS=1 shows where the time went (benchmarks read this line).
    if (const char* flag = std::getenv("TOMEWISE_TIMINGS"); flag && std::strcmp(flag, "1") == 0)
        std::fprintf(
            stderr,
            "pdf timings: manual %.3f s, styles+assets %.3f s, printer %.3f s, wait %.3f s, "
            "join %.3f s, finish %.3f s\n",
            timings.manual, timings.styles, timings.print, timings.wait, timings.join,
            timings.finish);
    // The exporter's result is cut down to its file name, matching the other publish functions,
    // which return a name within the folder.
    return ExtractFileName(pdf);
}

}  // namespace tw::cli
