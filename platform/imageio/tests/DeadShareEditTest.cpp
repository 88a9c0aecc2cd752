// Edits of pictures on a share that stops answering (a tag written, a page deleted, a marks file
// and a palette saved): the first ends at the one deadline as not saved while the window turns, the others
// fail at once, the files on the share stay byte for byte as they were, and no edit lands once the share
// answers again; then the edits are made as usual.
#include "common/FileWait.h"
#include "common/testing/DeadShare.h"
#include "common/testing/DeadShareWatch.h"
#include "platform/fxlib/Palettes.h"
#include "platform/imageio/ImageIoLibrary.h"
#include "platform/imageio/TiffFile.h"
#include "platform/imageio/tests/TestSupport.h"

#include <QElapsedTimer>
#include <QTest>
#include <gtest/gtest.h>

using namespace orva::imageio;
namespace fx = orva::fxlib;

namespace {

QByteArray contents(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

} // namespace

TEST(ImageEditsOnADeadShare, AreNotSavedAndLeaveTheFilesAsTheyWere) {
    DeadShare share;
    if (!share.up())
        GTEST_SKIP() << share.reason().toStdString();
    if (!test::haveImageMagick())
        GTEST_SKIP() << "ImageMagick is not installed";
    bool made = false;
    test::run(QStringLiteral("convert"),
              {QStringLiteral("-size"), QStringLiteral("40x20"), QStringLiteral("xc:white"),
               QStringLiteral("xc:black"), QStringLiteral("-compress"), QStringLiteral("Group4"),
               share.behind(QStringLiteral("form.tif"))},
              &made);
    ASSERT_TRUE(made);
    {
        QFile marks(share.behind(QStringLiteral("form.ant")));
        ASSERT_TRUE(marks.open(QIODevice::WriteOnly));
        marks.write("{\"format\": \"marks\"}\n");
    }
    const QString tiff = share.path(QStringLiteral("form.tif"));
    const QString marks = share.path(QStringLiteral("form.ant"));
    const QByteArray tiffBefore = contents(share.behind(QStringLiteral("form.tif")));
    const QByteArray marksBefore = contents(share.behind(QStringLiteral("form.ant")));
    const Bytes newMarks = {'{', '}', '\n'};

    DeadShareWatch watch(800);
    ASSERT_TRUE(share.hold(QStringLiteral("all")));
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(lib::writetagstring(tiff, 0, 305, "Orva"), ErrNoAnswer);
    const qint64 first = clock.elapsed();
    EXPECT_GE(first, 700);
    EXPECT_LT(first, 3000);
    clock.restart();
    EXPECT_EQ(lib::deletepage(tiff, 1), ErrNoAnswer);
    EXPECT_EQ(lib::writeFileAtomic(marks, newMarks), ErrNoAnswer);
    const QVector<QRgb> palette(16, qRgb(10, 20, 30));
    EXPECT_EQ(fx::SavePaletteFile(share.path(QStringLiteral("lab.pal")), palette, 16),
              fx::PaletteFileStatus::WriteFailed);
    EXPECT_LT(clock.elapsed(), 500);
    EXPECT_TRUE(watch.keptTurning()) << watch.ticks;
    EXPECT_TRUE(watch.messages.boxes.isEmpty());
    EXPECT_TRUE(errorText(ErrNoAnswer).contains(QStringLiteral("not saved")));

    ASSERT_TRUE(share.release());
    QElapsedTimer back;
    back.start();
    while (FileWait::detail::StillAbandoned(FileWait::ShareOf(tiff)) && back.elapsed() < 5000)
        QTest::qWait(10);
    EXPECT_EQ(contents(share.behind(QStringLiteral("form.tif"))), tiffBefore);
    EXPECT_EQ(contents(share.behind(QStringLiteral("form.ant"))), marksBefore);
    EXPECT_FALSE(QFile::exists(share.behind(QStringLiteral("lab.pal"))));

    EXPECT_EQ(lib::writetagstring(tiff, 0, 305, "Orva"), kOk);
    TiffTagValue software;
    ASSERT_EQ(lib::readtag(tiff, 0, 305, software), kOk);
    EXPECT_EQ(software.text, "Orva");
    EXPECT_EQ(lib::writeFileAtomic(marks, newMarks), kOk);
    EXPECT_EQ(contents(share.behind(QStringLiteral("form.ant"))), "{}\n");
    EXPECT_EQ(fx::SavePaletteFile(share.path(QStringLiteral("lab.pal")), palette, 16),
              fx::PaletteFileStatus::Ok);
    EXPECT_EQ(contents(share.behind(QStringLiteral("lab.pal"))), fx::paletteFileBytes(palette, 16));
    EXPECT_FALSE(share.overdue());
}
