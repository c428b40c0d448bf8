/*
 * Tests the update check: DecideUpdate turning a version page and change log into a verdict and
 * message, SHA-256 digests of strings and files, parsing of published checksum lines, and
 * resolving update addresses from settings text, a disable flag and a base address. The
 * configuration tests insist that any address kept starts with https and that the check can be
 * switched off from settings or the environment. The last test drives LoadUpdateConfig through
 * real environment variables and a settings file in a scratch config folder, restoring the
 * variables at the end.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "TestSupport.h"
#include "update/uNewVersionCheck.h"
#include "update/uSha256.h"
#include "update/uUpdateConfig.h"

using namespace tw;

// A page is "latest/minimum", and its last digit becomes the minor version: 25 gives "2.5", 103
// gives "10.3", 5 gives "0.5". With current 24, "24/20" is None since 24 is not newer, "25/20" is
// NewVersion, and "25/25" is Required because the minimum exceeds 24. Only the first line counts,
// and spaces and CR are trimmed.
TEST(UpdateCheck, DecisionForTheRunningVersion) {
    struct TCase {
        const char* page;
        long current;
        TUpdateKind kind;
        const char* version;
    } cases[] = {
        {"24/20", 24, TUpdateKind::None, "2.4"},
        {"25/20", 24, TUpdateKind::NewVersion, "2.5"},
        {"25/25", 24, TUpdateKind::Required, "2.5"},
        {"103/20\nignored line", 24, TUpdateKind::NewVersion, "10.3"},
        {" 30 / 0 \r\n", 24, TUpdateKind::NewVersion, "3.0"},
        {"\xEF\xBB\xBF"
         "5/0",
         1, TUpdateKind::NewVersion, "0.5"},
        // Malformed answers start the program silently.
        {"30", 24, TUpdateKind::None, ""},
        {"", 24, TUpdateKind::None, ""},
        {"/", 24, TUpdateKind::None, ""},
        {"2x/1", 24, TUpdateKind::None, ""},
        {"-25/1", 24, TUpdateKind::None, ""},
        {"99999999999999999999/1", 24, TUpdateKind::None, ""},
        {"<html>404 Not Found</html>", 24, TUpdateKind::None, ""},
        {"\xFF\xFE"
         "2\0"
         "5",
         24, TUpdateKind::None, ""},
    };
    for (const TCase& c : cases) {
        TUpdateDecision d = DecideUpdate(c.page, "", c.current);
        EXPECT_EQ(d.kind, c.kind) << c.page;
        // Malformed pages carry an empty version, so the version is compared only when an update
        // is reported.
        if (c.kind != TUpdateKind::None) {
            EXPECT_EQ(d.newVersion, c.version) << c.page;
        }
    }
}

TEST(UpdateCheck, MessagesCarryTheChangeLogWithoutEmptyLines) {
    // Change-log lines are rejoined with CRLF; fully empty lines are dropped, but the line of two
    // spaces is kept.
    TUpdateDecision d = DecideUpdate("25/20", "Faster export\r\n\r\n  \nNew dialog\n", 24);
    EXPECT_EQ(d.message,
              "The new version 2.5 is available\r\n\r\nWhat's new:\r\nFaster export\r\n  \r\nNew "
              "dialog\r\n");
    // The "What's new:" heading appears even when the change log is empty.
    d = DecideUpdate("25/25", "", 24);
    EXPECT_EQ(
        d.message,
        "This version of the software is out of date. You must download the current version 2.5 to "
        "continue using the software.\r\n\r\nWhat's new:\r\n");
    // A verdict that did not come over a verified connection never locks the user out.
    EXPECT_EQ(DecideUpdate("25/25", "", 24, /*secureAnswer=*/false).kind, TUpdateKind::NewVersion);
    // Without a verified answer, Required drops to NewVersion, while "24/25" stays None because 24
    // is not newer than the running 24.
    EXPECT_EQ(DecideUpdate("24/25", "", 24, /*secureAnswer=*/false).kind, TUpdateKind::None);
}

