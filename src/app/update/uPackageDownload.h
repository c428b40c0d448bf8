#pragma once
// Downloading the offered package: its published SHA-256 first, then the package into a
// private temporary folder, checked before anyone may open it. Nothing here runs the package;
// a package that fails its checksum, an abort or any error deletes what was written.
#include <QObject>
#include <QPointer>
#include <QSslConfiguration>
#include <QString>
#include <QUrl>
#include <memory>

#include "update/uSha256.h"

class QNetworkAccessManager;
class QNetworkReply;
class QTemporaryDir;
class QTemporaryFile;

namespace tw {

class TPackageDownload : public QObject {
    Q_OBJECT
  public:
    explicit TPackageDownload(QObject* parent = nullptr);
    ~TPackageDownload() override;

    void setSslConfiguration(const QSslConfiguration& ssl) { ssl_ = ssl; }
    // A transfer that sends nothing for this long fails (default 30 s).
    void setTransferTimeout(int milliseconds) { transferTimeoutMs_ = milliseconds; }

    // Starts the download; exactly one of `succeeded` or `failed` follows.
    void start(const QUrl& packageUrl, const QUrl& checksumUrl);
    // Stops the transfer at once, deletes the partial file and reports `failed` (cancelled).
    void abort();
    bool isRunning() const { return running_; }

  signals:
    // Percent of the package received; not emitted when the server does not say the size.
    void progress(int percent);
    // The verified package, left in its private folder for the system's installer.
    void succeeded(const QString& packagePath);
    void failed(const QString& message, bool cancelled);

  private:
    void downloadPackage(const QUrl& packageUrl);
    void fail(const QString& message, bool cancelled = false);
    void cleanUp();

    QNetworkAccessManager* network_;
    QSslConfiguration ssl_ = QSslConfiguration::defaultConfiguration();
    int transferTimeoutMs_ = 30000;
    QPointer<QNetworkReply> reply_;
    std::unique_ptr<QTemporaryDir> folder_;  // must outlive file_: the file lies in it
    std::unique_ptr<QTemporaryFile> file_;
    std::unique_ptr<TSha256> digest_;
    std::string expectedSha256_;
    bool running_ = false;
};

// The package file's extension when it is one the system installer opens (".deb", ".rpm");
// "" otherwise.
QString InstallablePackageSuffix(const QUrl& packageUrl);

}  // namespace tw
