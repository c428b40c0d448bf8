// libFuzzer target for project.json: any bytes either load or raise TError, and what loads is
// written back and read again to the same title and style profile.
#include <cstdint>
#include <string_view>

#include "ScratchProject.h"
#include "model/uDocModel.h"
#include "model/uErrors.h"
#include "model/uStorage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& root = twfuzz::ScratchProject();
    twfuzz::WriteScratchFile(tw::ProjectJsonPath(root),
                             std::string_view(reinterpret_cast<const char*>(data), size));
    tw::TDocProject project;
    try {
        tw::LoadProjectFromFolder(root, project);
    } catch (const tw::TError&) {
        return 0;
    }
    if (project.StyleProfile().empty()) __builtin_trap();
    tw::SaveProjectToFolder(project);
    tw::TDocProject again;
    tw::LoadProjectFromFolder(root, again);
    if (again.Title() != project.Title() || again.StyleProfile() != project.StyleProfile())
        __builtin_trap();
    return 0;
}
