// The audio files of the work folder that the host has: the audio it sent with a task, and the
// recordings whose upload it acknowledged. Closing the program removes only those once they are
// old; any other recording is still waiting to be sent. An entry holds the file as it was (size and
// time), so that a file recorded over since is not the host's any more.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QFileInfo>
#include <QList>
#include <QString>

namespace HostAudioList {

// The list's own file in the work folder.
inline const QString kFileName = QStringLiteral("HostAudio.lst");

struct TEntry {
    QString Name; // the file's name in the work folder
    qint64 Size = -1;
    qint64 ModifiedMs = 0; // last write, ms since the epoch
    bool operator==(const TEntry &) const = default;
};

// The entry of `file` as it is now; Size -1 when there is no such file.
TEntry EntryOf(const QFileInfo &file);

// One entry a line: name, size, time, separated by tabs. Lines that are not entries are skipped.
QList<TEntry> Parse(const QByteArray &bytes);
QByteArray Format(const QList<TEntry> &entries);

QList<TEntry> Load(const QString &folder);
// Adds `file` (in `folder`) as it is now; false, with `error` set, when the list cannot be written.
bool Note(const QString &folder, const QString &file, QString *error = nullptr);
// Adds an entry taken earlier (the recording as it was sent).
bool Note(const QString &folder, const TEntry &entry, QString *error = nullptr);
// Replaces the whole list.
bool Save(const QString &folder, const QList<TEntry> &entries, QString *error = nullptr);

} // namespace HostAudioList
