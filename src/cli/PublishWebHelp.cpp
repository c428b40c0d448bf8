#include "cli/PublishFormats.h"
#include "model/uFileUtils.h"
#include "publish/uExportWebHelp.h"
#include "settings/uProjectSettings.h"

namespace tw::cli {

std::string PublishWebHelpTo(TPublishSession& session, const std::string& folder,
                             const TProgressFn& progress) {
    const TDocProject& project = session.Project();
    ExportWebHelp(session, folder, progress);
    TProjectSettings settings = LoadPublishSettings(project);
    // A project that could not be prepared (a read-only folder) may lack the viewer template:
    // the one shipped with the program serves instead.
    std::string templateFolder;
    if (!FileExists(JoinPath(project.RootPath(), "internal/webhelp/app.html")))
        templateFolder = JoinPath(ShippedDataDir(), "AppFiles/webhelp");
    InstallWebHelpViewer(folder, project, &settings, templateFolder);
    return "index.html";
}

}  // namespace tw::cli
