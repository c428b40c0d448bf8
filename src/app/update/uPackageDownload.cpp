/*
 * Fetches the published SHA-256 text first and, only once it parses, the package itself into a
 * fresh private temporary folder, hashing each chunk as it is written. Both transfers go through
 * MakeUpdateRequest and GuardRedirects, and reply_ points to the transfer in flight so fail or the
 * destructor can stop it. running_ is set by start and cleared by fail or on success; the handlers
 * check it first, so nothing goes on after either outcome. A mismatch, abort or error resets file_
 * and folder_, whose temporary objects delete what was written.
 */
#include "app/update/uPackageDownload.h"

#include <QDir>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <QTemporaryFile>

#include "app/uQtText.h"
#include "app/update/uUpdateTransfer.h"
#include "i18n/translation.h"

namespace tw {

namespace {

// Past 64 KiB (65536 bytes) the checksum page is aborted, and the abort ends it as a failed
// transfer.
constexpr qint64 kMaxChecksumBytes = 64 * 1024;
// 2 GiB, 2147483648 bytes; a chunk that would take the file beyond this fails the download.
constexpr qint64 kMaxPackageBytes = qint64(2) * 1024 * 1024 * 1024;

// Why the finished transfer brought nothing usable ("" when it answered 200).
QString TransferFailure(QNetworkReply* reply) {
    // Transport errors and Qt's own HTTP errors come first; a reply without them but with any
    // other status, say 204, reports "HTTP 204", and one with no status at all reads as 0.
    if (reply->error() != QNetworkReply::NoError) return reply->errorString();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    return status == 200 ? QString() : QStringLiteral("HTTP %1").arg(status);
}

}  // namespace

// Case is ignored and a bare suffix is refused: "Tool.DEB" gives ".deb", while a name that is only
// ".deb" gives "" because its length is not above the suffix's four characters.
QString InstallablePackageSuffix(const QUrl& packageUrl) {
    const QString name = packageUrl.fileName().toLower();
    for (const char* suffix : {".deb", ".rpm"}) {
        if (name.endsWith(QLatin1String(suffix)) && name.size() > int(qstrlen(suffix)))
            return QLatin1String(suffix);
    }
    return {};
}

TPackageDownload::TPackageDownload(QObject* parent)
    : QObject(parent), network_(new QNetworkAccessManager(this)) {}

// Disconnecting first keeps the reply's finished handlers from running on this half-destroyed
// object when abort ends the reply.
TPackageDownload::~TPackageDownload() {
    if (reply_) {
        reply_->disconnect(this);
        reply_->abort();
    }
    cleanUp();
}

void TPackageDownload::start(const QUrl& packageUrl, const QUrl& checksumUrl) {
    // Set before the checks because fail does nothing unless a download is running.
    running_ = true;
    const QString suffix = InstallablePackageSuffix(packageUrl);
    if (!IsSecureUpdateQUrl(packageUrl) || !IsSecureUpdateQUrl(checksumUrl) || suffix.isEmpty()) {
        fail(Tr("The update is not offered over a secure connection."));
        return;
    }
    // The checksum comes first; the package is requested only from this reply's finished handler,
    // once the expected digest is known.
    QNetworkReply* reply = network_->get(MakeUpdateRequest(checksumUrl, transferTimeoutMs_, ssl_));
    reply_ = reply;
    GuardRedirects(reply);
    // Its context is the reply, so the cap still aborts after fail has disconnected this object.
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64) {
        if (received > kMaxChecksumBytes) reply->abort();
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply, packageUrl] {
        // Scheduled before any return, so every exit frees the reply.
        reply->deleteLater();
        if (!running_) return;
        if (const QString failure = TransferFailure(reply); !failure.isEmpty()) {
            fail(failure);
            return;
        }
        try {
            // A parse failure raised as an exception becomes the failure message below.
            const QByteArray text = reply->readAll();
            expectedSha256_ =
                ParsePublishedSha256(std::string_view(text.constData(), size_t(text.size())));
        } catch (const std::exception& e) {
            fail(QString::fromStdString(e.what()));
            return;
        }
        downloadPackage(packageUrl);
    });
}

