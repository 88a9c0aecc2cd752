// Calculations of the main window that need no window: where the setup file is, window sizes,
// the port of a host setting and which work files are old enough to delete.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QFileInfo>
#include <QRect>
#include <QString>
#include <QStringList>

namespace MainWindowLogic {

// The setup file: the first argument when given (unchanged when it is a path, else beside the
// program), else "orva.inf" beside the program, else the user's own configuration folder.
QString SetupFilePath(const QStringList &arguments, const QString &programDir, const QString &userConfigDir);

// What the window around the terminal is measured from.
struct TerminalMeasures {
    int columns = 80;
    int rows = 24;
    bool scrollback = false; // a scroll bar beside the screen
    int cellWidth = 0;
    int cellHeight = 0;
    int toolBarHeight = 0;
    int menuBarHeight = 0;
};

// Width and height of the window around a terminal of the given size.
QSize TerminalWindowSize(const TerminalMeasures &m);

// Keeps a window of the given size on the desktop: not past its right or bottom edge, not left of or
// above its top left.
QPoint ClampToDesktop(QPoint place, QSize size, const QRect &desktop);

struct HostAndPort {
    QByteArray host;
    int port = 23;
};
// Host setting "name[:port]" (or "[v6][:port]") as the connect command reads it: a port that is not
// blank replaces the one in use; "name:" and "name" keep it; "name:abc" gives 23. An IPv6 address
// written without brackets is a host alone.
HostAndPort ParseHostSetting(const QByteArray &setting, int currentPort);

// Work files deleted at close: "Recover.*.txc" and "Audiodata.*" older than 7 days, "LastReport.*.txc"
// older than 1 day (names compared without case).
bool IsOldWorkFile(const QString &fileName, const QDateTime &lastWrite, const QDateTime &now);
// Deletes those in `folder`, and the plain-text copies of the last report message and the last
// upload, which hold patient data. An old recording goes only when the host has it as it stands
// (audio it sent, or a recording it filed): any other is a dictation still waiting to be sent,
// which stays. Returns those, oldest first.
QFileInfoList CleanWorkFiles(const QString &folder, const QDateTime &now);
// What the user is told of recordings kept because the host never had them.
QString WaitingRecordingsText(const QString &folder, const QFileInfoList &recordings);

} // namespace MainWindowLogic
