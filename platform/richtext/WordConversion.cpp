// Word documents converted to RTF by LibreOffice, with the copies kept under the document's name,
// size and time.
#include "platform/richtext/WordConversion.h"

#include "platform/files/PrivateFile.h"
#include "platform/richtext/TWpRtf.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>
#include <csignal>
#include <unistd.h>

namespace orva::richtext {
namespace {

QString converterProgram() {
    for (const char *name : {"soffice", "libreoffice"}) {
        const QString program = QStandardPaths::findExecutable(QString::fromLatin1(name));
        if (!program.isEmpty())
            return program;
    }
    return {};
}

// The start of a copy's name: the document's base name (in characters any file system keeps)
// and a hash of its whole path, so that two folders' "HIST.doc" keep copies of their own.
QString copyPrefix(const QFileInfo &document) {
    QString base = document.completeBaseName().left(40);
    for (QChar &c : base)
        if (!(c.isLetterOrNumber() && c.unicode() < 0x80) && c != u'_' && c != u'-')
            c = u'_';
    const QByteArray hash =
        QCryptographicHash::hash(document.absoluteFilePath().toUtf8(), QCryptographicHash::Sha1)
            .toHex()
            .left(8);
    return base + u'-' + QString::fromLatin1(hash) + u'-';
}

WordLoad failed(const QString &document, const QString &why) {
    return {WordLoad::Failed,
            {},
            QStringLiteral("The Word document \"%1\" could not be converted to RTF: %2").arg(document, why)};
}

} // namespace

WordLoad lookUpWordDocument(const QString &document, const QString &folder) {
    const WordLoad asItIs{WordLoad::Load, document, {}};
    QFile f(document);
    if (!f.open(QIODevice::ReadOnly) || detectFileKind(f.read(64)) != TWpFileKind::BinaryWordProcessor)
        return asItIs;
    const QFileInfo info(document);
    const QString copy = QDir(folder).filePath(
        copyPrefix(info) +
        QStringLiteral("%1-%2.rtf").arg(info.size()).arg(info.lastModified().toMSecsSinceEpoch()));
    if (QFileInfo::exists(copy))
        return {WordLoad::Load, copy, {}};
    if (converterProgram().isEmpty())
        return asItIs;
    return {WordLoad::Convert, copy, {}};
}

WordLoad convertWordDocument(const QString &document, const QString &copy, int timeoutMs) {
    const QString program = converterProgram();
    const QString folder = QFileInfo(copy).path();
    QString error;
    if (program.isEmpty())
        return failed(document, QStringLiteral("LibreOffice is not installed."));
    if (!PrivateFile::makeFolder(folder, &error))
        return failed(document, error);
    // LibreOffice gets a profile of its own, so that it neither waits for nor hands the work to
    // one the user has open.
    QTemporaryDir work(QDir(folder).filePath(QStringLiteral("convert-XXXXXX")));
    if (!work.isValid())
        return failed(document, work.errorString());
    QProcess office;
    office.setProcessChannelMode(QProcess::MergedChannels);
    // Its own process group: LibreOffice runs as a launcher and the office under it, and a
    // conversion that does not finish in time is stopped with both.
    office.setChildProcessModifier([] { ::setpgid(0, 0); });
    office.start(program, {QStringLiteral("--headless"), QStringLiteral("--norestore"),
                           QStringLiteral("--nolockcheck"),
                           QStringLiteral("-env:UserInstallation=") +
                               QUrl::fromLocalFile(work.filePath(QStringLiteral("profile"))).toString(),
                           QStringLiteral("--convert-to"), QStringLiteral("rtf"), QStringLiteral("--outdir"),
                           work.filePath(QStringLiteral("out")), document});
    if (!office.waitForStarted(timeoutMs))
        return failed(document, office.errorString());
    if (!office.waitForFinished(timeoutMs)) {
        ::kill(-pid_t(office.processId()), SIGKILL);
        office.waitForFinished(-1);
        return failed(
            document,
            QStringLiteral("LibreOffice did not finish within %1 seconds.").arg((timeoutMs + 999) / 1000));
    }
    QByteArray rtf;
    for (const QString &made : QDir(work.filePath(QStringLiteral("out"))).entryList(QDir::Files)) {
        QFile converted(work.filePath(QStringLiteral("out/") + made));
        if (converted.open(QIODevice::ReadOnly))
            rtf = converted.readAll();
    }
    if (detectFileKind(rtf.left(64)) != TWpFileKind::Rtf) {
        const QString said = QString::fromLocal8Bit(office.readAll()).trimmed().section(u'\n', -1);
        return failed(document,
                      said.isEmpty() ? QStringLiteral("LibreOffice made no RTF document of it.") : said);
    }
    const QString prefix = QFileInfo(copy).fileName().section(u'-', 0, -3) + u'-';
    for (const QString &earlier : QDir(folder).entryList({prefix + QStringLiteral("*.rtf")}, QDir::Files))
        QFile::remove(QDir(folder).filePath(earlier));
    if (!PrivateFile::save(copy, rtf, &error))
        return failed(document, error);
    return {WordLoad::Load, copy, {}};
}

} // namespace orva::richtext
