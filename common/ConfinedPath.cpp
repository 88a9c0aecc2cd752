/*
 * Confines host-named paths to the configured roots in two stages: RootOf judges the path's text
 * alone, then FolderWithin walks each level below that root and resolves it on disk. MayRead and
 * MayWrite chain the two; MayRead also resolves the file itself, and MayWrite refuses a link or
 * folder at the leaf.
 */
#include "common/ConfinedPath.h"

#include "platform/files/PrivateFile.h"

#include <QDir>
#include <QFileInfo>

namespace ConfinedPath {

bool IsUnder(const QString &path, const QString &folder) {
    if (folder.isEmpty())
        return false;
    // With the slash, folder "/data" rejects "/data2/x" and "/data" itself, yet accepts "/data/x".
    return path.startsWith(folder.endsWith('/') ? folder : folder + '/');
}

QString RootOf(const QString &path, const QStringList &roots) {
    // ".." is refused on the raw text, before cleanPath could fold it away.
    if (path.isEmpty() || !QDir::isAbsolutePath(path) || path.split('/').contains(QStringLiteral("..")))
        return {};
    const QString clean = QDir::cleanPath(path);
    for (const QString &root : roots) {
        if (root.isEmpty() || !QDir::isAbsolutePath(root))
            continue;
        const QString r = QDir::cleanPath(root);
        if (IsUnder(clean, r))
            return r;
    }
    return {};
}

bool FolderWithin(const QString &root, const QString &folder, bool make) {
    const QString base = QDir::cleanPath(root);
    const QString dir = QDir::cleanPath(folder);
    if (dir != base && !IsUnder(dir, base))
        return false;
    const QString realBase = QFileInfo(base).canonicalFilePath();
    if (realBase.isEmpty())
        return false;
    QString at = base;
    // The text below the root, level by level; when dir equals base there are none.
    for (const QString &part : dir.mid(base.size()).split('/', Qt::SkipEmptyParts)) {
        at += '/' + part;
        const QString real = QFileInfo(at).canonicalFilePath();
        if (real.isEmpty()) {
            if (!make || QFileInfo(at).isSymLink() || !PrivateFile::makeFolder(at))
                return false; // missing, a dangling link, or a folder that cannot be made
        } else if (real != realBase && !IsUnder(real, realBase)) {
            return false;
        }
    }
    // Checked again after any levels were made.
    const QString realDir = QFileInfo(dir).canonicalFilePath();
    return !realDir.isEmpty() && (realDir == realBase || IsUnder(realDir, realBase));
}

bool MayRead(const QString &path, const QStringList &roots) {
    const QString root = RootOf(path, roots);
    if (root.isEmpty() || !FolderWithin(root, QFileInfo(QDir::cleanPath(path)).absolutePath(), false))
        return false;
    const QString real = QFileInfo(path).canonicalFilePath();
    const QString realRoot = QFileInfo(root).canonicalFilePath();
    // A missing file has no canonical path, so it is refused; the root is resolved too, since it
    // may itself be a link.
    return !real.isEmpty() && IsUnder(real, realRoot);
}

bool MayWrite(const QString &path, const QStringList &roots, bool makeFolders) {
    const QString root = RootOf(path, roots);
    if (root.isEmpty())
        return false;
    const QFileInfo file(QDir::cleanPath(path));
    return FolderWithin(root, file.absolutePath(), makeFolders) && !file.isSymLink() && !file.isDir();
}

} // namespace ConfinedPath
