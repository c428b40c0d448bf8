/*
 * Serves scripted HTTP/1.1 responses over TLS on the loopback interface so the update tests have a
 * server to talk to. The constructor loads a certificate and RSA key from fixture files and
 * listens on a free port. Each accepted socket buffers bytes until a blank line ends the request
 * head, then counts the request and passes its target to answer. answer looks the target up in the
 * route table, falling back to a 404, and writes a fixed-length body, a chunked body, a body
 * trickled by a timer, or nothing. Routes must be registered before a client asks for them.
 */
#include "LoopbackHttpsServer.h"

#include <QFile>
#include <QSslKey>
#include <QSslSocket>
#include <QTimer>

#include "TestSupport.h"

namespace {

// Builds the path from the source tree, so fixtures are found wherever the tests run; a missing
// file yields an empty array and hence a null certificate or key, not an error.
QByteArray ReadFixture(const char* name) {
    QFile file(QString::fromStdString(twtest::SourceDir() + "/tests/qt/update/") +
               QLatin1String(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

TLoopbackHttpsServer::TLoopbackHttpsServer() {
    certificate_ = QSslCertificate(ReadFixture("loopback-cert.pem"), QSsl::Pem);
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.setLocalCertificate(certificate_);
    config.setPrivateKey(QSslKey(ReadFixture("loopback-key.pem"), QSsl::Rsa, QSsl::Pem));
    config.setPeerVerifyMode(QSslSocket::VerifyNone);
    server_.setSslConfiguration(config);
    // Port 0 lets the system pick a free port, which port() and url() report afterwards.
    server_.listen(QHostAddress::LocalHost, 0);
    connect(&server_, &QTcpServer::pendingConnectionAvailable, this, [this] {
        // Drains every queued connection, since one signal can stand for several waiting sockets.
        while (QTcpSocket* next = server_.nextPendingConnection()) {
            auto* socket = qobject_cast<QSslSocket*>(next);
            // Shared so that partial reads of one socket accumulate across readyRead calls.
            auto buffer = std::make_shared<QByteArray>();
            connect(socket, &QSslSocket::readyRead, this, [this, socket, buffer] {
                buffer->append(socket->readAll());
                // Only the request head is read; until its blank line arrives, the lambda just
                // waits for more bytes.
                if (!buffer->contains("\r\n\r\n")) return;
                // "GET /up/version.txt HTTP/1.1" splits into three parts and value(1) is
                // "/up/version.txt"; a line without a second part gives an empty path, which ends
                // as a 404.
                const QList<QByteArray> requestLine =
                    buffer->left(buffer->indexOf("\r\n")).split(' ');
                buffer->clear();
                ++requests_;
                answer(socket, requestLine.value(1));
            });
            // The socket deletes itself once disconnected, taking any timer parented to it along.
            connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
}

QString TLoopbackHttpsServer::url(const QString& path) const {
    return QStringLiteral("https://127.0.0.1:%1%2").arg(port()).arg(path);
}

QSslConfiguration TLoopbackHttpsServer::clientConfiguration() const {
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.setCaCertificates({certificate_});
    return config;
}

void TLoopbackHttpsServer::answer(QSslSocket* socket, const QByteArray& path) {
    const TRoute route =
        routes_.value(QString::fromLatin1(path), TRoute{404, "not found", {}, TMode::Normal});
    // Stall writes nothing and keeps the connection open, so only the client's own deadline ends
    // the request.
    if (route.mode == TMode::Stall) return;
    QByteArray head =
        "HTTP/1.1 " + QByteArray::number(route.status) + " X\r\nConnection: close\r\n";
    if (!route.location.isEmpty()) head += "Location: " + route.location + "\r\n";
    if (route.mode == TMode::Chunked) {
        socket->write(head + "Transfer-Encoding: chunked\r\n\r\n");
        // A 250-byte body goes out as chunks of 100, 100 and 50 bytes, whose sizes are written in
        // hex as 64, 64 and 32.
        for (qsizetype at = 0; at < route.body.size(); at += 100) {
            QByteArray piece = route.body.mid(at, 100);
            socket->write(QByteArray::number(piece.size(), 16) + "\r\n" + piece + "\r\n");
        }
        // The zero-length chunk marks the end of a chunked body.
        socket->write("0\r\n\r\n");
        socket->disconnectFromHost();
        return;
    }
    socket->write(head + "Content-Length: " + QByteArray::number(route.body.size()) + "\r\n\r\n");
    if (route.mode == TMode::Normal) {
        socket->write(route.body);
        socket->disconnectFromHost();
        return;
    }
    // Slow: a kilobyte every 50 ms.
    auto* timer = new QTimer(socket);
    // Slow mode has already sent the full Content-Length; 400 KiB at 1 KiB per 50 ms takes about
    // 20 s, and the timer dies with the socket.
    auto sent = std::make_shared<qsizetype>(0);
    connect(timer, &QTimer::timeout, socket, [socket, timer, sent, body = route.body] {
        // The last slice may be short; mid past the end returns nothing.
        socket->write(body.mid(*sent, 1024));
        *sent += 1024;
        if (*sent >= body.size()) {
            timer->stop();
            socket->disconnectFromHost();
        }
    });
    timer->start(50);
}
