#pragma once
// What every update transfer shares: HTTPS only, redirects only to HTTPS, a time-out, our
// user agent, and a cap on what a reply may send.
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QUrl>

class QNetworkReply;

namespace tw {

// Whether Qt's reading of an address is one the update check may ask.
bool IsSecureUpdateQUrl(const QUrl& url);

// A GET request with the user agent, redirects left to GuardRedirects, and the time-out after
// which a silent transfer is aborted.
QNetworkRequest MakeUpdateRequest(const QUrl& url, int transferTimeoutMs,
                                  const QSslConfiguration& ssl);

// Lets a reply follow a redirect only to an HTTPS address (at most ten of them); any other
// redirect aborts it.
void GuardRedirects(QNetworkReply* reply);

}  // namespace tw
