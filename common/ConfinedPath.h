// Files the host names are read or written only inside folders the user set up. The text of a path
// is checked first (no ".." step, inside a root and not merely beside it); then where it really leads,
// level by level, so that a link inside a root cannot take the file out of it. The checks touch the
// file system: a path that may lie on a share is checked in a worker.
#pragma once

#include <QString>
#include <QStringList>

namespace ConfinedPath {

// `path` lies inside `folder` (both clean and absolute): not the folder itself, nor a sibling whose
// name starts with the folder's ("<folder>-old", "<folder>2").
bool IsUnder(const QString &path, const QString &folder);
// The root of `roots` that `path` lies inside by its text, cleaned; empty when none does, when the
// path is empty or relative or holds a ".." step. Empty roots count for nothing.
QString RootOf(const QString &path, const QStringList &roots);
// Whether `folder` (inside `root` by its text) really lies in the root: each level from the root down
// is taken where it leads. With `make`, a missing level is made (private) before the next is looked
// at; without it a missing level refuses. A dangling link refuses either way.
bool FolderWithin(const QString &root, const QString &folder, bool make);
// A file the host asks to read: inside one of `roots`, and where it really leads too.
bool MayRead(const QString &path, const QStringList &roots);
// A file the host asks to write: its folder within one of `roots` level by level (missing levels
// made when `makeFolders`), and the file itself neither a link nor a folder.
bool MayWrite(const QString &path, const QStringList &roots, bool makeFolders = false);

} // namespace ConfinedPath
