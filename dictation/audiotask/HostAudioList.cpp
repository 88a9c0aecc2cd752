// The list of the work folder's audio files that the host has.
#include "dictation/audiotask/HostAudioList.h"

#include "platform/files/PrivateFile.h"

#include <QDir>
#include <QFile>

#include <charconv>

namespace HostAudioList {

namespace {

// Parses the whole of `text` as a decimal qint64. std::from_chars takes a leading "-" but not "+"
// or spaces, so "12a" stops at "a" and fails the `ptr == end` test, and a value too large for
// qint64 sets `ec`. Empty text is refused separately.
bool number(const QByteArray &text, qint64 &value) {
    const char *end = text.constData() + text.size();
    const auto [ptr, ec] = std::from_chars(text.constData(), end, value);
    return ec == std::errc() && ptr == end && !text.isEmpty();
}

// A name that a line can hold and that stays inside the folder.
bool plainName(const QString &name) {
    // Tabs and line ends are below 0x20, so a name that passes can never break the line format
    // that `line` writes and Parse splits.
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    for (const QChar c : name)
        if (c.unicode() < 0x20 || c == QLatin1Char('/') || c == QLatin1Char('\\'))
            return false;
    return true;
}

// The name is written as UTF-8 so that Parse's fromUtf8 reads it back unchanged, for example
// "A.wav", 1024, 5000 gives "A.wav\t1024\t5000\n".
QByteArray line(const TEntry &e) {
    return e.Name.toUtf8() + '\t' + QByteArray::number(e.Size) + '\t' + QByteArray::number(e.ModifiedMs) +
           '\n';
}

} // namespace

// For a missing file or a folder, Size stays -1 and ModifiedMs stays 0, and Note then skips such
// an entry.
TEntry EntryOf(const QFileInfo &file) {
    TEntry e;
    e.Name = file.fileName();
    if (file.isFile()) {
        e.Size = file.size();
        e.ModifiedMs = file.lastModified().toMSecsSinceEpoch();
    }
    return e;
}

// The trailing "\n" leaves an empty last piece with one field, which is skipped. A "\r\n" line
// keeps "\r" in the time field, so `number` fails and that line is skipped too. A negative time is
// accepted, but a negative size is not.
QList<TEntry> Parse(const QByteArray &bytes) {
    QList<TEntry> out;
    for (const QByteArray &l : bytes.split('\n')) {
        const QByteArrayList fields = l.split('\t');
        TEntry e;
        if (fields.size() != 3 || !number(fields[1], e.Size) || !number(fields[2], e.ModifiedMs) ||
            e.Size < 0)
            continue;
        e.Name = QString::fromUtf8(fields[0]);
        if (plainName(e.Name))
            out.append(e);
    }
    return out;
}

QByteArray Format(const QList<TEntry> &entries) {
    QByteArray out;
    for (const TEntry &e : entries)
        out += line(e);
    return out;
}

QList<TEntry> Load(const QString &folder) {
    QFile f(QDir(folder).filePath(kFileName));
    // A missing or unreadable list reads as an empty one.
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return Parse(f.readAll());
}

// The entry is appended, not merged, so a file noted twice is listed twice. A skipped entry still
// returns true, so callers report no error for it.
bool Note(const QString &folder, const TEntry &entry, QString *error) {
    if (entry.Size < 0 || !plainName(entry.Name))
        return true; // nothing the list can hold, and nothing cleaning could remove
    return PrivateFile::append(QDir(folder).filePath(kFileName), line(entry), error);
}

bool Note(const QString &folder, const QString &file, QString *error) {
    const QFileInfo info(file);
    // Both sides are made absolute and cleaned before comparing. A file in a subfolder, or
    // anywhere else, is left off the list.
    if (QDir::cleanPath(info.absolutePath()) != QDir::cleanPath(QDir(folder).absolutePath()))
        return true; // only the work folder's own files are ever cleaned
    return Note(folder, EntryOf(info), error);
}

bool Save(const QString &folder, const QList<TEntry> &entries, QString *error) {
    return PrivateFile::save(QDir(folder).filePath(kFileName), Format(entries), error);
}

} // namespace HostAudioList
