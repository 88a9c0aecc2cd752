// Resolving AUDIOFILE names.
#include "dictation/audiotask/AudioFileResolver.h"

#include "common/HostText.h"
#include "common/LocalPath.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace {

bool hasControls(const QString &text) {
    for (QChar c : text)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            return true;
    return false;
}

// Every part between separators is a plain name: no "." or ".." that could climb out.
bool plainParts(const QString &path) {
    static const QRegularExpression separators(QStringLiteral("[\\\\/]"));
    for (const QString &part : path.split(separators, Qt::SkipEmptyParts))
        if (part == QLatin1String(".") || part == QLatin1String(".."))
            return false;
    return true;
}

} // namespace

TAudioFileRef ResolveAudioFile(const QByteArray &name, const QString &workFolder) {
    TAudioFileRef ref;
    const QString text = HostText::toUnicode(name.trimmed());
    if (text.isEmpty())
        return ref;
    ref.kind = TAudioFileRef::Kind::Refused;
    if (hasControls(text))
        return ref;
    if (!text.contains(QLatin1Char('/')) && !text.contains(QLatin1Char('\\'))) {
        // ":" names a drive, and at the start a resource path that QDir keeps as it is and the
        // writer would resolve against the current folder: no plain file name holds one.
        if (text == QLatin1String(".") || text == QLatin1String("..") || text.contains(QLatin1Char(':')) ||
            workFolder.isEmpty())
            return ref;
        const QString folder = QDir::cleanPath(workFolder);
        const QString path = QDir::cleanPath(folder + QLatin1Char('/') + text);
        if (QFileInfo(path).absolutePath() != QFileInfo(folder + QLatin1String("/x")).absolutePath())
            return ref;
        ref.kind = TAudioFileRef::Kind::WorkFile;
        ref.path = path;
        return ref;
    }
    const QString mapped = LocalPath::mappedPath(text);
    if (mapped.isEmpty() || !plainParts(text))
        return ref;
    ref.kind = TAudioFileRef::Kind::Shared;
    ref.path = mapped;
    return ref;
}
