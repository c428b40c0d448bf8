// libFuzzer target for the topic tree file: any bytes as meta/topics.json either load or raise
// TError (never another exception, a crash or a hang), and a tree that loads is written back
// and read again to the same file text.
#include <cstdint>
#include <string_view>

#include "ScratchProject.h"
#include "model/uDocModel.h"
#include "model/uErrors.h"
#include "model/uStorage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& root = twfuzz::ScratchProject();
    twfuzz::WriteScratchFile(tw::TopicsJsonPath(root),
                             std::string_view(reinterpret_cast<const char*>(data), size));
    tw::TDocProject project;
    try {
        tw::LoadProjectFromFolder(root, project);
    } catch (const tw::TError&) {
        return 0;
    }
    project.TopicsInDisplayOrder();  // walks whatever tree the file holds
    tw::SaveProjectToFolder(project);
    const std::string written = tw::ReadFileBytes(tw::TopicsJsonPath(root));
    tw::TDocProject again;
    tw::LoadProjectFromFolder(root, again);
    tw::SaveProjectToFolder(again);
    if (tw::ReadFileBytes(tw::TopicsJsonPath(root)) != written) __builtin_trap();
    return 0;
}
