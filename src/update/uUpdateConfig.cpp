/*
 * Turns the user's settings text and two environment values into the update check's addresses and
 * its on/off switch. ResolveUpdateConfig picks one base folder: the environment first, then the
 * [Update] BaseUrl, then the built-in default. It derives all five addresses from that base with
 * EndpointsUnder, lets single settings addresses replace them only when the environment named no
 * base, and then clears every address that IsSecureUpdateUrl rejects. LoadUpdateConfig only
 * gathers the inputs, so the rules can be tested on plain strings.
 */
#include "update/uUpdateConfig.h"

#include <cstdlib>

#include "model/uFileUtils.h"
#include "model/uTextUtils.h"
#include "publish/uChmCompiler.h"

namespace tw {

namespace {

// Used only when neither the environment nor settings.ini names a base folder.
constexpr std::string_view kDefaultBaseUrl = "https://updates.tomewise.org/linux/";

// An unset variable and an empty one both give "", which the callers treat as not given.
std::string Env(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// IsOn and IsOff are not opposites: a value such as "2" or "maybe" is neither, so it neither stops
// the check nor counts as turning it off.
bool IsOn(std::string_view value) {
    std::string v = LowerAscii(Trim(value));
    return v == "1" || v == "true" || v == "yes" || v == "on";
}

bool IsOff(std::string_view value) {
    std::string v = LowerAscii(Trim(value));
    return v == "0" || v == "false" || v == "no" || v == "off";
}

}  // namespace

bool IsSecureUpdateUrl(std::string_view url) {
    if (!StartsWithText(url, "https://")) return false;
    std::string_view rest = url.substr(8);
    size_t hostEnd = rest.find_first_of("/?#");
    std::string_view host = rest.substr(0, hostEnd);
    if (host.empty() || host.find('@') != std::string_view::npos) return false;  // no user info
    // The whole address, scheme and path included, may hold no space, control byte or backslash.
    // Bytes from 0x80 up pass because of the unsigned cast.
    for (char c : url) {
        if (static_cast<unsigned char>(c) <= 0x20 || c == '\\') return false;
    }
    return true;
}

TUpdateEndpoints EndpointsUnder(std::string_view baseUrl) {
    std::string base(baseUrl);
    if (!base.ends_with('/')) base += '/';
    return {base + "version.txt", base + "changelog.txt", base + "tomewise-amd64.deb",
            base + "tomewise-amd64.deb.sha256", base};
}

std::string ReadIniValue(std::string_view text, std::string_view section, std::string_view key) {
    // Keys before the first section header are never matched, since inSection starts false. A
    // later header with the same name turns the search on again.
    bool inSection = false;
    for (const std::string& raw : SplitLines(text)) {
        std::string line = Trim(raw);
        if (line.starts_with('[') && line.ends_with(']')) {
            inSection = SameText(Trim(std::string_view(line).substr(1, line.size() - 2)), section);
            continue;
        }
        // The value is everything after the first "=", so "a=b=c" under key a gives "b=c". The
        // first matching line wins.
        size_t eq = line.find('=');
        if (inSection && eq != std::string::npos && SameText(Trim(line.substr(0, eq)), key))
            return Trim(line.substr(eq + 1));
    }
    return "";
}

TUpdateConfig ResolveUpdateConfig(std::string_view settingsIniText, std::string_view noCheckEnv,
                                  std::string_view baseUrlEnv) {
    TUpdateConfig config;
    std::string base = Trim(baseUrlEnv);
    if (base.empty()) base = ReadIniValue(settingsIniText, "Update", "BaseUrl");
    if (base.empty()) base = std::string(kDefaultBaseUrl);
    config.endpoints = EndpointsUnder(base);
    // Single addresses from settings.ini; the environment's base wins over them too.
    if (Trim(baseUrlEnv).empty()) {
        // A settings key that is missing or empty leaves the derived address in place.
        auto take = [&](const char* key, std::string& field) {
            std::string value = ReadIniValue(settingsIniText, "Update", key);
            if (!value.empty()) field = value;
        };
        take("VersionUrl", config.endpoints.versionUrl);
        take("ChangeLogUrl", config.endpoints.changeLogUrl);
        take("PackageUrl", config.endpoints.packageUrl);
        take("ChecksumUrl", config.endpoints.checksumUrl);
        take("ReleasePage", config.endpoints.releasePage);
    }
    // Filtering comes after all overrides, so a non-HTTPS address from any source ends up empty
    // instead of being used.
    for (std::string* url : {&config.endpoints.versionUrl, &config.endpoints.changeLogUrl,
                             &config.endpoints.packageUrl, &config.endpoints.checksumUrl,
                             &config.endpoints.releasePage}) {
        if (!IsSecureUpdateUrl(*url)) url->clear();
    }
    // A package is only offered together with its published checksum.
    if (config.endpoints.checksumUrl.empty()) config.endpoints.packageUrl.clear();
    // The check is off when the environment switch is on, when settings turn Check off, or when
    // the version address was cleared above. An unrecognised Check value leaves it on.
    config.enabled = !IsOn(noCheckEnv) &&
                     !IsOff(ReadIniValue(settingsIniText, "Update", "Check")) &&
                     !config.endpoints.versionUrl.empty();
    return config;
}

TUpdateConfig LoadUpdateConfig() {
    std::string ini;
    // Any std::exception while finding or reading the file leaves ini empty, so the defaults and
    // the environment still apply.
    try {
        std::string path = SettingsIniPath();
        if (FileExists(path)) ini = ReadTextFile(path);
    } catch (const std::exception&) {
        // An unreadable settings file configures nothing.
    }
    return ResolveUpdateConfig(ini, Env("TOMEWISE_NO_UPDATE_CHECK"), Env("TOMEWISE_UPDATE_URL"));
}

}  // namespace tw
