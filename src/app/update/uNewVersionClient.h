#pragma once
// The start-up question "is there a newer version?", asked without delaying start-up: the
// two pages are fetched asynchronously under one short deadline and the answer arrives by
// signal. Every failure (no network, time-out, HTTP error, a redirect away from HTTPS, a
// malformed answer) ends in "nothing to show".
#include <QObject>
#include <QPointer>
#include <QSslConfiguration>
#include <QTimer>
#include <functional>

#include "update/uNewVersionCheck.h"
#include "update/uUpdateConfig.h"

class QNetworkAccessManager;
class QNetworkReply;

Q_DECLARE_METATYPE(tw::TUpdateDecision)

namespace tw {

class TNewVersionCheck : public QObject {
    Q_OBJECT
  public:
    explicit TNewVersionCheck(TUpdateConfig config, QObject* parent = nullptr);
    ~TNewVersionCheck() override;

    // Tests trust their own loopback certificate through this; the program keeps the system's.
    void setSslConfiguration(const QSslConfiguration& ssl) { ssl_ = ssl; }
    // The whole check's deadline (default 8 s).
    void setDeadline(int milliseconds) { deadlineMs_ = milliseconds; }
    const TUpdateConfig& config() const { return config_; }
    const QSslConfiguration& sslConfiguration() const { return ssl_; }

    // Starts the check; `finished` follows exactly once (also when the check is off).
    void start();

  signals:
    void finished(const tw::TUpdateDecision& decision);

  private:
    void fetch(const std::string& url, std::function<void(const QByteArray&)> next);
    void finish(const TUpdateDecision& decision);

    TUpdateConfig config_;
    QSslConfiguration ssl_ = QSslConfiguration::defaultConfiguration();
    int deadlineMs_ = 8000;
    QNetworkAccessManager* network_;
    QTimer deadline_;
    QPointer<QNetworkReply> reply_;
    QByteArray versionPage_;
    bool done_ = false;
};

}  // namespace tw
