// The sample host's terminal test screen (its pages fed in order into one terminal, as the host sends
// them) compared with libvterm on the same bytes: every row, the cursor and the replies to the status
// and attribute queries. Where the two differ on purpose the rows are listed with the reason.
#include "tools/vttest/VttestDump.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <gtest/gtest.h>

namespace {
QString pagesDir() {
    return qEnvironmentVariable("ORVA_SOURCE_DIR", QStringLiteral(".")) + "/tools/samplehost/terminal-test";
}

QString differingRows(const QStringList &a, const QStringList &b) {
    QStringList keys;
    for (int i = 0; i <= kDumpRows; ++i)
        if (a.value(i) != b.value(i))
            keys << (i == kDumpRows ? QStringLiteral("cursor") : QString::number(i + 1));
    return keys.join(',');
}
} // namespace

TEST(TerminalTestScreen, EveryPageMatchesLibvtermOrAListedDifference) {
    const QDir dir(pagesDir());
    const QStringList names = dir.entryList({QStringLiteral("*.vt")}, QDir::Files, QDir::Name);
    ASSERT_EQ(names.size(), 8) << pagesDir().toStdString();
    QList<QByteArray> pages;
    for (const QString &name : names) {
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        pages << f.readAll();
    }
    // Page file -> rows that differ from the reference, and why.
    const QMap<QString, QString> expected = {
        // The reference keeps 80 columns through DECCOLM, so text past column 80 runs onto the rows below.
        {QStringLiteral("01-columns.vt"), QStringLiteral("3,4,5,6,7,8,9")},
        // The reference has no VT52 mode: it prints the letters of the VT52 sequences and runs on.
        {QStringLiteral("02-vt52.vt"), QStringLiteral("3,4,5,7,9,11,12,17,18")},
    };
    QByteArray orvaReplies, vtermReplies;
    const QList<QStringList> orva = DumpOrva(pages, &orvaReplies);
    const QList<QStringList> vterm = DumpVterm(pages, &vtermReplies);
    for (int i = 0; i < names.size(); ++i) {
        const QString rows = differingRows(orva[i], vterm[i]);
        EXPECT_EQ(rows.toStdString(), expected.value(names[i]).toStdString())
            << names[i].toStdString() << "\norva:\n"
            << orva[i].join('\n').toStdString() << "\nlibvterm:\n"
            << vterm[i].join('\n').toStdString();
    }
    // The primary attributes differ by their option only (a VT100 without, the reference with the
    // advanced video option); status and cursor reports are the same.
    EXPECT_EQ(orvaReplies.toStdString(), std::string("\x1b[0n\x1b[5;10R\x1b[?1;0c"));
    EXPECT_EQ(vtermReplies.toStdString(), std::string("\x1b[0n\x1b[5;10R\x1b[?1;2c"));

    // Where the reference cannot tell, the pages are checked on their own: the first holds text out
    // to column 132, and the second's VT52 moves and erase land where they name.
    EXPECT_TRUE(orva[0][2].contains(QStringLiteral("EXTRA:")) &&
                orva[0][2].contains(QStringLiteral("col 132")))
        << orva[0][2].toStdString();
    EXPECT_TRUE(orva[1][4].startsWith(QStringLiteral("VT52: row 5 by ESC Y ")));
    EXPECT_TRUE(orva[1][6].startsWith(QStringLiteral("         ESC Y to row 7, column 10 ")));
    EXPECT_TRUE(orva[1][8].startsWith(QString(29, ' ') + QStringLiteral("down two, left five ")));
    EXPECT_EQ(orva[1][10].left(80).trimmed(), QStringLiteral("this tail is erased by ESC K:"));
    EXPECT_TRUE(orva[1][13].startsWith(QStringLiteral("ANSI again: bold")));
}
