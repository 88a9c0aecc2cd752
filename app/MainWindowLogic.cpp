// Main-window calculations.
#include "app/MainWindowLogic.h"

#include "common/GDFileManip.h"
#include "common/SetupFile.h"
#include "dictation/audiotask/HostAudioList.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <charconv>

namespace MainWindowLogic {

// Argument 0 is the program itself, so only argument 1 can choose the file. programDir is joined
// with no separator added, so it must already end with one. Example: programDir "C:/Orva/" with
// argument "test.inf" gives "C:/Orva/test.inf", while "D:test.inf" contains ":" and is returned as
// it is.
QString SetupFilePath(const QStringList &arguments, const QString &programDir, const QString &userConfigDir) {
    if (arguments.size() > 1 && !arguments.at(1).isEmpty()) {
        const QString arg = arguments.at(1);
        // A Windows path (":" or "\") and any Linux path ("/") are used as given.
        if (arg.contains(QLatin1Char(':')) || arg.contains(QLatin1Char('\\')) ||
            arg.contains(QLatin1Char('/'))) {
            return arg;
        }
        return programDir + arg;
    }
    // The file beside the program wins whenever it exists. When no user folder is known, or the
    // user's file is also missing, this path is returned even though no file is there.
    const QString beside = programDir + QStringLiteral("orva.inf");
    if (QFileInfo::exists(beside) || userConfigDir.isEmpty()) {
        return beside;
    }
    const QString user = userConfigDir + QStringLiteral("/orva/orva.inf");
    return QFileInfo::exists(user) ? user : beside;
}

QSize TerminalWindowSize(const TerminalMeasures &m) {
    // One spare cell column, one more when the scroll bar is shown, then 8 pixels. Example: 80
    // columns of 9-pixel cells with the scroll bar gives (80 + 1 + 1) * 9 + 8 = 746.
    const int width = (m.columns + 1 + (m.scrollback ? 1 : 0)) * m.cellWidth + 8;
    // One spare row plus both bars. Example: 24 rows of 16 pixels, a 30-pixel tool bar and a
    // 40-pixel menu bar give 25 * 16 + 70 = 470.
    const int height = (m.rows + 1) * m.cellHeight + m.toolBarHeight + m.menuBarHeight;
    return {width, height};
}

QPoint ClampToDesktop(QPoint place, QSize size, const QRect &desktop) {
    // QRect::right() is left + width - 1, hence the + 1. Example: desktop 0..1919, width 746 and x
    // 1500 give min(1500, 1920 - 746) = 1174.
    int left = std::min(place.x(), desktop.right() + 1 - size.width());
    int top = std::min(place.y(), desktop.bottom() + 1 - size.height());
    // The top-left limits are applied last. A window larger than the desktop therefore keeps its
    // left and top edges on the desktop and runs off the right or bottom.
    left = std::max(left, desktop.left());
    top = std::max(top, desktop.top());
    return {left, top};
}

HostAndPort ParseHostSetting(const QByteArray &setting, int currentPort) {
    const SetupFile::THostParts parts = SetupFile::SplitHostText(setting);
    // The host part is kept whatever happens to the port. currentPort survives only when no port
    // text follows the host.
    HostAndPort result{parts.Host, currentPort};
    if (!parts.HasPort || parts.Port.isEmpty()) {
        return result;
    }
    // Failed parsing, trailing characters, or a value outside 1..65535 all give 23, never
    // currentPort. Example: "host:80x" stops before "x", so the result is 23.
    int port = 23;
    const QByteArray &text = parts.Port;
    const auto [end, ec] = std::from_chars(text.constData(), text.constData() + text.size(), port);
    if (ec != std::errc() || end != text.constData() + text.size() || port <= 0 || port > 65535) {
        port = 23;
    }
    result.port = port;
    return result;
}

bool IsOldWorkFile(const QString &fileName, const QDateTime &lastWrite, const QDateTime &now) {
    // Age is in seconds. A write time later than now gives a negative age, so the file never
    // counts as old.
    const qint64 age = lastWrite.secsTo(now);
    constexpr qint64 day = 24 * 3600;
    if (GDFileManip::MatchesMask(fileName, QStringLiteral("Recover.*.txc")) ||
        GDFileManip::MatchesMask(fileName, QStringLiteral("Audiodata.*"))) {
        return age > 7 * day;
    }
    if (GDFileManip::MatchesMask(fileName, QStringLiteral("LastReport.*.txc"))) {
        return age > day;
    }
    // Any other name is never old, so CleanWorkFiles deletes only these three kinds of file.
    return false;
}

QFileInfoList CleanWorkFiles(const QString &folder, const QDateTime &now) {
    const QDir dir(folder);
    const QList<HostAudioList::TEntry> withHost = HostAudioList::Load(folder);
    QList<HostAudioList::TEntry> stillThere;
    QFileInfoList waiting;
    // QDir::Time lists newest first, and Reversed turns that round, so the waiting list comes back
    // oldest first.
    for (const QFileInfo &fi : dir.entryInfoList(QDir::Files | QDir::Hidden, QDir::Time | QDir::Reversed)) {
        const bool recording = GDFileManip::MatchesMask(fi.fileName(), QStringLiteral("Audiodata.*"));
        const HostAudioList::TEntry entry = HostAudioList::EntryOf(fi);
        const bool hostHasIt = recording && withHost.contains(entry);
        // Files not yet old stay. A young recording the host has keeps its entry in the rewritten
        // list.
        if (!IsOldWorkFile(fi.fileName(), fi.lastModified(), now)) {
            if (hostHasIt) {
                stillThere.append(entry);
            }
            continue;
        }
        // An old recording missing from the host list is kept and reported to the caller, not
        // deleted.
        if (recording && !hostHasIt) {
            waiting.append(fi);
            continue;
        }
        // Old recover and report files, and old recordings the host has, are removed here. Their
        // entries are not carried over, and the result of the removal is not checked.
        QFile::remove(fi.absoluteFilePath());
    }
    // The list keeps only what may still be cleaned.
    if (stillThere.size() != withHost.size()) {
        HostAudioList::Save(folder, stillThere);
    }
    // These two copies are removed on every call, whatever their age.
    QFile::remove(dir.filePath(QStringLiteral("lastpendrastring.txt")));
    QFile::remove(dir.filePath(QStringLiteral("Datacopy.txt")));
    return waiting;
}

QString WaitingRecordingsText(const QString &folder, const QFileInfoList &recordings) {
    QString text =
        recordings.size() == 1
            ? QStringLiteral("A recording made more than 7 days ago has not been sent to the host. "
                             "It is kept in %1:\r\n")
                  .arg(folder)
            : QStringLiteral("%1 recordings made more than 7 days ago have not been sent to the host. "
                             "They are kept in %2:\r\n")
                  .arg(recordings.size())
                  .arg(folder);
    // Each recording gets its own line, with its name and last write time, in the order given
    // (oldest first when taken from CleanWorkFiles).
    for (const QFileInfo &fi : recordings) {
        text += QStringLiteral("\r\n") + fi.fileName() + QStringLiteral("  (") +
                fi.lastModified().toString(QStringLiteral("dd/MM/yyyy hh:mm")) + QLatin1Char(')');
    }
    return text + QStringLiteral("\r\n\r\nLoad in the dictation window takes one into a recording or import "
                                 "task, to transmit it.");
}

} // namespace MainWindowLogic
