/*
 * Tests the update check, the new-version dialog and the package download against a loopback HTTPS
 * server. Each test builds its own server, registers files under /up/, and drives
 * TNewVersionCheck, TfrmNewVersion or TPackageDownload with the server's client SSL configuration,
 * waiting for their signals with QSignalSpy. TRecordedActions stands in for the dialog's effects
 * outside itself, so tests can check which errors, addresses and packages would have been shown or
 * opened. Cases cover a newer or required version, failing checks that must stay silent, a
 * verified download, rejected downloads and an abort mid-download.
 */
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>

#include "LoopbackHttpsServer.h"
#include "app/update/uFrmNewVersion.h"
#include "app/update/uNewVersionClient.h"
#include "app/update/uPackageDownload.h"
#include "update/uSha256.h"

using namespace tw;
using TMode = TLoopbackHttpsServer::TMode;

namespace {

// Records what the dialog would have done outside itself.
struct TRecordedActions : TUpdateActions {
    // Each list keeps its arguments in call order, so tests can check both how many calls happened
    // and what they carried.
    QStringList errors, openedUrls, openedPackages;
    void showError(QWidget*, const QString& message) override { errors << message; }
    void openUrl(const QUrl& url) override { openedUrls << url.toString(); }
    // Always reports success, so the dialog goes on as though the installer had started.
    bool openPackage(const QString& path) override {
        openedPackages << path;
        return true;
    }
};

TUpdateConfig ConfigFor(const TLoopbackHttpsServer& server) {
    TUpdateConfig config;
    // The tests serve the version record, change log, package and checksum under this /up/ prefix.
    config.endpoints = EndpointsUnder(server.url("/up/").toStdString());
    return config;
}

// Runs a check against the server and waits for its one answer.
TUpdateDecision Check(TLoopbackHttpsServer& server, TUpdateConfig config, int deadlineMs = 5000,
                      bool trustServer = true) {
    TNewVersionCheck check(std::move(config));
    // Without the server's configuration the client does not know the self-signed certificate,
    // which the untrusted-certificate case relies on.
    if (trustServer) check.setSslConfiguration(server.clientConfiguration());
    check.setDeadline(deadlineMs);
    QSignalSpy finished(&check, &TNewVersionCheck::finished);
    check.start();
    // The 15 s wait is longer than any deadline passed in, so a check that times out still gets to
    // emit its single finished signal.
    EXPECT_TRUE(finished.wait(15000));
    EXPECT_EQ(finished.count(), 1);
    // If nothing was emitted, a default decision is returned; the expectations above have already
    // recorded the failure.
    return finished.isEmpty() ? TUpdateDecision{}
                              : finished.first().first().value<TUpdateDecision>();
}

// 300 KiB, enough to span many 100-byte chunks and several reads.
const QByteArray kPackage = QByteArray(300 * 1024, 'p');

}  // namespace

TEST(UpdateUi, NewerVersionShowsTheDialogWithTheChangeLog) {
    TLoopbackHttpsServer server;
    // "999/0" leads to NewVersion here, while "999/999" in the next test leads to Required; the
    // change log follows "What's new:" in the message.
    server.route("/up/version.txt", "999/0\r\n");
    server.route("/up/changelog.txt", "Faster export\r\n\r\nNew dialog\r\n");
    TUpdateDecision decision = Check(server, ConfigFor(server));
    ASSERT_EQ(decision.kind, TUpdateKind::NewVersion);
    EXPECT_EQ(
        decision.message,
        "The new version 99.9 is available\r\n\r\nWhat's new:\r\nFaster export\r\nNew dialog\r\n");

    TRecordedActions actions;
    TUpdateEndpoints endpoints = ConfigFor(server).endpoints;
    endpoints.packageUrl.clear();  // no package: Update Now opens the release page
    TfrmNewVersion dialog(decision, endpoints, nullptr, &actions);
    dialog.show();
    EXPECT_EQ(dialog.updateNowButton()->text(), "Update Now");
    EXPECT_EQ(dialog.cancelButton()->text(), "Skip");
    EXPECT_EQ(dialog.messageLabel()->text().toStdString(), decision.message);
    EXPECT_FALSE(dialog.progressBar()->isVisible());
    // Every named child widget must carry an accessible name; the object name is printed to
    // identify the offender.
    for (QWidget* w : dialog.findChildren<QWidget*>()) {
        if (!w->objectName().isEmpty()) {
            EXPECT_FALSE(w->accessibleName().isEmpty()) << w->objectName().toStdString();
        }
    }
    dialog.updateNowButton()->click();
    // With no package address, Update Now opens the /up/ page and start-up continues.
    EXPECT_EQ(actions.openedUrls, QStringList{server.url("/up/")});
    EXPECT_TRUE(dialog.continueStartUp());
    EXPECT_FALSE(dialog.isVisible());
}

