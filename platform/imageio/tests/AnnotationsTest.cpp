// The annotation engine: marks drawn with the mouse at one zoom look the same at every zoom and
// after a save and reload (golden images); corrupt files are refused whole; the page bookkeeping,
// the stream form and the callbacks.
#include "platform/imageio/Annotations.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace orva::imageio;
using namespace orva::imageio::anno;

namespace {

// Builds one QGuiApplication for the whole test process on first call and reuses it afterwards.
// argc and argv are static because Qt keeps references to them for as long as the application
// object lives. QPainter and font use in the tests below need that object.
void ensureGuiApp() {
    static int argc = 1;
    static char name[] = "annotations";
    static char *argv[] = {name, nullptr};
    static QGuiApplication *app = [] {
        // The platform plugin is chosen when the application is constructed, so the variable must
        // be set first. With "offscreen" the tests run without a display.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QGuiApplication(argc, argv);
    }();
    (void)app;
}

// Returns the permission bits, including the setuid, setgid and sticky bits that 07777 keeps, or
// -1 when stat fails. A missing file therefore never compares equal to a real mode.
int modeOf(const QString &file) {
    struct stat st;
    return ::stat(QFile::encodeName(file).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

// Each test gets a fresh temporary directory, which is removed with everything in it when the
// fixture is destroyed. Files from one test cannot leak into another.
class Annotations : public ::testing::Test {
protected:
    void SetUp() override {
        ensureGuiApp();
        // An ASSERT in SetUp ends the test before its body runs, so no test writes to an invalid
        // path.
        ASSERT_TRUE(m_dir.isValid());
    }
    QString path(const QString &name) const { return m_dir.filePath(name); }
    QTemporaryDir m_dir;
};

// Draws with the mouse as a control would, the view at the given origin and zoom.
void drag(AnnotationEngine &e, const View &v, QPoint from, QPoint to, int steps = 4) {
    // The view is set before the first mouse event so that every screen point is mapped with this
    // origin and zoom. With 4 steps from (20,20) to (120,60), the moves go to (45,30), (70,40),
    // (95,50) and (120,60).
    e.setView(v);
    e.mouse(kLeftDown, PackPoint(from.x(), from.y()));
    for (int i = 1; i <= steps; ++i) {
        const QPoint p = from + (to - from) * i / steps;
        e.mouse(kMouseMove, PackPoint(p.x(), p.y()));
    }
    e.mouse(kLeftUp, PackPoint(to.x(), to.y()));
}

// A white 240 by 160 canvas, drawn with the given origin and zoom and the other view fields zero.
// Pixels are compared exactly, so size and background must stay as they are for the golden images.
QImage render(AnnotationEngine &e, double zoom, QPoint origin = {}) {
    QImage img(240, 160, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    e.draw(p, View{origin.x(), origin.y(), 0, 0, 0, zoom});
    return img;
}

// Four marks of every kind without text (text depends on fonts), drawn at zoom 2 from origin 10,5.
void drawSample(AnnotationEngine &e) {
    // The view's zoom is 2 and its origin is (10,5): the first line, dragged from (20,20) to
    // (120,60), lands on picture points (20/2+10, 20/2+5) = (20,15) and (70,35). Each tool or
    // colour command applies to the drags after it. The first line keeps the starting colour,
    // which the reload checks read as red.
    const View v{10, 5, 0, 0, 0, 2.0};
    e.menu(CmdLine);
    drag(e, v, {20, 20}, {120, 60});
    e.menu(CmdRectangle);
    e.menu(CmdBlue);
    drag(e, v, {40, 80}, {140, 140});
    e.menu(CmdHighlight);
    e.menu(CmdGreen);
    drag(e, v, {150, 20}, {220, 60});
    e.menu(CmdFreehand);
    e.menu(CmdBlack);
    drag(e, v, {160, 100}, {220, 150}, 6);
    // Ends on the select tool, so a later drag on this engine moves marks rather than drawing one.
    e.menu(CmdSelect);
}

QString goldenPath(const QString &name) {
    // If ORVA_SOURCE_DIR is unset, the path starts at the filesystem root. No golden image is
    // found there, and the comparison fails with its message.
    return QString::fromLocal8Bit(qgetenv("ORVA_SOURCE_DIR")) +
           QStringLiteral("/platform/imageio/tests/golden/") + name;
}

// Golden images are regenerated on purpose with ORVA_REGENERATE_GOLDEN=1.
void expectGolden(const QImage &image, const QString &name) {
    const QString file = goldenPath(name);
    // In this mode the image is written and the test returns without comparing, so every view
    // passes whatever it draws.
    if (qEnvironmentVariableIsSet("ORVA_REGENERATE_GOLDEN")) {
        QDir().mkpath(QFileInfo(file).absolutePath());
        ASSERT_TRUE(image.save(file));
        return;
    }
    const QImage golden(file);
    ASSERT_FALSE(golden.isNull()) << "missing golden image " << file.toStdString();
    // The golden image is converted to the format render() produces, so both are compared in one
    // format.
    EXPECT_EQ(golden.convertToFormat(QImage::Format_RGB32), image) << name.toStdString();
}

} // namespace

// x goes in the low 16 bits and y in the high 16 bits, each clamped to the int16 range. (10,20)
// gives 0x0014000A. (-1,-2) gives the two's complement halves 0xFFFEFFFF. 40000 clamps to 0x7FFF
// (32767), and -40000 clamps to 0x8000 (-32768).
TEST(AnnotationPoints, PackedAsTwoSigned16BitHalves) {
    struct Case {
        int x, y;
        std::uint32_t packed;
        QPoint back;
    } cases[] = {
        {10, 20, 0x0014000Au, {10, 20}},       {0, 0, 0u, {0, 0}},
        {-1, -2, 0xFFFEFFFFu, {-1, -2}},       {40000, 70000, 0x7FFF7FFFu, {32767, 32767}},
        {-40000, 5, 0x00058000u, {-32768, 5}},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(PackPoint(c.x, c.y), c.packed) << c.x << "," << c.y;
        // Unpacking gives back the clamped value, not the value passed in, so out-of-range points
        // come back on the int16 edge.
        EXPECT_EQ(UnpackPoint(c.packed), c.back) << c.x << "," << c.y;
    }
}

TEST_F(Annotations, MarksLookTheSameAtEveryZoomAndAfterASaveAndReload) {
    const QString file = path("scan.ant");
    // An engine with no control, no settings file and no callbacks.
    AnnotationEngine drawn(nullptr, QString(), {});
    drawSample(drawn);
    ASSERT_EQ(drawn.marks().size(), 4u);
    EXPECT_EQ(drawn.marks()[0].points, (QList<QPoint>{{20, 15}, {70, 35}})) << "screen / zoom + origin";
    // The marks are saved under page 3, so the load of page 0 below must find nothing in the same
    // file.
    ASSERT_EQ(drawn.save(3, file), kOk);

    AnnotationEngine loaded(nullptr, QString(), {});
    ASSERT_EQ(loaded.load(3, file), kOk);
    ASSERT_EQ(loaded.marks().size(), drawn.marks().size());
    for (std::size_t i = 0; i < drawn.marks().size(); ++i)
        EXPECT_EQ(loaded.marks()[i], drawn.marks()[i]) << i;

    const struct {
        double zoom;
        QPoint origin;
        const char *golden;
    } views[] = {{0.5, {0, 0}, "marks-zoom50.png"},
                 {1.0, {0, 0}, "marks-zoom100.png"},
                 {2.0, {10, 5}, "marks-zoom200.png"}};
    for (const auto &v : views) {
        // The engine that drew the marks is the reference. The reloaded engine must match it pixel
        // for pixel before the image is checked against its golden.
        const QImage before = render(drawn, v.zoom, v.origin);
        EXPECT_EQ(render(loaded, v.zoom, v.origin), before) << v.golden;
        expectGolden(before, QLatin1String(v.golden));
    }
    // The line's middle at zoom 1 is at its picture coordinates, in the mark's colour.
    EXPECT_EQ(render(loaded, 1.0).pixelColor(45, 25), QColor(Qt::red));
    // The same mark at zoom 2 from the drawing origin is back where the mouse drew it.
    EXPECT_EQ(render(loaded, 2.0, {10, 5}).pixelColor(70, 40), QColor(Qt::red));

    AnnotationEngine otherPage(nullptr, QString(), {});
    ASSERT_EQ(otherPage.load(0, file), kOk);
    EXPECT_TRUE(otherPage.marks().empty()) << "each load names its page";
}

TEST_F(Annotations, CorruptFilesAreRefusedWholeAndChangeNothing) {
    AnnotationEngine e(nullptr, QString(), {});
    drawSample(e);
    const auto before = e.marks();
    // The engine's own marks, written and parsed back, show that a well-formed file is accepted.
    // Each refusal below then comes from its one change.
    const QByteArray good = annotationFileText({{0, before}});
    std::map<int, std::vector<Mark>> pages;
    ASSERT_EQ(parseAnnotationFile(good, pages), kOk);
    const QByteArray mark = R"({"kind":"line","name":"a","color":"#ff0000","width":2,"points":[0,0,5,5]})";
    auto file = [](const QByteArray &pagesJson) {
        return QByteArray(R"({"format":"orva-annotations","version":1,"pages":)") + pagesJson + "}";
    };
    auto page = [](const QByteArray &marks, const QByteArray &number = "0") {
        return "[{\"page\":" + number + ",\"marks\":[" + marks + "]}]";
    };
    // Each bad case differs from this parsing template by a single edit, so the named fault is the
    // only reason for the refusal.
    ASSERT_EQ(parseAnnotationFile(file(page(mark)), pages), kOk) << "the template itself is good";
    const struct {
        const char *why;
        QByteArray text;
    } cases[] = {
        {"not JSON", "garbage"},
        {"truncated", good.left(good.size() / 2)},
        {"another format", R"({"format":"other","version":1,"pages":[]})"},
        {"a later version", R"({"format":"orva-annotations","version":2,"pages":[]})"},
        {"pages not a list", file("{}")},
        {"negative page", file(page(mark, "-1"))},
        {"page beyond 16 bits", file(page(mark, "65536"))},
        {"page twice", file(R"([{"page":0,"marks":[]},{"page":0,"marks":[]}])")},
        {"unknown kind", file(page(QByteArray(mark).replace("line", "blob")))},
        {"odd coordinates", file(page(QByteArray(mark).replace("0,0,5,5", "0,0,5")))},
        {"three points for a line", file(page(QByteArray(mark).replace("0,0,5,5", "0,0,5,5,6,6")))},
        {"fractional coordinate", file(page(QByteArray(mark).replace("0,0,5,5", "0.5,0,5,5")))},
        {"coordinate far out", file(page(QByteArray(mark).replace("0,0,5,5", "0,0,5,99999999")))},
        {"no width", file(page(QByteArray(mark).replace("\"width\":2,", "")))},
        {"zero width", file(page(QByteArray(mark).replace("\"width\":2", "\"width\":0")))},
        {"bad colour", file(page(QByteArray(mark).replace("#ff0000", "red")))},
        {"name not text", file(page(QByteArray(mark).replace("\"a\"", "5")))},
    };
    for (const auto &c : cases) {
        // The map starts with page 7. After a refused parse that entry must still be there,
        // showing the output is left as it was and not replaced.
        std::map<int, std::vector<Mark>> out{{7, {}}};
        EXPECT_EQ(parseAnnotationFile(c.text, out), ErrCorrupt) << c.why;
        EXPECT_EQ(out.count(7), 1u) << c.why << ": nothing replaced";
        // The same text goes through a file, so that load and save are checked on the path the
        // viewer uses.
        QFile f(path("bad.ant"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(c.text);
        f.close();
        EXPECT_EQ(e.load(0, path("bad.ant")), ErrCorrupt) << c.why;
        EXPECT_EQ(e.marks().size(), before.size()) << c.why << ": the shown marks stay";
        // Saving over a file that cannot be parsed is refused with ErrCorrupt, so the marks the
        // file holds are not lost.
        EXPECT_EQ(e.save(0, path("bad.ant")), ErrCorrupt)
            << c.why << ": a file not understood is not overwritten";
    }
}

TEST_F(Annotations, SavingOnePageKeepsTheOthersAndPagesFollowRemovalsAndInsertions) {
    const QString file = path("form.ant");
    AnnotationEngine e(nullptr, QString(), {});
    Mark m;
    m.points = {{1, 1}, {9, 9}};
    for (int page : {0, 1, 2}) {
        e.clear();
        // Pen width page+1 tags each page's single mark, so widthOn reveals where a page's marks
        // ended up after each move.
        m.penWidth = page + 1;
        e.add(m);
        ASSERT_EQ(e.save(page, file), kOk);
    }
    auto widthOn = [&](int page) {
        AnnotationEngine r(nullptr, QString(), {});
        EXPECT_EQ(r.load(page, file), kOk);
        // A page without marks reads as width 0.
        return r.marks().empty() ? 0 : r.marks()[0].penWidth;
    };
    EXPECT_EQ(widthOn(0), 1);
    EXPECT_EQ(widthOn(2), 3);
    // Removing page 1 drops its mark (width 2) and moves page 2's mark (width 3) down to page 1.
    ASSERT_EQ(RemoveAnnotation(nullptr, 1, file), kOk);
    EXPECT_EQ(widthOn(1), 3) << "the page after the removed one moved down";
    EXPECT_EQ(widthOn(2), 0);
    // Inserting at 0 shifts every page up by one: page 0 is empty, width 1 is on page 1 and width
    // 3 is on page 2.
    ASSERT_EQ(InsertAnnotation(nullptr, 0, file), kOk);
    EXPECT_EQ(widthOn(0), 0) << "room made for an inserted page";
    EXPECT_EQ(widthOn(1), 1);
    EXPECT_EQ(widthOn(2), 3);
    EXPECT_EQ(RemoveAnnotation(nullptr, 0, path("none.ant")), kOk) << "a missing file has nothing to move";
    EXPECT_FALSE(QFileInfo::exists(path("none.ant")));
    e.clear();
    EXPECT_EQ(e.save(0, path("empty.ant")), kOk);
    EXPECT_FALSE(QFileInfo::exists(path("empty.ant"))) << "no file is made for no annotations";
}

// The x of the first point identifies a mark in marksOn. A colour can be given so that two marks
// differ only in colour.
Mark lineAt(int x, QColor color = Qt::red) {
    Mark m;
    m.color = color;
    m.points = {{x, 1}, {x + 8, 9}};
    return m;
}

// The x of every mark of a page as the file holds it, in order.
QList<int> marksOn(const QString &file, int page) {
    AnnotationEngine r(nullptr, QString(), {});
    QList<int> xs;
    // A failed load, such as a missing file, gives an empty list.
    if (r.load(page, file) == kOk)
        for (const Mark &m : r.marks())
            xs << m.points[0].x();
    return xs;
}

// Two viewers on one form: what either leaves unchanged is never written, so neither erases what the
// other saved; what each changed joins what the file holds when it writes.
TEST_F(Annotations, ViewersWriteOnlyWhatTheyChangedIntoWhatTheFileHoldsThen) {
    const QString file = path("shared.ant");
    AnnotationEngine a(nullptr, QString(), {}), b(nullptr, QString(), {});
    // Both show page 0 of a form without marks; B draws and moves on; A moves on unchanged.
    ASSERT_EQ(a.load(0, file), ErrOpen) << "no file yet: nothing to show";
    b.add(lineAt(10));
    ASSERT_TRUE(b.changed());
    ASSERT_EQ(b.save(0, file), kOk);
    EXPECT_FALSE(b.changed()) << "saved: nothing left to write";
    EXPECT_FALSE(a.changed());
    // A changed nothing, so its save writes nothing, and B's mark written a moment before
    // survives.
    ASSERT_EQ(a.save(0, file), kOk);
    EXPECT_EQ(marksOn(file, 0), QList<int>{10}) << "A left the page as shown: B's mark stays";

    // Both on page 1 with B's mark there; each adds one, A also takes B's away.
    ASSERT_EQ(b.save(0, file), kOk);
    // Both engines start page 1 empty. B adds 20 and saves, then A and B each load [20].
    a.clear();
    b.clear();
    b.add(lineAt(20));
    ASSERT_EQ(b.save(1, file), kOk);
    ASSERT_EQ(a.load(1, file), kOk);
    b.clear();
    ASSERT_EQ(b.load(1, file), kOk);
    a.add(lineAt(30));
    b.add(lineAt(40));
    ASSERT_EQ(b.save(1, file), kOk);
    a.menu(CmdClearPage);
    a.add(lineAt(50));
    // The file then holds [20,40]. A showed [20] and now has [50]: 20 is removed, 50 is added and
    // B's 40 is kept, giving [40,50]. A's 30 was added and cleared before the save, so it never
    // reaches the file.
    ASSERT_EQ(a.save(1, file), kOk);
    EXPECT_EQ(marksOn(file, 1), (QList<int>{40, 50})) << "A's removal and addition, B's addition";
    EXPECT_EQ(marksOn(file, 0), QList<int>{10}) << "the other page untouched";

    // A page whose marks were never read (the file did not answer) is unknown, not empty: marks
    // drawn there join what the file has; leaving it unchanged writes nothing.
    AnnotationEngine unknown(nullptr, QString(), {});
    // An engine that never loaded page 0 has nothing to write, so the file keeps [10]. A mark
    // added afterwards is appended to what the file holds.
    ASSERT_EQ(unknown.save(0, file), kOk);
    EXPECT_EQ(marksOn(file, 0), QList<int>{10});
    unknown.add(lineAt(60));
    ASSERT_EQ(unknown.save(0, file), kOk);
    EXPECT_EQ(marksOn(file, 0), (QList<int>{10, 60}));
}

// mergeMarks takes the file's current marks, the marks this viewer was shown and the marks it has
// now. It removes from the file what was shown but is gone, and appends what is new. In "changed
// colour", p was shown and is gone, pBlue is new and s is kept, so the result is {s, pBlue}.
TEST(AnnotationMerge, ColleaguesAndOwnChangesBothStay) {
    const Mark p = lineAt(1), q = lineAt(2), r = lineAt(3), s = lineAt(4);
    const Mark pBlue = lineAt(1, Qt::blue);
    struct Case {
        const char *what;
        std::vector<Mark> now, entered, mine, merged;
    } cases[] = {
        {"nothing changed", {p, q}, {p}, {p}, {p, q}},
        {"added", {p, q}, {p}, {p, r}, {p, q, r}},
        {"removed", {p, q}, {p, q}, {q}, {q}},
        {"removed by the other already", {q}, {p, q}, {q}, {q}},
        {"changed colour", {p, s}, {p}, {pBlue}, {s, pBlue}},
        {"one of two equal marks removed", {p, p}, {p, p}, {p}, {p}},
        {"never shown", {p, q}, {}, {r}, {p, q, r}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(mergeMarks(c.now, c.entered, c.mine), c.merged) << c.what;
}

// A writer that replaces the file between this one's read and its rename does not lose its pages:
// the change is made again on what it wrote.
TEST_F(Annotations, AnEditMadeAgainWhenTheFileChangedUnderTheWriter) {
    const QString file = path("raced.ant");
    // First write: page 0 holds one mark at x 1.
    ASSERT_EQ(editAnnotationFile(file,
                                 [](AnnotationPages &pages) {
                                     pages[0] = {lineAt(1)};
                                     return kOk;
                                 }),
              kOk);
    int tries = 0;
    const std::int16_t code = editAnnotationFile(file, [&](AnnotationPages &pages) {
        if (++tries == 1) {
            // The colleague's write lands while this one is on its way.
            QFile other(file);
            EXPECT_TRUE(other.open(QIODevice::WriteOnly | QIODevice::Truncate));
            other.write(annotationFileText({{0, {lineAt(1)}}, {2, {lineAt(7)}}}));
        }
        // Setting page 1 outright gives the same result each time the change runs, which a change
        // rerun on a changed file relies on.
        pages[1] = {lineAt(5)};
        return kOk;
    });
    ASSERT_EQ(code, kOk);
    EXPECT_EQ(tries, 2);
    EXPECT_EQ(marksOn(file, 0), QList<int>{1});
    EXPECT_EQ(marksOn(file, 1), QList<int>{5});
    EXPECT_EQ(marksOn(file, 2), QList<int>{7});
    // A change that refuses writes nothing and answers its code.
    EXPECT_EQ(editAnnotationFile(path("refused.ant"), [](AnnotationPages &) { return ErrPage; }), ErrPage);
    EXPECT_FALSE(QFileInfo::exists(path("refused.ant")));
}

// Annotation files sit beside the scans on the image share: colleagues must read them.
TEST_F(Annotations, NewFilesTakeTheSharesModeAndExistingOnesKeepTheirs) {
    AnnotationEngine e(nullptr, QString(), {});
    drawSample(e);
    const QString share = path("share");
    ASSERT_TRUE(QDir().mkdir(share));
    // The share directory is made group-writable, as a shared folder is.
    ASSERT_EQ(::chmod(QFile::encodeName(share).constData(), 0775), 0);
    const QString fresh = share + "/fresh.ant";
    // With umask 002 a new file gets 0666 & ~002 = 0664. The old umask is restored before any
    // ASSERT, so a failure cannot leave the process with the test's mask.
    const mode_t umaskBefore = ::umask(002);
    const std::int16_t saved = e.save(0, fresh);
    ::umask(umaskBefore);
    ASSERT_EQ(saved, kOk);
    EXPECT_EQ(modeOf(fresh), 0664) << "group-readable, as the share's umask gives";
    // A mode set by hand on an existing file must survive a later save of another page.
    ASSERT_EQ(::chmod(QFile::encodeName(fresh).constData(), 0640), 0);
    ASSERT_EQ(e.save(1, fresh), kOk);
    EXPECT_EQ(modeOf(fresh), 0640);
}

TEST_F(Annotations, StreamsHoldAnyNumberOfMarks) {
    AnnotationEngine e(nullptr, QString(), {});
    Mark m;
    m.kind = MarkKind::Freehand;
    // 3000 freehand marks of three points each, enough that the stream text passes 15000 bytes.
    for (int i = 0; i < 3000; ++i) {
        m.points = {{i, 0}, {i, 10}, {i + 1, 20}};
        e.add(m);
    }
    const QByteArray text = e.saveStream(0);
    EXPECT_GT(text.size(), 15000) << "no fixed buffer limits the stream";
    AnnotationEngine back(nullptr, QString(), {});
    ASSERT_EQ(back.loadStream(0, text), kOk);
    EXPECT_EQ(back.marks().size(), 3000u);
    EXPECT_EQ(back.marks().back(), e.marks().back());
    // A stream without the expected content is refused, and the 3000 marks already shown stay.
    EXPECT_EQ(back.loadStream(0, "{}"), ErrCorrupt);
    EXPECT_EQ(back.marks().size(), 3000u);
}

TEST_F(Annotations, CallbacksSeeEveryDrawAndTheBeforeDrawFlag) {
    int control = 0;
    std::vector<std::string> calls;
    bool allow = true;
    Callbacks cb;
    // beforeDraw receives the control pointer the engine was built with and a pass number: 1 for
    // draw and 2 for drawWhole in the calls checked below. It is handed flag 1, and setting flag
    // to 0 refuses the mark.
    cb.beforeDraw = [&](void *c, std::int32_t pass, std::int16_t &flag, const QString &name) {
        EXPECT_EQ(c, &control);
        EXPECT_EQ(flag, 1) << "the engine always offers the mark";
        calls.push_back("before " + name.toStdString() + " " + std::to_string(pass));
        flag = allow ? 1 : 0;
        return 1;
    };
    cb.afterDraw = [&](void *, const QString &name) {
        calls.push_back("after " + name.toStdString());
        return 1;
    };
    cb.customDraw = [&](void *, QPainter &p, const QString &name, int x, int y, int xx, int yy) {
        calls.push_back("custom " + name.toStdString());
        // The rectangle runs from (x,y) to one short of (xx,yy). The stamp from (10,10) to (20,20)
        // at zoom 1 covers pixel (15,15).
        p.fillRect(QRect(QPoint(x, y), QPoint(xx - 1, yy - 1)), Qt::magenta);
        return 1;
    };
    cb.hardDraw = [&](void *, QImage *bitmap, const QString &name, int, int, int, int) {
        calls.push_back("hard " + name.toStdString() + (bitmap ? " bitmap" : ""));
        return 1;
    };
    AnnotationEngine e(&control, QString(), cb);
    Mark stamp;
    stamp.kind = MarkKind::Custom;
    stamp.name = QStringLiteral("stamp");
    stamp.points = {{10, 10}, {20, 20}};
    e.add(stamp);
    QImage shown = render(e, 1.0);
    EXPECT_EQ(shown.pixelColor(15, 15), QColor(Qt::magenta));
    EXPECT_EQ(calls, (std::vector<std::string>{"before stamp 1", "custom stamp", "after stamp"}));
    calls.clear();
    QImage page(50, 50, QImage::Format_RGB32);
    QPainter p(&page);
    // drawWhole calls hardDraw with a bitmap instead of customDraw.
    e.drawWhole(p, View{});
    // The painter is ended before its image is read or destroyed.
    p.end();
    EXPECT_EQ(calls, (std::vector<std::string>{"before stamp 2", "hard stamp bitmap", "after stamp"}));
    calls.clear();
    allow = false;
    shown = render(e, 1.0);
    // A refused mark gets neither customDraw nor afterDraw, so only the before call is recorded.
    EXPECT_EQ(shown.pixelColor(15, 15), QColor(Qt::white)) << "a mark refused before drawing is not drawn";
    EXPECT_EQ(calls, (std::vector<std::string>{"before stamp 1"}));
}

TEST_F(Annotations, EditingWithTheMouseAndTheMenu) {
    int done = 0;
    std::vector<std::pair<bool, std::int32_t>> clicks;
    QString noteText = QStringLiteral("Check this");
    Callbacks cb;
    cb.done = [&](void *) { return ++done, 1; };
    cb.click = [&](void *, bool selecting, std::int32_t object) { clicks.push_back({selecting, object}); };
    cb.askText = [&](void *, const QString &) { return noteText; };
    int control = 0;
    AnnotationEngine e(&control, QString(), cb);
    const View v{};
    e.menu(CmdLine);
    // A drag that does not move creates no mark and does not call done.
    drag(e, v, {10, 10}, {10, 10});
    EXPECT_TRUE(e.marks().empty()) << "a click without a drag draws nothing";
    drag(e, v, {10, 10}, {50, 10});
    ASSERT_EQ(e.marks().size(), 1u);
    EXPECT_EQ(done, 1);

    // A drawing cut short by the rubber band switch is dropped.
    e.setView(v);
    e.mouse(kLeftDown, PackPoint(60, 60));
    e.mouse(kMouseMove, PackPoint(90, 90));
    // Switching the rubber band off between press and release drops the mark being drawn.
    e.rubberBandOff();
    e.mouse(kLeftUp, PackPoint(90, 90));
    EXPECT_EQ(e.marks().size(), 1u);

    // Right button: selects what is under it whatever the tool.
    e.mouse(kRightDown, PackPoint(30, 11));
    e.mouse(kRightUp, PackPoint(30, 11));
    ASSERT_EQ(clicks.size(), 1u);
    EXPECT_EQ(clicks[0], std::make_pair(true, e.marks()[0].id));
    e.menu(CmdRed);
    e.menu(CmdDelete);
    EXPECT_TRUE(e.marks().empty());

    e.menu(CmdNote);
    // The note tool asks for text through askText. Once that answer is empty, the second note is
    // dropped.
    drag(e, v, {5, 5}, {5, 5});
    ASSERT_EQ(e.marks().size(), 1u);
    EXPECT_EQ(e.marks()[0].text, noteText);
    noteText.clear();
    drag(e, v, {100, 100}, {100, 100});
    EXPECT_EQ(e.marks().size(), 1u) << "a note left without text is dropped";

    // Moving a selected mark, then clearing the page.
    e.menu(CmdSelect);
    const QPoint at = e.marks()[0].points[0];
    // The selected mark is grabbed at (2,2) inside its first point and dragged by (10,20), so it
    // moves by exactly that offset.
    drag(e, v, at + QPoint(2, 2), at + QPoint(12, 22));
    EXPECT_EQ(e.marks()[0].points[0], at + QPoint(10, 20));
    const int before = done;
    // Clearing the page removes every mark and calls done once more.
    e.menu(CmdClearPage);
    EXPECT_TRUE(e.marks().empty());
    EXPECT_EQ(done, before + 1);
    const auto items = e.menuItems();
    EXPECT_TRUE(std::any_of(items.begin(), items.end(),
                            [](const MenuItem &i) { return i.command == CmdSelect && i.checked; }));
}

TEST_F(Annotations, TheSettingsFileKeepsTheChosenColour) {
    const QString ini = path("vis_anno.ini");
    {
        AnnotationEngine e(nullptr, ini, {});
        e.menu(CmdBlue);
    }
    AnnotationEngine again(nullptr, ini, {});
    EXPECT_EQ(again.color(), QColor(Qt::blue));
}

TEST_F(Annotations, EntryPointsAddressOneEnginePerControl) {
    int a = 0, b = 0;
    // Each control pointer has its own engine, so marks on a do not appear on b.
    InitAnnotation(&a, &a, QString());
    InitAnnotation(&b, &b, QString());
    Mark m;
    m.points = {{0, 0}, {4, 4}};
    Engine(&a)->add(m);
    EXPECT_EQ(AnnotationCount(&a), 1);
    EXPECT_TRUE(IsAnnotation(&a));
    // b has an engine but no marks yet, and IsAnnotation answers false for it.
    EXPECT_FALSE(IsAnnotation(&b));
    const QByteArray text = StreamSaveAnnotation(&a, 0);
    // Marks move between controls through the stream text: a's single mark is loaded into b.
    EXPECT_EQ(StreamLoadAnnotation(&b, 0, text), kOk);
    EXPECT_EQ(AnnotationCount(&b), 1);
    ClearAnnotation(&a);
    EXPECT_EQ(AnnotationCount(&a), 0);
    DestroyAnnotation(&a);
    DestroyAnnotation(&b);
    // After DestroyAnnotation the control has no engine, so loading answers ErrArgument and reads
    // nothing.
    EXPECT_FALSE(AnnotationStarted(&a));
    EXPECT_EQ(LoadAnnotation(&a, 0, path("x.ant")), ErrArgument) << "no engine, nothing loaded";
}
