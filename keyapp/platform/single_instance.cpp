// SPDX-License-Identifier: GPL-3.0-or-later
#include "single_instance.h"

#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QStandardPaths>
#include <QUrl>

namespace {

constexpr int connectTimeoutMs = 1000;
constexpr int transferTimeoutMs = 3000;
// A path and its line end; anything longer is not a request of ours.
constexpr qint64 maxRequestBytes = 16384;

// Only a file the user could have opened by hand is offered: an absolute path to an existing regular file. The
// path travels as a file URL, so that no character of a file name (a line end) can cut the request.
QString checkedFile(const QByteArray& request) {
    const QUrl url = QUrl::fromEncoded(request.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || !url.isLocalFile()) return {};
    const QString path = url.toLocalFile();
    if (path.isEmpty() || !QDir::isAbsolutePath(path)) return {};
    const QFileInfo info(path);
    return info.isFile() ? info.absoluteFilePath() : QString();
}

}  // namespace

SingleInstance::SingleInstance(const QString& socketPath, QObject* parent)
    : QObject(parent), m_socketPath(socketPath), m_server(new QLocalServer(this)) {
    // Only this user may connect; the runtime directory is private to the user as well.
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::serve);
}

QString SingleInstance::defaultSocketPath() {
    return QDir(QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation))
        .filePath(QStringLiteral("virel-nx-keyapp"));
}

bool SingleInstance::handOver(const QString& file) const {
    QLocalSocket socket;
    socket.connectToServer(m_socketPath);
    if (!socket.waitForConnected(connectTimeoutMs)) return false;
    const QByteArray request =
        file.isEmpty() ? QByteArray() : QUrl::fromLocalFile(QFileInfo(file).absoluteFilePath()).toEncoded();
    socket.write(request + '\n');
    if (!socket.waitForBytesWritten(transferTimeoutMs)) return false;
    // The running application answers once it has the request, so this start never ends before it is taken.
    return socket.waitForReadyRead(transferTimeoutMs) && socket.readAll().startsWith("ok");
}

bool SingleInstance::listen() {
    // A private socket is made aside and moved into place, which would take the path from a running application
    // without a word: one that answers keeps it. A socket nobody answers on was left by one that ended abruptly.
    QLocalSocket probe;
    probe.connectToServer(m_socketPath);
    if (probe.waitForConnected(connectTimeoutMs)) {
        m_error = QStringLiteral("another application answers on %1").arg(m_socketPath);
        return false;
    }
    QLocalServer::removeServer(m_socketPath);
    if (m_server->listen(m_socketPath)) return true;
    m_error = m_server->errorString();
    return false;
}

QString SingleInstance::errorString() const { return m_error; }

void SingleInstance::serve() {
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket = QPointer<QLocalSocket>(socket)] {
            if (!socket) return;
            if (!socket->canReadLine()) {
                if (socket->bytesAvailable() > maxRequestBytes) socket->abort();
                return;
            }
            const QByteArray request = socket->readLine(maxRequestBytes);
            socket->write("ok\n");
            socket->flush();
            socket->disconnectFromServer();
            emit activated(checkedFile(request));
        });
    }
}