TEST(UpdateUi, RequiredVersionEndsStartUpOnExit) {
    TLoopbackHttpsServer server;
    server.route("/up/version.txt", "999/999");
    server.route("/up/changelog.txt", "");
    TUpdateDecision decision = Check(server, ConfigFor(server));
    ASSERT_EQ(decision.kind, TUpdateKind::Required);
    TRecordedActions actions;
    TfrmNewVersion dialog(decision, ConfigFor(server).endpoints, nullptr, &actions);
    dialog.show();
    // For a required version the cancel button reads Exit, and pressing it means start-up must not
    // continue.
    EXPECT_EQ(dialog.cancelButton()->text(), "Exit");
    dialog.cancelButton()->click();
    EXPECT_FALSE(dialog.continueStartUp());
}

TEST(UpdateUi, FailuresOfTheCheckStartSilently) {
    struct TCase {
        const char* name;
        TLoopbackHttpsServer::TRoute version;
    } cases[] = {
        {"malformed record", {200, "30", {}, TMode::Normal}},
        {"404", {404, "999/0", {}, TMode::Normal}},
        {"stalling server", {200, {}, {}, TMode::Stall}},
        {"redirect to plain http", {302, {}, "http://127.0.0.1:1/up/v.txt", TMode::Normal}},
        {"oversized page", {200, QByteArray(1024 * 1024, '9') + "/0", {}, TMode::Normal}},
    };
    // Each case gets a fresh server so routes and request counts stay separate; the 1500 ms
    // deadline keeps the stalling case short, and every case must end as None.
    for (const TCase& c : cases) {
        TLoopbackHttpsServer server;
        server.route("/up/version.txt", c.version);
        server.route("/up/changelog.txt", "log");
        EXPECT_EQ(Check(server, ConfigFor(server), 1500).kind, TUpdateKind::None) << c.name;
    }
    // A redirect that stays on HTTPS is followed.
    TLoopbackHttpsServer server;
    // The redirect target is on the same HTTPS server, so following it reaches the route below.
    server.route("/up/version.txt", {302, {}, server.url("/moved.txt").toUtf8(), TMode::Normal});
    server.route("/moved.txt", "999/0");
    server.route("/up/changelog.txt", "log");
    EXPECT_EQ(Check(server, ConfigFor(server)).kind, TUpdateKind::NewVersion);
    // A certificate the system does not trust is a failure like any other.
    EXPECT_EQ(Check(server, ConfigFor(server), 5000, /*trustServer=*/false).kind,
              TUpdateKind::None);
    // Plain HTTP addresses are never asked.
    TUpdateConfig plain =
        ResolveUpdateConfig("", "", "http://127.0.0.1:" + std::to_string(server.port()) + "/up/");
    // Comparing request counts shows that no request reached the server, not only that the result
    // was None.
    const int before = server.requests();
    EXPECT_EQ(Check(server, plain).kind, TUpdateKind::None);
    EXPECT_EQ(server.requests(), before);
}

TEST(UpdateUi, VerifiedPackageGoesToTheInstallerOnly) {
    TLoopbackHttpsServer server;
    server.route("/up/tomewise-amd64.deb", kPackage);
    server.route(
        "/up/tomewise-amd64.deb.sha256",
        QByteArray::fromStdString(Sha256Hex(kPackage.toStdString()) + "  tomewise-amd64.deb\n"));
    TRecordedActions actions;
    TUpdateDecision decision{TUpdateKind::NewVersion, "new", "99.9"};
    TfrmNewVersion dialog(decision, ConfigFor(server).endpoints, nullptr, &actions);
    // Set on the dialog so the download it starts trusts the test certificate.
    dialog.setSslConfiguration(server.clientConfiguration());
    dialog.show();
    QSignalSpy finished(&dialog, &QDialog::finished);
    dialog.updateNowButton()->click();
    // While a download runs, cancel reads Abort and Update Now is disabled.
    EXPECT_EQ(dialog.cancelButton()->text(), "Abort");
    EXPECT_FALSE(dialog.updateNowButton()->isEnabled());
    // The dialog finishes on its own after handing the verified file to openPackage.
    ASSERT_TRUE(finished.wait(15000));
    ASSERT_EQ(actions.openedPackages.size(), 1) << actions.errors.join("\n").toStdString();
    const QString path = actions.openedPackages.first();
    EXPECT_TRUE(path.endsWith(".deb"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), kPackage);
    // The saved package must not be readable by group or others nor writable by others, and its
    // folder must not be searchable by group or others.
    EXPECT_EQ(
        QFileInfo(path).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteOther),
        0);
    EXPECT_EQ(QFileInfo(QFileInfo(path).path()).permissions() & (QFile::ExeGroup | QFile::ExeOther),
              0);
    EXPECT_FALSE(dialog.continueStartUp());  // the installer takes over
    // Removed here because the recorded installer never touches the file.
    QFile::remove(path);
    QDir().rmdir(QFileInfo(path).path());
}

