/*
 * Checks for a newer version by fetching the version record and then the change log, one after the
 * other. It emits finished once, either with DecideUpdate's verdict or with an empty
 * TUpdateDecision. The empty one comes when checking is off, an address is refused, a request
 * fails, a page is too large or the deadline passes. Every callback checks done_, so whichever
 * outcome comes first wins and later replies are ignored.
 */
#include "app/update/uNewVersionClient.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>

#include "app/update/uUpdateTransfer.h"

namespace tw {

namespace {
// The version record and the change log are small texts; anything bigger is not our server.
constexpr qint64 kMaxPageBytes = 256 * 1024;
}  // namespace

TNewVersionCheck::TNewVersionCheck(TUpdateConfig config, QObject* parent)
    : QObject(parent), config_(std::move(config)), network_(new QNetworkAccessManager(this)) {
    qRegisterMetaType<tw::TUpdateDecision>();
    deadline_.setSingleShot(true);
    connect(&deadline_, &QTimer::timeout, this, [this] { finish({}); });
}

TNewVersionCheck::~TNewVersionCheck() {
    // done_ is set before the abort, so the aborted reply's finished handler returns early and no
    // signal is emitted from an object being destroyed.
    done_ = true;
    if (reply_) reply_->abort();
}

void TNewVersionCheck::start() {
    if (!config_.enabled) {
        // Still asynchronous, so callers see one behaviour.
        QTimer::singleShot(0, this, [this] { finish({}); });
        return;
    }
    deadline_.start(deadlineMs_);
    fetch(config_.endpoints.versionUrl, [this](const QByteArray& version) {
        // Kept in a member because the change log arrives in a later callback that still needs it.
        versionPage_ = version;
        fetch(config_.endpoints.changeLogUrl, [this](const QByteArray& changeLog) {
            // The answers came over HTTPS with a verified certificate: a "too old" verdict counts.
            finish(DecideUpdate(
                std::string_view(versionPage_.constData(), size_t(versionPage_.size())),
                std::string_view(changeLog.constData(), size_t(changeLog.size()))));
        });
    });
}

void TNewVersionCheck::fetch(const std::string& url, std::function<void(const QByteArray&)> next) {
    const QUrl address(QString::fromStdString(url), QUrl::StrictMode);
    if (done_) return;
    if (!IsSecureUpdateQUrl(address)) {
        finish({});
        return;
    }
    QNetworkReply* reply = network_->get(MakeUpdateRequest(address, deadlineMs_, ssl_));
    reply_ = reply;
    GuardRedirects(reply);
    // A reply that passes 256 KiB is aborted; its finished handler then sees the error and
    // finishes with an empty decision.
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64) {
        if (received > kMaxPageBytes) reply->abort();
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply, next = std::move(next)] {
        reply->deleteLater();
        if (done_) return;
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (reply->error() != QNetworkReply::NoError || status != 200 ||
            !IsSecureUpdateQUrl(reply->url())) {
            finish({});
            return;
        }
        next(reply->readAll());
    });
}

void TNewVersionCheck::finish(const TUpdateDecision& decision) {
    if (done_) return;
    done_ = true;
    deadline_.stop();
    // done_ is already set, so the aborted reply's own finished handler returns at once.
    if (reply_) reply_->abort();
    emit finished(decision);
}

}  // namespace tw
