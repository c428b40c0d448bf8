#include "cli/PublishFormats.h"
#include "model/uErrors.h"

namespace tw::cli {

std::string PublishPdfTo(const TDocProject&, const std::string&, const TProgressFn&) {
    throw TError("PDF publishing is not available in this build yet.");
}

}  // namespace tw::cli
