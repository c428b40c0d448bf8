#include "cli/PublishFormats.h"
#include "model/uFileUtils.h"
#include "publish/uExportWebHelp.h"
#include "settings/uProjectSettings.h"

namespace tw::cli {

std::string PublishWebHelpTo(const TDocProject& project, const std::string& folder, const TProgressFn& progress) {
    ExportWebHelp(project, folder, progress);
    TProjectSettings settings;
    settings.LoadFromFile(TProjectSettings::DefaultSettingsPathForProject(project.RootPath()));
    InstallWebHelpViewer(folder, project, &settings);
    return JoinPath(folder, "index.html");
}

}  // namespace tw::cli
