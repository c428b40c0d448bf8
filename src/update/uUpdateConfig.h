#pragma once
// Where the update check asks and whether it asks at all. Every address must be HTTPS.
//
// settings.ini (the user's configuration folder), section [Update]:
//   Check=0            turns the check off for this user
//   BaseUrl=https://…  the folder holding version.txt, changelog.txt and the package files
//   VersionUrl=, ChangeLogUrl=, PackageUrl=, ChecksumUrl=, ReleasePage=   one address each
// Environment (tests and packagers; wins over settings.ini):
//   TOMEWISE_NO_UPDATE_CHECK=1   no check at all
//   TOMEWISE_UPDATE_URL=https://…   the base folder, as BaseUrl
#include <string>
#include <string_view>

namespace tw {

struct TUpdateEndpoints {
    std::string versionUrl;    // first line: "newest/oldest"
    std::string changeLogUrl;  // text shown under "What's new:"
    std::string packageUrl;    // "" when no package is offered: Update Now opens the release page
    std::string checksumUrl;   // SHA-256 of the package ("sha256sum" form)
    std::string releasePage;   // opened in the browser
};

struct TUpdateConfig {
    bool enabled = true;
    TUpdateEndpoints endpoints;
};

// Whether an address may be asked: https with a host, nothing else.
bool IsSecureUpdateUrl(std::string_view url);

// The endpoints under one base folder ("…/version.txt", "…/changelog.txt",
// "…/tomewise-amd64.deb", "…/tomewise-amd64.deb.sha256"; the base itself is the release page).
TUpdateEndpoints EndpointsUnder(std::string_view baseUrl);

// The configuration from the INI text and the environment values ("" when unset). Addresses
// that are not HTTPS are dropped; without a usable version address the check is off.
TUpdateConfig ResolveUpdateConfig(std::string_view settingsIniText, std::string_view noCheckEnv,
                                  std::string_view baseUrlEnv);
// The same from the user's settings.ini and the process environment.
TUpdateConfig LoadUpdateConfig();

// A value of an INI text ("" when missing): [section] key=value, names compared ignoring case.
std::string ReadIniValue(std::string_view text, std::string_view section, std::string_view key);

}  // namespace tw
