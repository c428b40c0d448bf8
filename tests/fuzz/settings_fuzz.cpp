// libFuzzer target for the settings file: any bytes either load or raise TError, a failed load
// changes nothing, and loaded values are inside their ranges and survive saving and loading.
#include <cstdint>
#include <string_view>

#include "ScratchProject.h"
#include "model/uErrors.h"
#include "settings/uProjectSettings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path =
        tw::TProjectSettings::DefaultSettingsPathForProject(twfuzz::ScratchProject());
    twfuzz::WriteScratchFile(path, std::string_view(reinterpret_cast<const char*>(data), size));
    tw::TProjectSettings settings;
    const std::string defaults = settings.ToJson();
    try {
        if (!settings.LoadFromFile(path)) __builtin_trap();  // the file is there
    } catch (const tw::TError&) {
        if (settings.ToJson() != defaults) __builtin_trap();
        return 0;
    }
    if (settings.FontSizeBody < 8 || settings.TocTextSize < 6 || settings.TocTextSize > 36 ||
        !(settings.DefaultLineSpacing >= 1 && settings.DefaultLineSpacing <= 5) ||
        settings.TableBorderWidth < 1 || settings.TableBorderWidth > 12)
        __builtin_trap();
    const std::string loaded = settings.ToJson();
    settings.SaveToFile(path);
    tw::TProjectSettings again;
    again.LoadFromFile(path);
    if (again.ToJson() != loaded) __builtin_trap();
    return 0;
}
