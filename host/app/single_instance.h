#pragma once
#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>

namespace pavu {

// One running program per user and per-user folder. The first start holds a lock file
// and listens on a local socket beside it; a later start hands its command line and
// working folder over through that socket and ends.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    // `folder`: the per-user folder (the lock and the socket live there).
    explicit SingleInstance(QString folder, QObject* parent = nullptr);
    ~SingleInstance() override;

    // True: this start holds the lock and listens. False: another start holds it; the
    // arguments were handed over (or could not be, which is logged). Throws pavu::Error
    // when the lock cannot be created at all (a folder that cannot be written).
    bool acquire(const QStringList& args, const QString& workingDir);
    // Gives the lock up early (before a relaunch starts the next process).
    void release();

signals:
    void handedOver(const QStringList& args, const QString& workingDir);

private:
    bool handOver(const QStringList& args, const QString& workingDir);
    void accept();

    QString folder_;
    QString socketName_;
    std::unique_ptr<QLockFile> lock_;
    std::unique_ptr<QLocalServer> server_;
};

}  // namespace pavu
