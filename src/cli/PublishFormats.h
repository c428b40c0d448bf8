#pragma once
// One function per output format: publishes the project into a (staging) folder and returns
// the name of the main file it produced there (index.html, help.chm, manual.pdf).
#include <cstddef>
#include <functional>
#include <string>

#include "publish/uPublishSession.h"

namespace tw::cli {

using TProgressFn = std::function<void(size_t done, size_t total)>;

// timeoutMs: the outside program's time limit (0: from the size of its input).
std::string PublishWebHelpTo(TPublishSession& session, const std::string& folder,
                             const TProgressFn& progress);
std::string PublishChmTo(TPublishSession& session, const std::string& folder,
                         const TProgressFn& progress, int timeoutMs);
std::string PublishPdfTo(TPublishSession& session, const std::string& folder,
                         const TProgressFn& progress, int timeoutMs);

}  // namespace tw::cli