TEST(UpdateCheck, Sha256KnownAnswers) {
    EXPECT_EQ(Sha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(Sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(Sha256Hex("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
              "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
    // 55, 56 and 64 bytes sit on the padding's edges.
    EXPECT_EQ(Sha256Hex(std::string(55, 'a')),
              "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318");
    EXPECT_EQ(Sha256Hex(std::string(56, 'a')),
              "b35439a4ac6f0948b6d6f9e3c6af0f5f590ce20f1bde7090ef7970686ec6738a");
    EXPECT_EQ(Sha256Hex(std::string(64, 'a')),
              "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb");

    twtest::TempDir dir;
    twtest::WriteBytes(dir / "million", std::string(1000000, 'a'));
    EXPECT_EQ(Sha256FileHex(dir / "million"),
              "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
    // A missing file must throw rather than yield any digest.
    EXPECT_THROW(Sha256FileHex(dir / "missing"), std::exception);
}

TEST(UpdateCheck, PublishedChecksumForms) {
    const std::string digest = "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0";
    // The accepted forms are a bare digest, uppercase hex followed by a file name (returned in
    // lowercase), a comment line before the digest, and a "*name" marker. An empty text, 63
    // digits, or a digest wrapped in other text on its line all throw.
    EXPECT_EQ(ParsePublishedSha256(digest), digest);
    EXPECT_EQ(
        ParsePublishedSha256(
            "CDC76E5C9914FB9281A1C7E284D73E67F1809A48A497200E046D39CCC7112CD0  tomewise.deb\n"),
        digest);
    EXPECT_EQ(ParsePublishedSha256("# checksums\n" + digest + " *tomewise.deb"), digest);
    EXPECT_THROW(ParsePublishedSha256(""), std::exception);
    EXPECT_THROW(ParsePublishedSha256(digest.substr(1)), std::exception);
    EXPECT_THROW(ParsePublishedSha256("<html>" + digest + "</html>"), std::exception);
}

TEST(UpdateCheck, ConfigurationIsHttpsOnlyAndCanBeTurnedOff) {
    // The arguments are the settings text, a disable flag and a base address; with all of them
    // empty the check is on and uses a built-in https address.
    TUpdateConfig config = ResolveUpdateConfig("", "", "");
    EXPECT_TRUE(config.enabled);
    EXPECT_TRUE(config.endpoints.versionUrl.starts_with("https://"));

    // Fixed file names are appended to the base address after a slash.
    config = ResolveUpdateConfig("", "", "https://127.0.0.1:4443/up");
    EXPECT_EQ(config.endpoints.versionUrl, "https://127.0.0.1:4443/up/version.txt");
    EXPECT_EQ(config.endpoints.packageUrl, "https://127.0.0.1:4443/up/tomewise-amd64.deb");
    EXPECT_EQ(config.endpoints.checksumUrl, "https://127.0.0.1:4443/up/tomewise-amd64.deb.sha256");

    EXPECT_FALSE(ResolveUpdateConfig("", "1", "").enabled);
    // Check=0 disables only inside the Update section; the "[update]" below shows the section name
    // matches in any case.
    EXPECT_FALSE(ResolveUpdateConfig("[Update]\nCheck=0\n", "", "").enabled);
    EXPECT_TRUE(ResolveUpdateConfig("[Other]\nCheck=0\n", "", "").enabled);
    // Plain HTTP anywhere: that address is not used; without a version address there is no check.
    EXPECT_FALSE(ResolveUpdateConfig("", "", "http://example.com/up").enabled);
    config = ResolveUpdateConfig(
        "[update]\nVersionUrl=https://a.example/v.txt\nPackageUrl=https://a.example/p.deb\n"
        "ChecksumUrl=http://a.example/p.sha256\n",
        "", "");
    EXPECT_EQ(config.endpoints.versionUrl, "https://a.example/v.txt");
    // The package address is blanked because its checksum address is plain http.
    EXPECT_EQ(config.endpoints.packageUrl, "");  // never offered without a secure checksum

    // These are rejected for a missing host or "//", user info, a space, or another scheme; the
    // scheme matches in any case, and ports and queries are allowed.
    for (const char* bad : {"http://x/", "https://", "https:///x", "https://user@evil/x", "ftp://x",
                            "https://a b/", "file:///etc/passwd", "HTTPS:x"})
        EXPECT_FALSE(IsSecureUpdateUrl(bad)) << bad;
    EXPECT_TRUE(IsSecureUpdateUrl("HTTPS://Example.org:8443/a?b"));
}

TEST(UpdateCheck, UserSettingsAndEnvironmentAreRead) {
    twtest::TempDir dir;
    struct TEnv {
        const char* name;
        std::string saved;
        bool had;
    } env[] = {{"XDG_CONFIG_HOME", "", false},
               {"TOMEWISE_NO_UPDATE_CHECK", "", false},
               {"TOMEWISE_UPDATE_URL", "", false}};
    // The test changes process-wide variables, so it saves the three of them first for the restore
    // at the end.
    for (TEnv& e : env) {
        const char* value = std::getenv(e.name);
        e.had = value != nullptr;
        if (value) e.saved = value;
    }
    // Settings are then read from dir/tomewise/settings.ini.
    setenv("XDG_CONFIG_HOME", dir.path().c_str(), 1);
    unsetenv("TOMEWISE_NO_UPDATE_CHECK");
    unsetenv("TOMEWISE_UPDATE_URL");

    twtest::WriteBytes(dir / "tomewise/settings.ini",
                       "[CHM]\nHhcPath=/x\n[Update]\nBaseUrl=https://mirror.example/tw\n");
    EXPECT_EQ(LoadUpdateConfig().endpoints.versionUrl, "https://mirror.example/tw/version.txt");
    // The environment address overrides the file's BaseUrl, and its trailing slash is not doubled.
    setenv("TOMEWISE_UPDATE_URL", "https://packager.example/", 1);
    EXPECT_EQ(LoadUpdateConfig().endpoints.versionUrl, "https://packager.example/version.txt");
    EXPECT_TRUE(LoadUpdateConfig().enabled);
    setenv("TOMEWISE_NO_UPDATE_CHECK", "1", 1);
    EXPECT_FALSE(LoadUpdateConfig().enabled);
    unsetenv("TOMEWISE_NO_UPDATE_CHECK");
    // With the variable gone, Check=0 in the settings file disables the check by itself.
    twtest::WriteBytes(dir / "tomewise/settings.ini", "[Update]\nCheck=0\n");
    EXPECT_FALSE(LoadUpdateConfig().enabled);

    // EXPECT failures do not return early, so the restore also runs after a failed check.
    for (const TEnv& e : env) {
        if (e.had)
            setenv(e.name, e.saved.c_str(), 1);
        else
            unsetenv(e.name);
    }
}
