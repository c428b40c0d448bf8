/*
 * Builds every update request and polices its redirects: requests carry the user agent, a transfer
 * time-out and the given TLS settings, and each redirect waits for GuardRedirects to approve it.
 */
#include "app/update/uUpdateTransfer.h"

#include <QNetworkReply>

#include "update/uNewVersionCheck.h"
#include "update/uUpdateConfig.h"

namespace tw {

namespace {
constexpr int kMaxRedirects = 10;
}

bool IsSecureUpdateQUrl(const QUrl& url) {
    return url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty() &&
           url.userInfo().isEmpty();
}

QNetworkRequest MakeUpdateRequest(const QUrl& url, int transferTimeoutMs,
                                  const QSslConfiguration& ssl) {
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::UserAgentHeader,
                      QStringLiteral("Tomewise/%1 (Linux)")
                          .arg(QString::fromStdString(FormatVersionNumber(kProgramVersionNumber))));
    // With this policy Qt follows a redirect only after redirectAllowed is emitted, which
    // GuardRedirects does for HTTPS targets alone.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::UserVerifiedRedirectPolicy);
    request.setMaximumRedirectsAllowed(kMaxRedirects);
    request.setTransferTimeout(transferTimeoutMs);
    request.setSslConfiguration(ssl);
    return request;
}

void GuardRedirects(QNetworkReply* reply) {
    QObject::connect(reply, &QNetworkReply::redirected, reply, [reply](const QUrl& target) {
        if (IsSecureUpdateQUrl(target))
            emit reply->redirectAllowed();
        else
            reply->abort();
    });
}

}  // namespace tw
