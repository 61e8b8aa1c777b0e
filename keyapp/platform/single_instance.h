// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QString>

class QLocalServer;

// One application per user and token: the first keyapp listens on a local socket in the user's runtime directory,
// and a later start hands its file (or nothing, to bring the window forward) to it instead of opening a second
// window on the same device.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    // socketPath: the socket's full path; defaultSocketPath() for the application.
    explicit SingleInstance(const QString& socketPath, QObject* parent = nullptr);

    // The socket in the user's private runtime directory ($XDG_RUNTIME_DIR).
    static QString defaultSocketPath();

    // True when a running application took the file (empty: only show yourself).
    bool handOver(const QString& file) const;

    // Answers later starts from now on; false when the socket cannot be made (this start then stays alone).
    bool listen();
    QString errorString() const;

signals:
    // A later start's file, already checked to be an existing regular file; empty when it brought none.
    void activated(const QString& file);

private:
    void serve();

    QString m_socketPath;
    QLocalServer* m_server;
    QString m_error;
};