TEST(UpdateUi, BadDownloadsAreDeletedAndNeverOpened) {
    struct TCase {
        const char* name;
        QByteArray checksum;
        TMode mode;
    } cases[] = {
        {"checksum mismatch", QByteArray(64, 'a'), TMode::Normal},
        {"chunked, mismatch", QByteArray(64, 'b'), TMode::Chunked},
        {"no checksum published", "<html>oops</html>", TMode::Normal},
    };
    for (const TCase& c : cases) {
        TLoopbackHttpsServer server;
        server.route("/up/tomewise-amd64.deb", {200, kPackage, {}, c.mode});
        server.route("/up/tomewise-amd64.deb.sha256", c.checksum);
        // Used without the dialog so its failed, succeeded and progress signals can be watched
        // directly.
        TPackageDownload download;
        download.setSslConfiguration(server.clientConfiguration());
        QSignalSpy failed(&download, &TPackageDownload::failed);
        QSignalSpy succeeded(&download, &TPackageDownload::succeeded);
        QSignalSpy progress(&download, &TPackageDownload::progress);
        TUpdateEndpoints endpoints = ConfigFor(server).endpoints;
        download.start(QUrl(QString::fromStdString(endpoints.packageUrl)),
                       QUrl(QString::fromStdString(endpoints.checksumUrl)));
        ASSERT_TRUE(failed.wait(15000)) << c.name;
        EXPECT_EQ(succeeded.count(), 0) << c.name;
        // A chunked response carries no Content-Length, so the only progress value allowed is 100.
        if (c.mode == TMode::Chunked) {
            // The size is unknown until the end: no progress before it.
            for (const QList<QVariant>& args : progress)
                EXPECT_EQ(args.first().toInt(), 100) << c.name;
        }
    }
    // What a failed download leaves: nothing of ours in the temporary folder.
    EXPECT_TRUE(QDir::temp().entryList({"tomewise-update-*"}, QDir::Dirs).isEmpty());
}

TEST(UpdateUi, AbortDuringASlowDownloadEndsItAtOnce) {
    TLoopbackHttpsServer server;
    // The trickle lasts about 20 s, far longer than the wait for the first progress update, so the
    // abort lands mid-download.
    server.route("/up/tomewise-amd64.deb", {200, QByteArray(400 * 1024, 'p'), {}, TMode::Slow});
    server.route("/up/tomewise-amd64.deb.sha256", QByteArray(64, 'c'));
    TRecordedActions actions;
    TUpdateDecision decision{TUpdateKind::NewVersion, "new", "99.9"};
    TfrmNewVersion dialog(decision, ConfigFor(server).endpoints, nullptr, &actions);
    dialog.setSslConfiguration(server.clientConfiguration());
    dialog.show();
    dialog.updateNowButton()->click();
    // Wait until bytes arrive, then abort.
    QSignalSpy progress(dialog.progressBar(), &QProgressBar::valueChanged);
    ASSERT_TRUE(progress.wait(15000));
    ASSERT_TRUE(dialog.downloading());
    dialog.cancelButton()->click();
    // Checked without running the event loop: abort must take effect inside the click.
    EXPECT_FALSE(dialog.downloading());  // no waiting for the next chunk
    EXPECT_FALSE(dialog.isVisible());
    // Cancelling is reported as a single error telling the user to download by hand.
    ASSERT_EQ(actions.errors.size(), 1);
    EXPECT_TRUE(
        actions.errors.first().contains("Download is cancelled. Please download manually."));
    EXPECT_TRUE(actions.openedPackages.isEmpty());
    EXPECT_TRUE(dialog.continueStartUp());  // a failed download never ends the program
    EXPECT_TRUE(QDir::temp().entryList({"tomewise-update-*"}, QDir::Dirs).isEmpty());
}
