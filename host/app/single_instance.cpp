/*
 * Keeps one program per per-user folder: the first start takes a lock file there and serves a
 * local socket, and a later start sends its arguments and working folder as one line of JSON.
 * acquire must run first. It either keeps the lock and listens, emitting handedOver for each
 * message accepted, or calls handOver and returns false. release closes the server and the lock,
 * and the destructor calls it again, where it does nothing if both are already gone.
 */
#include "single_instance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QThread>
#include <iostream>

#include "service/error.h"

namespace pavu {

namespace {
// Both the total time handOver keeps retrying and each wait for the write and for the answer.
constexpr int kWaitMs = 3000;
}

// On Windows the pipe name is the first 24 hex digits of the folder's SHA-256, so each folder gets
// its own name.
SingleInstance::SingleInstance(QString folder, QObject* parent) : QObject(parent), folder_(std::move(folder)) {
#ifdef Q_OS_WIN
    // Named pipes live in one global namespace: key the name by the folder.
    socketName_ = "Pavu-" + QString::fromLatin1(
                                QCryptographicHash::hash(folder_.toUtf8(), QCryptographicHash::Sha256).toHex().left(24));
#else
    // A socket inside the per-user folder: no other user can take the name.
    socketName_ = QDir(folder_).filePath("instance.sock");
#endif
}

SingleInstance::~SingleInstance() { release(); }

bool SingleInstance::acquire(const QStringList& args, const QString& workingDir) {
    const QString lockPath = QDir(folder_).filePath("instance.lock");
    lock_ = std::make_unique<QLockFile>(lockPath);
    // Age alone never makes the lock stale, so a long-running instance keeps it; tryLock(0) makes
    // a single attempt without waiting.
    lock_->setStaleLockTime(0);
    if (!lock_->tryLock(0)) {
        QLockFile::LockError why = lock_->error();
        // The unheld QLockFile is dropped so that release() does not unlock a lock this start
        // never held.
        lock_.reset();
        // Only a lock held by another start means another instance; anything else is a
        // folder this program cannot use.
        if (why != QLockFile::LockFailedError)
            throw Error("cannot create " + lockPath.toStdString() + ": " +
                        (why == QLockFile::PermissionError ? "permission denied" : "the folder cannot be written"));
        // The result is false either way: this start does not run on, and a failed hand-over only
        // leaves a log line.
        if (!handOver(args, workingDir)) std::cerr << "single instance: the running program did not answer" << std::endl;
        return false;
    }
    server_ = std::make_unique<QLocalServer>();
    // UserAccessOption limits the socket to the current user.
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    // The lock is held here, so no running start can still be serving this name.
    QLocalServer::removeServer(socketName_);  // left by a program that crashed
    if (!server_->listen(socketName_)) {
        std::cerr << "single instance: " << server_->errorString().toStdString() << std::endl;
    }
    connect(server_.get(), &QLocalServer::newConnection, this, &SingleInstance::accept);
    return true;
}

void SingleInstance::release() {
    if (server_) {
        server_->close();
        server_.reset();
    }
    if (lock_) {
        lock_->unlock();
        lock_.reset();
    }
}

bool SingleInstance::handOver(const QStringList& args, const QString& workingDir) {
    QJsonObject msg{{"args", QJsonArray::fromStringList(args)}, {"cwd", workingDir}};
    // Newline-terminated because the receiver reads whole lines.
    QByteArray bytes = QJsonDocument(msg).toJson(QJsonDocument::Compact) + "\n";
    QElapsedTimer timer;
    timer.start();
    // The holder may still be starting and not listening yet.
    while (timer.elapsed() < kWaitMs) {
        QLocalSocket socket;
        socket.connectToServer(socketName_);
        // A refused connection fails at once, so attempts repeat every 100 ms until 3000 ms pass;
        // a connect that times out costs about 600 ms a round.
        if (socket.waitForConnected(500)) {
            socket.write(bytes);
            // Success needs an answer that begins with "ok", which accept writes back.
            if (socket.waitForBytesWritten(kWaitMs) && socket.waitForReadyRead(kWaitMs) && socket.readAll().startsWith("ok"))
                return true;
        }
        QThread::msleep(100);
    }
    return false;
}

void SingleInstance::accept() {
    // Drains every pending connection; each socket deletes itself once it disconnects.
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            // A partial line stays buffered until a later readyRead completes it.
            if (!socket->canReadLine()) return;
            // Text that is not a JSON object gives an empty object, so handedOver still fires,
            // with no arguments and an empty folder.
            QJsonObject msg = QJsonDocument::fromJson(socket->readLine()).object();
            socket->write("ok\n");
            socket->flush();
            QStringList args;
            for (const auto& a : msg.value("args").toArray()) args << a.toString();
            emit handedOver(args, msg.value("cwd").toString());
        });
    }
}

}  // namespace pavu