void TPackageDownload::downloadPackage(const QUrl& packageUrl) {
    // A folder only this user may enter (mkdtemp gives 0700), the file inside it 0600.
    folder_ = std::make_unique<QTemporaryDir>(QDir::tempPath() +
                                              QStringLiteral("/tomewise-update-XXXXXX"));
    if (!folder_->isValid()) {
        fail(folder_->errorString());
        return;
    }
    // The package's suffix ends the name, so the file keeps the type the installer opens.
    file_ = std::make_unique<QTemporaryFile>(folder_->filePath(
        QStringLiteral("tomewise-XXXXXX") + InstallablePackageSuffix(packageUrl)));
    if (!file_->open()) {
        fail(file_->errorString());
        return;
    }
    digest_ = std::make_unique<TSha256>();

    QNetworkReply* reply = network_->get(MakeUpdateRequest(packageUrl, transferTimeoutMs_, ssl_));
    reply_ = reply;
    GuardRedirects(reply);
    // Each chunk is written and hashed in arrival order, so the digest covers exactly the bytes in
    // the file.
    connect(reply, &QNetworkReply::readyRead, this, [this, reply] {
        if (!running_) return;
        const QByteArray chunk = reply->readAll();
        if (file_->size() + chunk.size() > kMaxPackageBytes ||
            file_->write(chunk) != chunk.size()) {
            fail(Tr("Cannot write the downloaded file."));
            return;
        }
        digest_->Update(std::string_view(chunk.constData(), size_t(chunk.size())));
    });
    // For example, 512 of 2048 bytes emits 25.
    connect(reply, &QNetworkReply::downloadProgress, this, [this](qint64 received, qint64 total) {
        // A chunked reply does not say its size: no progress then.
        if (running_ && total > 0) emit progress(int(received * 100 / total));
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        reply->deleteLater();
        if (!running_) return;
        if (const QString failure = TransferFailure(reply); !failure.isEmpty()) {
            fail(failure);
            return;
        }
        // Bytes still buffered when the reply ends are written and hashed here, then flushed
        // before the digest is compared.
        const QByteArray rest = reply->readAll();
        file_->write(rest);
        digest_->Update(std::string_view(rest.constData(), size_t(rest.size())));
        if (!file_->flush()) {
            fail(file_->errorString());
            return;
        }
        // Each of the 32 digest bytes becomes two lowercase hex digits, 0x0a giving "0a", and the
        // 64-character result must equal the parsed value exactly.
        std::array<uint8_t, 32> sum = digest_->Final();
        std::string hex;
        for (uint8_t b : sum)
            hex += QStringLiteral("%1").arg(b, 2, 16, QLatin1Char('0')).toStdString();
        if (hex != expectedSha256_) {
            fail(Tr("The downloaded file does not match its published checksum; it was deleted."));
            return;
        }
        file_->close();
        // The installer reads the package after this program has ended: leave it in place.
        file_->setAutoRemove(false);
        folder_->setAutoRemove(false);
        const QString path = file_->fileName();
        // Cleared before emitting, so a later abort or fail is a no-op, and cleanUp, with
        // auto-removal off, leaves the package in place.
        running_ = false;
        emit succeeded(path);
    });
}

void TPackageDownload::abort() {
    if (!running_) return;
    fail(Tr("Download is cancelled. Please download manually."), true);
}

void TPackageDownload::fail(const QString& message, bool cancelled) {
    if (!running_) return;
    // Cleared first so that a second failure returns at once; failed is emitted only after the
    // partial file is gone.
    running_ = false;
    if (reply_) {
        reply_->disconnect(this);
        reply_->abort();
    }
    cleanUp();
    emit failed(message, cancelled);
}

void TPackageDownload::cleanUp() {
    // file_ goes before folder_, since the file lies inside the folder.
    file_.reset();  // removes the file unless it was handed over
    folder_.reset();
}

}  // namespace tw
