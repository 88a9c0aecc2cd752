// Files the host names in values (memo, rich edit, image): translated to local paths and read only
// when they are regular files under a size cap, so that a FIFO, a device or a huge file cannot hang
// the program or exhaust its memory.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace HostFiles {

constexpr qint64 kDefaultMaxSize = 16 * 1024 * 1024;
constexpr int kDefaultWaitMs = 10000;

struct Policy {
    qint64 MaxSize = kDefaultMaxSize;
    // When not empty, only files under one of these folders are read (the fuzz build uses this).
    QStringList Roots;
    // How long the window waits for a file before it takes it as not answering.
    int WaitMs = kDefaultWaitMs;
};
void setPolicy(const Policy &policy);
const Policy &policy();

enum class Status { Ok, Missing, Refused };
struct Result {
    Status status = Status::Missing;
    QByteArray data;
    QString path;      // the local path that was tried
    QByteArray reason; // why a file was refused
};
// The host's value (a Windows or local path) read as a file. The file may sit on a share: it is
// read in a worker while the window keeps turning, and one that does not answer within the deadline
// (or whose wait the user gives up with Escape) is refused, the user told once.
Result read(const QByteArray &hostPath);
// The same checks without reading (for image readers that open the file themselves).
Result check(const QByteArray &hostPath);

} // namespace HostFiles
