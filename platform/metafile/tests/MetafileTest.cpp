// Metafiles written by libuemf, drawn through the helper program and Qt SVG, against the same files
// converted by the libraries' own tools; and what damaged, huge or hanging input does.
#include "platform/metafile/MetafilePicture.h"
#include "platform/metafile/MetafileSvg.h"
#include "testsupport/MetafileMaker.h"

#include <QElapsedTimer>
#include <QFile>
#include <QPainter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace orva::metafile;
using orva::testing::MetafileFlavour;

namespace {

// One parameter of the drawing suite: the label used in the test's name, the flavour WriteMetafile
// makes, and the file's name inside the temporary directory.
struct Flavour {
    const char *name;
    MetafileFlavour flavour;
    const char *file;
};

class MetafileDrawing : public ::testing::TestWithParam<Flavour> {
protected:
    // Each test instance gets a fresh directory, removed when the test ends.
    QTemporaryDir dir;
    QString path() const { return dir.filePath(QString::fromLatin1(GetParam().file)); }
};

// Draws over white, so comparisons with the reference renderings see no transparency.
QImage drawn(const TMetafilePicture &picture, QSize size) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    picture.Draw(painter, QRectF(QPointF(0, 0), QSizeF(size)));
    return image;
}

} // namespace

TEST_P(MetafileDrawing, MatchesTheReferenceToolsAtItsOwnSizeAndStretched) {
    const QByteArray bytes = orva::testing::WriteMetafile(GetParam().flavour, path());
    ASSERT_FALSE(bytes.isEmpty());
    QString error;
    const auto picture = TMetafilePicture::Load(bytes, &error);
    ASSERT_TRUE(picture) << error.toStdString();
    // Its own size is the drawing's at the screen's 96 dots an inch: 3 by 2 inches, or 300 by 200
    // pixels (give or take the one that the EMF frame's rounding takes).
    const QSize expected = GetParam().flavour == MetafileFlavour::Wmf ? QSize(288, 192) : QSize(300, 200);
    EXPECT_NEAR(picture->Size().width(), expected.width(), 1);
    EXPECT_NEAR(picture->Size().height(), expected.height(), 1);
    // The reference is rendered at the picture's own size, and the picture is then drawn at the
    // reference's size, so both images have the same dimensions.
    const QImage own = orva::testing::ReferenceDrawing(GetParam().flavour, path(), picture->Size());
    ASSERT_FALSE(own.isNull());
    const QImage ours = drawn(*picture, own.size());
    // At most 1% of the pixels may differ; at 300 by 200 that is 600 pixels.
    EXPECT_LE(orva::testing::PixelsApart(ours, own), own.width() * own.height() / 100);
    // Something was drawn at all: the red square's middle is red.
    const QColor middle = ours.pixelColor(own.width() * 70 / 300, own.height() * 70 / 200);
    EXPECT_GT(middle.red(), 200);
    EXPECT_LT(middle.green(), 60);
    // One and a half times as wide and half as high, e.g. 300 by 200 becomes 450 by 100. This
    // checks that Draw stretches unevenly the way the reference tools do.
    const QSize stretched(own.width() * 3 / 2, own.height() / 2);
    const QImage reference = orva::testing::ReferenceDrawing(GetParam().flavour, path(), stretched);
    EXPECT_LE(orva::testing::PixelsApart(drawn(*picture, stretched), reference),
              stretched.width() * stretched.height() / 100);
    // The bitmap of it, transparent where it draws nothing, over white is the same drawing.
    QImage bitmap(picture->Bitmap().size(), QImage::Format_ARGB32_Premultiplied);
    bitmap.fill(Qt::white);
    QPainter(&bitmap).drawImage(0, 0, picture->Bitmap());
    EXPECT_LE(orva::testing::PixelsApart(bitmap, own), own.width() * own.height() / 100);
}

