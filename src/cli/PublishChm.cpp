#include "cli/PublishFormats.h"
#include "model/uErrors.h"

namespace tw::cli {

std::string PublishChmTo(const TDocProject&, const std::string&, const TProgressFn&) {
    throw TError("CHM publishing is not available in this build yet.");
}

}  // namespace tw::cli
