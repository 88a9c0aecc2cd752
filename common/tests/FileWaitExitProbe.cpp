// A program that ends as the client does while a file worker is stuck on a share that does not
// answer: it reads (or, given "save", saves) the file named on its command line, gives up at the
// deadline, and quits.
#include "common/FileWait.h"
#include "platform/files/SharedFile.h"

#include <QApplication>
#include <QFile>
#include <QTimer>

int main(int argc, char **argv) {
    FileWait::RelayExit();
    QApplication app(argc, argv);
    const QString path = QApplication::arguments().value(1);
    const bool save = QApplication::arguments().value(2) == QLatin1String("save");
    FileWait::WatchWrites(200);
    QTimer::singleShot(0, &app, [path, save] {
        if (save) {
            QApplication::exit(SharedFile::save(path, "a new text") ? 3 : 0);
            return;
        }
        const auto read = FileWait::Watched(
            path,
            [path] {
                QFile f(path);
                return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
            },
            200);
        QApplication::exit(read ? 3 : 0);
    });
    const int code = QApplication::exec();
    return FileWait::LeaveWorkers(code);
}
