// Host-named paths kept inside the folders set up for them: by their text (siblings that share the
// root's name, "..", empty roots) and by where they really lead (links out of a root, level by level).
#include "common/ConfinedPath.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

void touch(const QString &path) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
}

// Everything under `dir`, names and sizes: what a test compares before and after.
QStringList listing(const QString &dir) {
    QStringList out;
    for (const QFileInfo &i : QDir(dir).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden))
        out << i.fileName() + ':' + QString::number(i.size());
    return out;
}

} // namespace

TEST(ConfinedPath, TextOfThePath) {
    const QStringList roots{"/srv/images", "/work/"};
    const struct {
        const char *path;
        const char *root;
    } cases[] = {
        {"/srv/images/a.png", "/srv/images"},
        {"/srv/images/sub/./a.png", "/srv/images"},
        {"/work/a.png", "/work"},
        {"/srv/images-old/x", ""}, // a sibling whose name starts with the root's
        {"/srv/images2/x", ""},
        {"/srv/images", ""}, // the root itself is no file in it
        {"/srv/images/../etc/x", ""},
        {"/srv/images/a/../../etc/x", ""},
        {"srv/images/a.png", ""}, // relative: would name a place under the current folder
        {"/etc/x.png", ""},
        {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ConfinedPath::RootOf(c.path, roots), QString(c.root)) << c.path;
    // A path map line with nothing after "=>" gives an empty root: it confines nothing to "/".
    EXPECT_TRUE(ConfinedPath::RootOf("/etc/x.png", {"", "/srv/images"}).isEmpty());
    EXPECT_FALSE(ConfinedPath::MayWrite("/etc/x.png", {"", "/srv/images"}));
    EXPECT_FALSE(ConfinedPath::MayRead("/etc/passwd", {QString()}));
    EXPECT_FALSE(ConfinedPath::IsUnder("/a/b", ""));
}

// A link inside a root that leads out of it refuses both reading and writing through it, and the
// folders on its far side stay as they were; a link that stays inside is followed.
TEST(ConfinedPath, WhereThePathReallyLeads) {
    QTemporaryDir dir;
    const QString root = dir.filePath("share");
    const QString outside = dir.filePath("outside");
    ASSERT_TRUE(QDir().mkpath(root + "/real/deep"));
    ASSERT_TRUE(QDir().mkpath(outside + "/sub"));
    touch(outside + "/secret.png");
    touch(root + "/real/a.png");
    ASSERT_TRUE(QFile::link(outside, root + "/out"));
    ASSERT_TRUE(QFile::link(outside + "/secret.png", root + "/file-link.png"));
    ASSERT_TRUE(QFile::link(root + "/real", root + "/alias"));
    ASSERT_TRUE(QFile::link(dir.filePath("gone"), root + "/dangling"));
    const QStringList roots{root};
    const QStringList before = listing(outside);

    EXPECT_TRUE(ConfinedPath::MayRead(root + "/real/a.png", roots));
    EXPECT_TRUE(ConfinedPath::MayRead(root + "/alias/a.png", roots));
    EXPECT_FALSE(ConfinedPath::MayRead(root + "/out/secret.png", roots));
    EXPECT_FALSE(ConfinedPath::MayRead(root + "/file-link.png", roots));
    EXPECT_FALSE(ConfinedPath::MayRead(root + "/real/none.png", roots));

    EXPECT_TRUE(ConfinedPath::MayWrite(root + "/real/new.png", roots));
    EXPECT_TRUE(ConfinedPath::MayWrite(root + "/alias/deep/new.png", roots));
    EXPECT_FALSE(ConfinedPath::MayWrite(root + "/out/new.png", roots));
    EXPECT_FALSE(ConfinedPath::MayWrite(root + "/out/sub/new.png", roots));
    EXPECT_FALSE(ConfinedPath::MayWrite(root + "/file-link.png", roots)) << "the file itself a link";
    EXPECT_FALSE(ConfinedPath::MayWrite(root + "/real", roots)) << "a folder";
    EXPECT_FALSE(ConfinedPath::MayWrite(root + "/missing/new.png", roots)) << "no folder made unasked";
    EXPECT_FALSE(ConfinedPath::MayWrite(root + "/out/made/new.png", roots, true));
    EXPECT_FALSE(ConfinedPath::MayWrite(root + "/dangling/new.png", roots, true));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("gone")));

    // Levels are made one by one inside the root.
    EXPECT_TRUE(ConfinedPath::MayWrite(root + "/made/deeper/new.png", roots, true));
    EXPECT_TRUE(QFileInfo(root + "/made/deeper").isDir());
    EXPECT_EQ(listing(outside), before);
    EXPECT_EQ(listing(outside + "/sub"), QStringList());

    // A root that is itself a link is taken where it leads.
    ASSERT_TRUE(QFile::link(root, dir.filePath("share-link")));
    EXPECT_TRUE(ConfinedPath::MayRead(dir.filePath("share-link/real/a.png"), {dir.filePath("share-link")}));
    EXPECT_FALSE(
        ConfinedPath::MayRead(dir.filePath("share-link/out/secret.png"), {dir.filePath("share-link")}));
}
