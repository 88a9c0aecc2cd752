// The version strings and the about box built from them.
#include "platform/shell/TZebVersionInfo.h"
#include "platform/shell/TfrmHelpAbout.h"
#include "testsupport/UserDriver.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QSet>
#include <gtest/gtest.h>

// The expected product version and build come from the build's definitions. The file version is
// the product version plus "." plus the build.
TEST(TZebVersionInfo, LooksUpByIndexAndName) {
    const TZebVersionInfo info;
    const QString product = QStringLiteral(ORVA_EXPECTED_VERSION);
    const QString file = product + QStringLiteral(".") + QStringLiteral(ORVA_EXPECTED_BUILD);
    const struct {
        int index;
        QString expected;
    } cases[] = {{10, product}, {3, file}, {12, QString()}, {-1, QString()}, {0, QString()}};
    for (const auto &c : cases) {
        EXPECT_EQ(info.StringValue(c.index), c.expected) << c.index;
    }
    EXPECT_EQ(info.StringValue(QStringLiteral("ProductVersion")), product);
    EXPECT_EQ(info.StringValue(QStringLiteral("NoSuchName")), QString());
    EXPECT_TRUE(product.startsWith(QStringLiteral("4.1.")));
}

TEST(TZebVersionInfo, AnotherFileHasNoInformation) {
    TZebVersionInfo info;
    // This points the lookup at a system binary that carries no version resource, so the lookup
    // finds no information and every index reads as empty.
    info.setFileName(QStringLiteral("/usr/bin/true"));
    EXPECT_FALSE(info.HasInformation());
    EXPECT_EQ(info.StringValue(10), QString());
}

TEST(TfrmHelpAbout, ShowsVersionBuildAndOpenerLines) {
    TfrmHelpAbout box;
    EXPECT_EQ(box.windowTitle(), QStringLiteral("About Orva/Pendra"));
    // The labels are found by the object names the constructor gives them.
    EXPECT_EQ(child<QLabel>(&box, "lblVersion")->text(), QStringLiteral("Version: " ORVA_EXPECTED_VERSION));
    EXPECT_EQ(child<QLabel>(&box, "lblBuild")->text(),
              QStringLiteral("Build: " ORVA_EXPECTED_VERSION "." ORVA_EXPECTED_BUILD));
    EXPECT_TRUE(child<QPlainTextEdit>(&box, "memAppNames")
                    ->toPlainText()
                    .startsWith(QStringLiteral("Orva: Teminal Emulation")));
    // A box that has had no lines added reports an empty list, not one empty line.
    EXPECT_TRUE(box.DynamicLines().isEmpty());
    // The logo: a drawn picture of its own size, not an empty or one-colour square.
    const QImage logo = child<QLabel>(&box, "Image1")->pixmap().toImage();
    ASSERT_EQ(logo.size(), QSize(TfrmHelpAbout::kLogoSide, TfrmHelpAbout::kLogoSide));
    QSet<QRgb> colours;
    // Every second pixel in each direction is sampled, and the set keeps only distinct colours.
    // More than 20 of them rules out a blank or single-colour square.
    for (int y = 0; y < logo.height(); y += 2) {
        for (int x = 0; x < logo.width(); x += 2) {
            colours.insert(logo.pixel(x, y));
        }
    }
    EXPECT_GT(colours.size(), 20);
    EXPECT_EQ(qAlpha(logo.pixel(0, 0)), 0) << "rounded corners";
    // Two rows down at the middle of the top edge lies inside the rounded background, so that
    // pixel is fully opaque.
    EXPECT_EQ(qAlpha(logo.pixel(logo.width() / 2, 2)), 255);
    for (const QString &line :
         HelpAbout::MainWindowLines(QString(), QStringLiteral("lab"), QStringLiteral("/c/orva.inf"))) {
        box.addDynamicLine(line);
    }
    EXPECT_EQ(box.DynamicLines(), (QStringList{QStringLiteral("Primary Image Server : <not assigned>"),
                                               QStringLiteral("Primary Host: lab"),
                                               QStringLiteral("Configuration File: /c/orva.inf")}));
    // Only the image server line is checked here. A given server name is shown unchanged in place
    // of the placeholder.
    EXPECT_EQ(HelpAbout::MainWindowLines(QStringLiteral("//srv/img"), QString(), QString()).first(),
              QStringLiteral("Primary Image Server : //srv/img"));
}
