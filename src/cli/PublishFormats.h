#pragma once
// One function per output format: publishes the project into a folder and returns the path
// of the main file it produced (index.html, help.chm, manual.pdf).
#include <cstddef>
#include <functional>
#include <string>

#include "model/uDocModel.h"

namespace tw::cli {

using TProgressFn = std::function<void(size_t done, size_t total)>;

std::string PublishWebHelpTo(const TDocProject& project, const std::string& folder, const TProgressFn& progress);
std::string PublishChmTo(const TDocProject& project, const std::string& folder, const TProgressFn& progress);
std::string PublishPdfTo(const TDocProject& project, const std::string& folder, const TProgressFn& progress);

}  // namespace tw::cli
