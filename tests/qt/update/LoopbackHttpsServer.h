#pragma once
// A small HTTPS server on 127.0.0.1 with a self-signed certificate that only the tests trust.
// Each path answers as its route says: a body, a status, a redirect, chunks, a slow trickle
// or nothing at all.
#include <QByteArray>
#include <QMap>
#include <QObject>
#include <QSslConfiguration>
#include <QSslServer>
#include <QString>

class TLoopbackHttpsServer : public QObject {
    Q_OBJECT
  public:
    enum class TMode { Normal, Stall, Chunked, Slow };
    struct TRoute {
        int status = 200;
        QByteArray body;
        QByteArray location;  // for redirects
        TMode mode = TMode::Normal;
    };

    TLoopbackHttpsServer();
    quint16 port() const { return server_.serverPort(); }
    QString url(const QString& path) const;
    void route(const QString& path, TRoute route) { routes_[path] = std::move(route); }
    void route(const QString& path, const QByteArray& body) {
        routes_[path] = TRoute{200, body, {}, TMode::Normal};
    }
    // What a client must trust to talk to this server.
    QSslConfiguration clientConfiguration() const;
    int requests() const { return requests_; }

  private:
    void answer(QSslSocket* socket, const QByteArray& path);

    QSslServer server_;
    QSslCertificate certificate_;
    QMap<QString, TRoute> routes_;
    int requests_ = 0;
};