TEST_P(MetafileDrawing, DamagedCopiesAreRefusedWithoutHarm) {
    const QByteArray bytes = orva::testing::WriteMetafile(GetParam().flavour, path());
    ASSERT_FALSE(bytes.isEmpty());
    // Cut short at many places, and with bytes overwritten: each is drawn or refused, in words.
    for (qsizetype cut = 1; cut < bytes.size(); cut += std::max<qsizetype>(1, bytes.size() / 23)) {
        const SvgResult r = ConvertMetafile(bytes.left(cut));
        // The test passes as long as each conversion either succeeds or carries words for the
        // user, with no crash or hang of the test itself.
        EXPECT_TRUE(r.ok || !r.error.isEmpty()) << cut;
    }
    for (qsizetype at = 0; at < bytes.size(); at += 7) {
        QByteArray bent = bytes;
        // 0xFF minus the byte flips all eight bits, so every bent byte differs from the original.
        bent[at] = char(0xFF - bent[at]);
        const SvgResult r = ConvertMetafile(bent);
        EXPECT_TRUE(r.ok || !r.error.isEmpty()) << at;
    }
}

INSTANTIATE_TEST_SUITE_P(Metafiles, MetafileDrawing,
                         ::testing::Values(Flavour{"Wmf", MetafileFlavour::Wmf, "drawing.wmf"},
                                           Flavour{"Emf", MetafileFlavour::Emf, "drawing.emf"},
                                           Flavour{"EmfPlus", MetafileFlavour::EmfPlus, "drawing-plus.emf"}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(Metafile, OnlyMetafilesAreTakenAndNothingPastTheLimit) {
    QString error;
    // A GIF header sniffs as None, so Load is refused before any helper starts, and it still sets
    // words.
    EXPECT_FALSE(TMetafilePicture::Load(QByteArray("GIF89a not a metafile"), &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(SniffMetafile(QByteArray()), MetafileKind::None);
    EXPECT_EQ(SniffMetafile(QByteArray::fromHex("d7cdc69a")), MetafileKind::Wmf);
    EXPECT_EQ(SniffMetafile(QByteArray::fromHex("010009000003")), MetafileKind::Wmf);
    // The buffer is one byte over the limit and starts with the placeable key, so it is the size,
    // checked before sniffing, that refuses it.
    QByteArray huge(kMaxMetafileBytes + 1, '\0');
    huge.replace(0, 4, QByteArray::fromHex("d7cdc69a"));
    const SvgResult r = ConvertMetafile(huge);
    EXPECT_EQ(r.failure, SvgFailure::TooLarge);
}

TEST(Metafile, AHelperThatCrashesOrHangsCostsOnlyThatFile) {
    QTemporaryDir dir;
    const QByteArray wmf =
        orva::testing::WriteMetafile(MetafileFlavour::Wmf, dir.filePath(QStringLiteral("a.wmf")));
    ASSERT_FALSE(wmf.isEmpty());
    // Writes a shell script for use as the helper, readable and executable by its owner only.
    const auto script = [&](const char *name, const QByteArray &body) {
        const QString file = dir.filePath(QString::fromLatin1(name));
        QFile f(file);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\n" + body + "\n");
        f.close();
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        return file;
    };
    // Reads all its input, then kills itself with SIGSEGV; the abnormal exit must come back as
    // Damaged.
    SetHelperProgram(script("crash", "cat >/dev/null; kill -SEGV $$"));
    SvgResult r = ConvertMetafile(wmf);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.failure, SvgFailure::Damaged);
    // exec replaces the shell with sleep, so the kill reaches the sleeping process itself.
    SetHelperProgram(script("hang", "cat >/dev/null; exec sleep 60"));
    QElapsedTimer clock;
    clock.start();
    r = ConvertMetafile(wmf, 500);
    EXPECT_EQ(r.failure, SvgFailure::NoAnswer);
    // A 500 ms deadline, with room for stop's wait of up to 5 s after the kill.
    EXPECT_LT(clock.elapsed(), 10000);
    // A path that does not exist fails waitForStarted, which gives NoConverter.
    SetHelperProgram(dir.filePath(QStringLiteral("missing")));
    EXPECT_EQ(ConvertMetafile(wmf).failure, SvgFailure::NoConverter);
    // An empty path restores the default lookup, and the real helper is expected to convert again.
    SetHelperProgram(QString());
    EXPECT_TRUE(ConvertMetafile(wmf).ok);
}
