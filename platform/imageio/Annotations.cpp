// The annotation engine: marks kept per control, drawn with QPainter, stored as JSON text.
#include "platform/imageio/Annotations.h"

#include "platform/imageio/ImageIoLibrary.h"

#include <QFileInfo>
#include <QFontMetrics>
#include <QHash>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QSettings>

#include <algorithm>
#include <cmath>
#include <map>

namespace orva::imageio::anno {

namespace {

// Limits enforced on reading: file size, marks per page, points per mark, coordinate magnitude,
// pen width, text length and page number. kHitTolerance is divided by the zoom before hit-testing.
constexpr qint64 kMaxFileBytes = 16ll << 20;
constexpr int kMaxMarks = 10000;
constexpr int kMaxPoints = 10000;
constexpr int kMaxCoordinate = 1000000;
constexpr int kMaxPenWidth = 1000;
constexpr int kMaxText = 4096;
constexpr int kMaxPage = 65535;
constexpr int kHitTolerance = 4; // screen pixels
const char kFormat[] = "orva-annotations";

struct KindName {
    MarkKind kind;
    const char *name;
    const char *label;
};
// Each kind has its name in the file and the label used for default mark names; markFromJson
// accepts exactly these names.
constexpr KindName kKinds[] = {
    {MarkKind::Line, "line", "Line"},
    {MarkKind::Rectangle, "rectangle", "Rectangle"},
    {MarkKind::Highlight, "highlight", "Highlight"},
    {MarkKind::Freehand, "freehand", "Freehand"},
    {MarkKind::Note, "note", "Note"},
    {MarkKind::Custom, "custom", "Custom"},
};

// A kind missing from the table falls back to the first entry, Line.
const KindName &kindInfo(MarkKind k) {
    for (const KindName &n : kKinds)
        if (n.kind == k)
            return n;
    return kKinds[0];
}

// Gives the number of points a kind must have; 0 means two or more, as markFromJson checks.
int pointsWanted(MarkKind k) {
    switch (k) {
    case MarkKind::Note:
        return 1;
    case MarkKind::Freehand:
        return 0; // two or more
    default:
        return 2;
    }
}

// A note's penWidth serves as its font's pixel size, with a minimum of 1.
QFont noteFont(int pixelSize) {
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPixelSize(std::max(1, pixelSize));
    return f;
}

// A note's box in picture pixels: its text at its size, with a margin.
QRect noteBox(const Mark &m) {
    const QFontMetrics fm(noteFont(m.penWidth));
    // Empty text is measured as a space, so an empty note still has a box that can be drawn and
    // hit.
    const QSize text = fm.size(0, m.text.isEmpty() ? QStringLiteral(" ") : m.text);
    // penWidth 20 gives a pad of 5 on each side; widths below 8 give 1.
    const int pad = std::max(1, m.penWidth / 4);
    // value(0) yields the origin for a note that has no points.
    return QRect(m.points.value(0), QSize(text.width() + 2 * pad, text.height() + 2 * pad));
}

QRect bounds(const Mark &m) {
    if (m.kind == MarkKind::Note)
        return noteBox(m);
    if (m.points.isEmpty())
        return {};
    // Finds the smallest rectangle holding every point, inclusive, so points 2 and 5 on x give a
    // width of 4.
    int l = m.points[0].x(), r = l, t = m.points[0].y(), b = t;
    for (const QPoint &p : m.points) {
        l = std::min(l, p.x());
        r = std::max(r, p.x());
        t = std::min(t, p.y());
        b = std::max(b, p.y());
    }
    return QRect(QPoint(l, t), QPoint(r, b));
}

double distanceToSegment(QPointF p, QPointF a, QPointF b) {
    const QPointF d = b - a;
    const double len2 = d.x() * d.x() + d.y() * d.y();
    // t projects p onto the line and is clamped to the segment, so beyond an end the end point is
    // measured; a zero-length segment measures to a. For a (0,0), b (10,0) and p (15,3), t is 1.5,
    // clamped to 1, giving a distance of about 5.83.
    double t = len2 > 0 ? ((p - a).x() * d.x() + (p - a).y() * d.y()) / len2 : 0;
    t = std::clamp(t, 0.0, 1.0);
    const QPointF c = a + t * d - p;
    return std::sqrt(c.x() * c.x() + c.y() * c.y());
}

bool hits(const Mark &m, QPoint p, double tolerance) {
    switch (m.kind) {
    case MarkKind::Line:
    case MarkKind::Freehand:
        // A line or stroke is hit within the tolerance plus half the pen width of any of its
        // segments.
        for (int i = 1; i < m.points.size(); ++i)
            if (distanceToSegment(p, m.points[i - 1], m.points[i]) <= tolerance + m.penWidth / 2.0)
                return true;
        return false;
    case MarkKind::Rectangle: {
        const QRect r = bounds(m).normalized();
        // A rectangle is hit only on its frame band. For corners (0,0) to (100,100) with tolerance
        // 4 and pen 2, outer spans -4 to 104 and inner spans 6 to 94, so (50,50) misses and (2,50)
        // hits.
        const QRect outer = r.adjusted(-tolerance, -tolerance, tolerance, tolerance);
        const QRect inner = r.adjusted(tolerance + m.penWidth, tolerance + m.penWidth,
                                       -tolerance - m.penWidth, -tolerance - m.penWidth);
        return outer.contains(p) && !inner.contains(p);
    }
    // Highlights, notes and custom marks are hit anywhere inside their box.
    default:
        return bounds(m).normalized().contains(p);
    }
}

QColor parseColor(const QString &text) {
    // Only #RRGGBB or #AARRGGBB text is accepted. Anything else gives an invalid colour, which
    // markFromJson rejects and the constructor ignores.
    if (!text.startsWith(QLatin1Char('#')) || (text.size() != 7 && text.size() != 9))
        return {};
    return QColor::fromString(text);
}

QString colorText(const QColor &c) {
    // Opaque colours are written with six digits and others with alpha first: both forms
    // parseColor accepts, so colours round-trip.
    return c.alpha() == 255 ? c.name(QColor::HexRgb) : c.name(QColor::HexArgb);
}

bool wholeNumber(const QJsonValue &v, int limit, int &out) {
    if (!v.isDouble())
        return false;
    const double d = v.toDouble();
    // Refuses non-numbers, fractions and values beyond plus or minus limit, such as 2.5, or
    // 2000000 as a coordinate.
    if (d != std::floor(d) || d < -limit || d > limit)
        return false;
    out = static_cast<int>(d);
    return true;
}

// Fills m from one JSON object and fails on an unknown kind, a missing or over-long name,
// non-string or over-long text, an invalid colour, a width outside 1 to kMaxPenWidth, an
// odd-length or over-long point list, or the wrong point count. m.id is not set.
bool markFromJson(const QJsonValue &value, Mark &m) {
    if (!value.isObject())
        return false;
    const QJsonObject o = value.toObject();
    const QString kind = o.value(QLatin1String("kind")).toString();
    bool known = false;
    for (const KindName &n : kKinds)
        if (kind == QLatin1String(n.name)) {
            m.kind = n.kind;
            known = true;
        }
    if (!known)
        return false;
    const QJsonValue name = o.value(QLatin1String("name"));
    const QJsonValue text = o.value(QLatin1String("text"));
    // text may be absent; an absent value reads as an empty string.
    if (!name.isString() || name.toString().size() > 256 || (!text.isUndefined() && !text.isString()) ||
        text.toString().size() > kMaxText)
        return false;
    m.name = name.toString();
    m.text = text.toString();
    m.color = parseColor(o.value(QLatin1String("color")).toString());
    if (!m.color.isValid() || !wholeNumber(o.value(QLatin1String("width")), kMaxPenWidth, m.penWidth) ||
        m.penWidth < 1)
        return false;
    const QJsonValue pts = o.value(QLatin1String("points"));
    if (!pts.isArray())
        return false;
    const QJsonArray a = pts.toArray();
    // Points are stored flat as x, y, x, y, so an odd length cannot be a list of points.
    if (a.size() % 2 != 0 || a.size() / 2 > kMaxPoints)
        return false;
    m.points.clear();
    for (qsizetype i = 0; i < a.size(); i += 2) {
        int x = 0, y = 0;
        if (!wholeNumber(a[i], kMaxCoordinate, x) || !wholeNumber(a[i + 1], kMaxCoordinate, y))
            return false;
        m.points.append(QPoint(x, y));
    }
    const int wanted = pointsWanted(m.kind);
    return wanted ? m.points.size() == wanted : m.points.size() >= 2;
}

// The id is not written, so loading gives each mark a new id through add. text is written only
// when non-empty, matching its optional reading.
QJsonObject markToJson(const Mark &m) {
    QJsonArray pts;
    for (const QPoint &p : m.points) {
        pts.append(p.x());
        pts.append(p.y());
    }
    QJsonObject o{{QStringLiteral("kind"), QLatin1String(kindInfo(m.kind).name)},
                  {QStringLiteral("name"), m.name},
                  {QStringLiteral("color"), colorText(m.color)},
                  {QStringLiteral("width"), m.penWidth},
                  {QStringLiteral("points"), pts}};
    if (!m.text.isEmpty())
        o.insert(QStringLiteral("text"), m.text);
    return o;
}

// All or nothing: a single bad mark refuses the list, and marks is replaced only on success.
bool marksFromJson(const QJsonValue &value, std::vector<Mark> &marks) {
    if (!value.isArray() || value.toArray().size() > kMaxMarks)
        return false;
    std::vector<Mark> out;
    for (const QJsonValue &v : value.toArray()) {
        Mark m;
        if (!markFromJson(v, m))
            return false;
        out.push_back(std::move(m));
    }
    marks = std::move(out);
    return true;
}

QJsonArray marksToJson(const std::vector<Mark> &marks) {
    QJsonArray a;
    for (const Mark &m : marks)
        a.append(markToJson(m));
    return a;
}

// Accepts only an object document carrying this format name and version 1.
bool header(const QJsonDocument &doc) {
    const QJsonObject o = doc.object();
    return doc.isObject() && o.value(QLatin1String("format")).toString() == QLatin1String(kFormat) &&
           o.value(QLatin1String("version")).toInt() == 1;
}

// The format and version are added to every body written, so header accepts what this code writes.
QByteArray documentText(QJsonObject body) {
    body.insert(QStringLiteral("format"), QLatin1String(kFormat));
    body.insert(QStringLiteral("version"), 1);
    return QJsonDocument(body).toJson(QJsonDocument::Indented);
}

std::int16_t writeText(const QString &file, const QByteArray &text) {
    const Bytes data(text.begin(), text.end());
    return lib::writeFileAtomic(file, data);
}

// A mark's identity for merging: everything the file keeps of it.
QByteArray markKey(const Mark &m) {
    return QJsonDocument(markToJson(m)).toJson(QJsonDocument::Compact);
}

// Marks of `from` left after taking out one of each equal mark in `less`.
std::vector<Mark> without(const std::vector<Mark> &from, const std::vector<Mark> &less) {
    // Takes a multiset difference: from [A, A, B] less [A] leaves [A, B].
    QHash<QByteArray, int> count;
    for (const Mark &m : less)
        ++count[markKey(m)];
    std::vector<Mark> left;
    for (const Mark &m : from) {
        int &n = count[markKey(m)];
        if (n > 0)
            --n;
        else
            left.push_back(m);
    }
    return left;
}

} // namespace

// A three-way merge. now is the file's page, entered is the marks as loaded, and mine is the marks
// in memory. Marks removed since loading are taken out of the file's list, marks added are
// appended, and marks only the file has stay. For entered [A, B], mine [B, C] and now [A, B, D],
// the result is [B, D, C].
std::vector<Mark> mergeMarks(const std::vector<Mark> &now, const std::vector<Mark> &entered,
                             const std::vector<Mark> &mine) {
    std::vector<Mark> merged = without(now, without(entered, mine));
    for (Mark &m : without(mine, entered))
        merged.push_back(std::move(m));
    return merged;
}

std::int16_t editAnnotationFile(const QString &file,
                                const std::function<std::int16_t(AnnotationPages &)> &change) {
    if (file.isEmpty())
        return ErrArgument;
    // Another writer between this one's read and its rename: the change is made again on what
    // that one wrote.
    constexpr int kTries = 5;
    // The change is retried only while rewriteFile reports ErrChanged, at most five times. Any
    // other code ends the loop and is returned.
    std::int16_t code = ErrChanged;
    for (int attempt = 0; attempt < kTries && code == ErrChanged; ++attempt) {
        bool nothingToWrite = false;
        code = lib::rewriteFile(file, true, [&](Bytes &data) {
            AnnotationPages pages;
            // Existing content is parsed first. Content that does not parse aborts with the
            // parser's code instead of being replaced.
            if (!data.empty()) {
                const std::int16_t read =
                    parseAnnotationFile(QByteArray(reinterpret_cast<const char *>(data.data()),
                                                   static_cast<qsizetype>(data.size())),
                                        pages);
                if (read != kOk)
                    return read;
            }
            const std::int16_t changed = change(pages);
            if (changed != kOk)
                return changed;
            const bool anyMarks = std::any_of(pages.begin(), pages.end(),
                                              [](const auto &page) { return !page.second.empty(); });
            // When there was no content and no page has marks, nothing is to be written.
            // ErrArgument is handed back to rewriteFile, and the flag reports kOk to the caller.
            if (data.empty() && !anyMarks) {
                nothingToWrite = true;
                return ErrArgument;
            }
            // Pages left without marks are dropped by annotationFileText.
            const QByteArray text = annotationFileText(pages);
            data.assign(text.begin(), text.end());
            return kOk;
        });
        if (nothingToWrite)
            return kOk;
    }
    return code;
}

namespace {

// Moves the pages from `page` on by `by` (removing `page` itself when moving down).
std::int16_t shiftPages(const QString &file, int page, int by) {
    // Shifting pages of a file that does not exist succeeds and does nothing.
    if (page < 0 || page > kMaxPage)
        return ErrPage;
    if (file.isEmpty() || !QFileInfo::exists(file))
        return kOk;
    return editAnnotationFile(file, [&](AnnotationPages &pages) {
        AnnotationPages moved;
        for (auto &[p, marks] : pages) {
            if (by < 0 && p == page)
                continue;
            // With pages {1, 3, 5} and page 3, by -1 gives {1, 4}, while by +1 gives {1, 4, 6} and
            // leaves page 3 free.
            const int to = p >= page ? p + by : p;
            // A page pushed past kMaxPage makes the change return ErrPage, which
            // editAnnotationFile passes back.
            if (to > kMaxPage)
                return ErrPage;
            moved[to] = std::move(marks);
        }
        pages = std::move(moved);
        return kOk;
    });
}

} // namespace

// Each coordinate is clamped to a signed 16-bit value, with x in the low half and y in the high
// half. x -1 and y 2 give 0x0002FFFF, and x 40000 is stored as 32767.
std::uint32_t PackPoint(int x, int y) {
    const auto lo = static_cast<std::uint16_t>(static_cast<std::int16_t>(std::clamp(x, -32768, 32767)));
    const auto hi = static_cast<std::uint16_t>(static_cast<std::int16_t>(std::clamp(y, -32768, 32767)));
    return (static_cast<std::uint32_t>(hi) << 16) | lo;
}

QPoint UnpackPoint(std::uint32_t packed) {
    // Going through int16 restores negative coordinates from the packed halves.
    return QPoint(static_cast<std::int16_t>(packed & 0xFFFF), static_cast<std::int16_t>(packed >> 16));
}

QByteArray pageToText(const std::vector<Mark> &marks) {
    return documentText(QJsonObject{{QStringLiteral("marks"), marksToJson(marks)}});
}

// Checks the size before parsing. On failure marks is left as it was.
std::int16_t pageFromText(const QByteArray &text, std::vector<Mark> &marks) {
    if (text.size() > kMaxFileBytes)
        return ErrTooLarge;
    const QJsonDocument doc = QJsonDocument::fromJson(text);
    if (!header(doc) || !marksFromJson(doc.object().value(QLatin1String("marks")), marks))
        return ErrCorrupt;
    return kOk;
}

std::int16_t parseAnnotationFile(const QByteArray &text, std::map<int, std::vector<Mark>> &pages) {
    if (text.size() > kMaxFileBytes)
        return ErrTooLarge;
    const QJsonDocument doc = QJsonDocument::fromJson(text);
    if (!header(doc))
        return ErrCorrupt;
    const QJsonValue list = doc.object().value(QLatin1String("pages"));
    // The page list may hold at most one entry per possible page number.
    if (!list.isArray() || list.toArray().size() > kMaxPage + 1)
        return ErrCorrupt;
    std::map<int, std::vector<Mark>> out;
    for (const QJsonValue &v : list.toArray()) {
        int page = 0;
        std::vector<Mark> marks;
        if (!v.isObject() || !wholeNumber(v.toObject().value(QLatin1String("page")), kMaxPage, page) ||
            page < 0 || out.count(page) || !marksFromJson(v.toObject().value(QLatin1String("marks")), marks))
            return ErrCorrupt;
        out[page] = std::move(marks);
    }
    pages = std::move(out);
    return kOk;
}

std::int16_t readAnnotationFile(const QString &file, std::map<int, std::vector<Mark>> &pages) {
    const Bytes *ahead = lib::ReadAhead::find(file);
    // When lib::ReadAhead holds data for the file, that data's size is checked instead of the
    // file's; either way the limit is tested before reading.
    if ((ahead ? qint64(ahead->size()) : QFileInfo(file).size()) > kMaxFileBytes)
        return ErrTooLarge;
    Bytes data;
    const std::int16_t code = lib::readWholeFile(file, data);
    if (code != kOk)
        return code;
    return parseAnnotationFile(
        QByteArray(reinterpret_cast<const char *>(data.data()), static_cast<qsizetype>(data.size())), pages);
}

QByteArray annotationFileText(const std::map<int, std::vector<Mark>> &pages) {
    QJsonArray list;
    for (const auto &[page, marks] : pages)
        if (!marks.empty())
            list.append(
                QJsonObject{{QStringLiteral("page"), page}, {QStringLiteral("marks"), marksToJson(marks)}});
    return documentText(QJsonObject{{QStringLiteral("pages"), list}});
}

// ---- the engine -------------------------------------------------------------------------------------

AnnotationEngine::AnnotationEngine(void *control, const QString &settingsFile, Callbacks callbacks)
    : m_control(control), m_settingsFile(settingsFile), m_cb(std::move(callbacks)) {
    // The defaults stay when there is no settings file or a value is unusable. Stored sizes are
    // clamped, so pen width 0 becomes 1 and note size 500 becomes 200.
    if (m_settingsFile.isEmpty() || !QFileInfo::exists(m_settingsFile))
        return;
    const QSettings s(m_settingsFile, QSettings::IniFormat);
    const QColor c = parseColor(s.value(QStringLiteral("Annotations/Color")).toString());
    if (c.isValid())
        m_color = c;
    m_penWidth = std::clamp(s.value(QStringLiteral("Annotations/PenWidth"), m_penWidth).toInt(), 1, 50);
    m_noteSize = std::clamp(s.value(QStringLiteral("Annotations/NoteSize"), m_noteSize).toInt(), 6, 200);
}

std::int32_t AnnotationEngine::add(Mark mark) {
    // Every added mark, loaded ones included, takes the next id. clear does not reset the counter,
    // so an engine never reuses an id. A missing name becomes label and id, such as "Note 12".
    mark.id = m_nextId++;
    if (mark.name.isEmpty())
        mark.name = QStringLiteral("%1 %2").arg(QLatin1String(kindInfo(mark.kind).label)).arg(mark.id);
    m_marks.push_back(std::move(mark));
    return m_marks.back().id;
}

// Also forgets the loaded snapshot, so the next save treats the page as never loaded.
void AnnotationEngine::clear() {
    m_marks.clear();
    m_entered.clear();
    m_enteredPage = -1;
    m_selected = 0;
    m_drag = Drag::None;
}

Mark *AnnotationEngine::find(std::int32_t id) {
    for (Mark &m : m_marks)
        if (m.id == id)
            return &m;
    return nullptr;
}

void AnnotationEngine::draw(QPainter &painter, const View &view) {
    // The view is kept for toPicture and hit, so mouse positions map with the view of the last
    // screen paint; drawWhole leaves it alone.
    m_view = view;
    paint(painter, view, kPassScreen, true);
}

void AnnotationEngine::drawWhole(QPainter &painter, const View &view) {
    paint(painter, view, kPassWhole, false);
}

void AnnotationEngine::paint(QPainter &p, const View &v, std::int32_t pass, bool withSelection) {
    // Nothing is drawn at zoom 0 or below. save and restore return the painter to the caller's
    // state.
    if (m_marks.empty() || v.zoom <= 0)
        return;
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    if (QPaintDevice *dev = p.device()) {
        const int bar = std::max(0, v.scrollBarWidth);
        // The clip leaves out the scroll bars along the right and bottom edges.
        p.setClipRect(QRect(0, 0, dev->width() - bar, dev->height() - bar), Qt::IntersectClip);
    }
    // Maps a picture point to the device: with origin 100, zoom 2 and offset 10, x 105 maps to 20.
    auto map = [&](QPoint pt) {
        return QPoint(static_cast<int>(std::lround((pt.x() - v.originX) * v.zoom)) + v.offsetX,
                      static_cast<int>(std::lround((pt.y() - v.originY) * v.zoom)) + v.offsetY);
    };
    auto mapRect = [&](const QRect &r) {
        // QRect's bottom-right corner is inclusive, so one is added to make the mapped box cover
        // the whole last picture pixel.
        return QRect(map(r.topLeft()), map(r.bottomRight() + QPoint(1, 1)));
    };
    for (const Mark &m : m_marks) {
        std::int16_t flag = 1;
        // beforeDraw may set the flag to 0 to skip a mark; afterDraw is called only for marks that
        // were drawn.
        if (m_cb.beforeDraw)
            m_cb.beforeDraw(m_control, pass, flag, m.name);
        if (flag == 0)
            continue;
        // The pen scales with the zoom but stays at least one device pixel.
        const int width = std::max(1, static_cast<int>(std::lround(m.penWidth * v.zoom)));
        QPen pen(m.color, width, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        switch (m.kind) {
        // Line, rectangle, highlight and custom marks read two points, which markFromJson and
        // mouse both guarantee.
        case MarkKind::Line:
            p.drawLine(map(m.points[0]), map(m.points[1]));
            break;
        case MarkKind::Rectangle:
            p.drawRect(QRect(map(m.points[0]), map(m.points[1])).normalized());
            break;
        case MarkKind::Highlight: {
            QColor fill = m.color;
            fill.setAlpha(96);
            p.fillRect(QRect(map(m.points[0]), map(m.points[1])).normalized(), fill);
            break;
        }
        case MarkKind::Freehand: {
            QPolygon line;
            for (const QPoint &pt : m.points)
                line.append(map(pt));
            p.drawPolyline(line);
            break;
        }
        case MarkKind::Note: {
            const QRect box = mapRect(noteBox(m));
            p.fillRect(box, QColor(255, 255, 200));
            p.setPen(QPen(m.color, 1));
            p.drawRect(box.adjusted(0, 0, -1, -1));
            p.setPen(Qt::black);
            p.setFont(noteFont(static_cast<int>(std::lround(m.penWidth * v.zoom))));
            p.drawText(box, Qt::AlignCenter, m.text);
            break;
        }
        case MarkKind::Custom: {
            const QRect r = QRect(map(m.points[0]), map(m.points[1])).normalized();
            int reached = 0;
            QPaintDevice *dev = p.device();
            // hardDraw receives the image itself, and only during the whole pass onto a QImage;
            // otherwise customDraw gets the painter. Right and bottom edges are passed one past
            // the box.
            if (pass == kPassWhole && dev && dev->devType() == QInternal::Image && m_cb.hardDraw)
                reached = m_cb.hardDraw(m_control, static_cast<QImage *>(dev), m.name, r.left(), r.top(),
                                        r.right() + 1, r.bottom() + 1);
            else if (m_cb.customDraw)
                reached =
                    m_cb.customDraw(m_control, p, m.name, r.left(), r.top(), r.right() + 1, r.bottom() + 1);
            // A zero result, or no callback at all, draws a dashed placeholder frame.
            if (!reached) {
                p.setPen(QPen(m.color, 1, Qt::DashLine));
                p.drawRect(r.adjusted(0, 0, -1, -1));
            }
            break;
        }
        }
        if (withSelection && m.id == m_selected) {
            p.setPen(QPen(Qt::blue, 1, Qt::DashLine));
            p.setBrush(Qt::NoBrush);
            // The selection frame sits 3 device pixels outside the mark's box.
            p.drawRect(mapRect(bounds(m).normalized()).adjusted(-3, -3, 2, 2));
        }
        if (m_cb.afterDraw)
            m_cb.afterDraw(m_control, m.name);
    }
    p.restore();
}

QPoint AnnotationEngine::toPicture(QPoint s) const {
    // Inverts map using the last view, with zoom 0 or below taken as 1: with origin 100, zoom 2
    // and offset 10, screen x 20 maps to 105.
    const double z = m_view.zoom > 0 ? m_view.zoom : 1.0;
    return QPoint(static_cast<int>(std::lround((s.x() - m_view.offsetX) / z)) + m_view.originX,
                  static_cast<int>(std::lround((s.y() - m_view.offsetY) / z)) + m_view.originY);
}

std::int32_t AnnotationEngine::hit(QPoint picture) const {
    // The tolerance is converted to picture pixels: zoom 2 gives 2.
    const double tolerance = kHitTolerance / (m_view.zoom > 0 ? m_view.zoom : 1.0);
    // Searches from the last drawn mark, so the topmost mark wins; 0 means no mark was hit.
    for (auto it = m_marks.rbegin(); it != m_marks.rend(); ++it)
        if (hits(*it, picture, tolerance))
            return it->id;
    return 0;
}

void AnnotationEngine::notifyDone() {
    if (m_cb.done)
        m_cb.done(m_control);
}

void AnnotationEngine::mouse(int message, std::uint32_t packedPoint) {
    const QPoint at = toPicture(UnpackPoint(packedPoint));
    const double z = m_view.zoom > 0 ? m_view.zoom : 1.0;
    switch (message) {
    case kLeftDown:
    case kRightDown: {
        // A press while a drag is under way is ignored.
        if (m_drag != Drag::None)
            return;
        // The select tool or the right button only selects, and reports through the click
        // callback; the right button never starts a move.
        if (m_tool == CmdSelect || message == kRightDown) {
            const std::int32_t id = hit(at);
            m_selected = id;
            if (m_cb.click)
                m_cb.click(m_control, id != 0, id);
            if (id != 0 && message == kLeftDown) {
                m_drag = Drag::Moving;
                m_dragStart = at;
                // The original points are kept so each move can offset from them and a cancel can
                // restore them.
                m_dragOriginal = find(id)->points;
            }
            return;
        }
        // Any other tool creates the mark at once and selects it, so the following moves shape it;
        // an unknown tool makes a note.
        Mark m;
        m.color = m_color;
        switch (m_tool) {
        case CmdLine:
            m.kind = MarkKind::Line;
            break;
        case CmdRectangle:
            m.kind = MarkKind::Rectangle;
            break;
        case CmdHighlight:
            m.kind = MarkKind::Highlight;
            break;
        case CmdFreehand:
            m.kind = MarkKind::Freehand;
            break;
        default:
            m.kind = MarkKind::Note;
            break;
        }
        // Marks are made to look the same on screen whatever the zoom they were drawn at.
        m.penWidth = std::max(
            1, static_cast<int>(std::lround((m.kind == MarkKind::Note ? m_noteSize : m_penWidth) / z)));
        // A note has a single anchor point; other marks start with both points at the press.
        m.points = m.kind == MarkKind::Note ? QList<QPoint>{at} : QList<QPoint>{at, at};
        m_selected = add(std::move(m));
        m_drag = Drag::Drawing;
        m_dragStart = at;
        return;
    }
    case kMouseMove: {
        Mark *m = find(m_selected);
        if (m_drag == Drag::None || !m)
            return;
        if (m_drag == Drag::Moving) {
            const QPoint d = at - m_dragStart;
            // Each move sets the points to the originals plus the total offset, so rounding never
            // accumulates.
            for (int i = 0; i < m->points.size(); ++i)
                m->points[i] = m_dragOriginal[i] + d;
        } else if (m->kind == MarkKind::Freehand) {
            // A point is added only when the position changes, up to kMaxPoints, so a saved stroke
            // still reads back.
            if (m->points.back() != at && m->points.size() < kMaxPoints)
                m->points.append(at);
        } else if (m->kind != MarkKind::Note) {
            // For a line, rectangle or highlight, the second point follows the pointer; a note
            // stays where it was placed.
            m->points[1] = at;
        }
        return;
    }
    case kLeftUp:
        if (m_drag != Drag::None)
            finishDrag();
        return;
    default:
        return;
    }
}

void AnnotationEngine::finishDrag() {
    // The drag is cleared first, so anything the callbacks trigger sees no drag.
    const Drag drag = m_drag;
    m_drag = Drag::None;
    Mark *m = find(m_selected);
    if (!m)
        return;
    if (drag == Drag::Moving) {
        // A move is reported only when the mark ended somewhere else.
        if (m->points != m_dragOriginal)
            notifyDone();
        return;
    }
    if (m->kind == MarkKind::Note) {
        editText(*m);
        // The mark is looked up again because the text callback ran in between. A note left
        // without text is removed without a done notification.
        m = find(m_selected);
        if (m && m->text.isEmpty()) {
            m_marks.erase(std::remove_if(m_marks.begin(), m_marks.end(),
                                         [&](const Mark &x) { return x.id == m_selected; }),
                          m_marks.end());
            m_selected = 0;
            return;
        }
    } else if (m->points.front() == m->points.back() && m->points.size() <= 2) {
        // A click without a drag draws nothing.
        m_marks.erase(
            std::remove_if(m_marks.begin(), m_marks.end(), [&](const Mark &x) { return x.id == m_selected; }),
            m_marks.end());
        m_selected = 0;
        return;
    }
    // A newly drawn mark is reported through the done callback.
    notifyDone();
}

void AnnotationEngine::editText(Mark &mark) {
    if (!m_cb.askText)
        return;
    // The answer is cut to kMaxText; an empty answer keeps the old text.
    const QString text = m_cb.askText(m_control, mark.text).left(kMaxText);
    if (!text.isEmpty())
        mark.text = text;
}

// Cancels a drag: a move is undone by restoring the original points, while a mark being drawn is
// removed. No done notification follows in either case.
void AnnotationEngine::rubberBandOff() {
    if (m_drag == Drag::None)
        return;
    const Drag drag = m_drag;
    m_drag = Drag::None;
    if (drag == Drag::Moving) {
        if (Mark *m = find(m_selected))
            m->points = m_dragOriginal;
        return;
    }
    m_marks.erase(
        std::remove_if(m_marks.begin(), m_marks.end(), [&](const Mark &x) { return x.id == m_selected; }),
        m_marks.end());
    m_selected = 0;
}

void AnnotationEngine::menu(int command) {
    // Commands CmdSelect through CmdNote pick the tool; switching tools cancels any drag under
    // way.
    if (command >= CmdSelect && command <= CmdNote) {
        rubberBandOff();
        // A new tool starts afresh: a colour picked next is for the marks to come.
        m_selected = 0;
        m_tool = command;
        return;
    }
    static const std::pair<int, QRgb> kColors[] = {{CmdRed, qRgb(255, 0, 0)},
                                                   {CmdBlue, qRgb(0, 0, 255)},
                                                   {CmdGreen, qRgb(0, 128, 0)},
                                                   {CmdBlack, qRgb(0, 0, 0)}};
    for (const auto &[cmd, rgb] : kColors)
        if (command == cmd) {
            // The colour also applies to the selected mark, and it is stored in the settings file
            // for the next engine.
            m_color = QColor(rgb);
            if (Mark *m = find(m_selected)) {
                m->color = m_color;
                notifyDone();
            }
            keepSettings();
            return;
        }
    switch (command) {
    case CmdDelete:
        if (find(m_selected)) {
            m_marks.erase(std::remove_if(m_marks.begin(), m_marks.end(),
                                         [&](const Mark &x) { return x.id == m_selected; }),
                          m_marks.end());
            m_selected = 0;
            notifyDone();
        }
        return;
    case CmdEditText:
        // Only notes have text to edit; a change is reported only when the text actually changed.
        if (Mark *m = find(m_selected); m && m->kind == MarkKind::Note) {
            const QString before = m->text;
            editText(*m);
            if (m->text != before)
                notifyDone();
        }
        return;
    case CmdClearPage:
        if (!m_marks.empty()) {
            // A change like any other: the marks as shown stay known, so the save takes them out.
            m_marks.clear();
            m_selected = 0;
            m_drag = Drag::None;
            notifyDone();
        }
        return;
    default:
        return;
    }
}

QList<MenuItem> AnnotationEngine::menuItems() const {
    // Items are grouped as tools, edit commands and colours, with an empty MenuItem between
    // groups. Flags mark the current tool or colour and which items can be used now.
    QList<MenuItem> items;
    const std::pair<int, const char *> tools[] = {{CmdSelect, "Select"},       {CmdLine, "Line"},
                                                  {CmdRectangle, "Rectangle"}, {CmdHighlight, "Highlight"},
                                                  {CmdFreehand, "Freehand"},   {CmdNote, "Note"}};
    for (const auto &[cmd, caption] : tools)
        items.append({cmd, QLatin1String(caption), m_tool == cmd, true});
    items.append(MenuItem{});
    const bool selected =
        std::any_of(m_marks.begin(), m_marks.end(), [&](const Mark &m) { return m.id == m_selected; });
    bool note = false;
    for (const Mark &m : m_marks)
        note = note || (m.id == m_selected && m.kind == MarkKind::Note);
    items.append({CmdDelete, QStringLiteral("Delete"), false, selected});
    items.append({CmdEditText, QStringLiteral("Edit Note Text"), false, note});
    items.append({CmdClearPage, QStringLiteral("Clear Page"), false, !m_marks.empty()});
    items.append(MenuItem{});
    const std::pair<int, const char *> colors[] = {
        {CmdRed, "Red"}, {CmdBlue, "Blue"}, {CmdGreen, "Green"}, {CmdBlack, "Black"}};
    const QRgb rgbs[] = {qRgb(255, 0, 0), qRgb(0, 0, 255), qRgb(0, 128, 0), qRgb(0, 0, 0)};
    // Colours are compared by RGB, so a colour read from settings that matches none of the four
    // checks no item.
    for (int i = 0; i < 4; ++i)
        items.append({colors[i].first, QLatin1String(colors[i].second), m_color.rgb() == rgbs[i], true});
    return items;
}

void AnnotationEngine::keepSettings() const {
    if (m_settingsFile.isEmpty())
        return;
    QSettings s(m_settingsFile, QSettings::IniFormat);
    s.setValue(QStringLiteral("Annotations/Color"), colorText(m_color));
    s.setValue(QStringLiteral("Annotations/PenWidth"), m_penWidth);
    s.setValue(QStringLiteral("Annotations/NoteSize"), m_noteSize);
}

// The whole file is read and only the requested page kept, so a page without marks loads empty. A
// failed read leaves the current marks in place.
std::int16_t AnnotationEngine::load(int page, const QString &file) {
    if (page < 0 || page > kMaxPage)
        return ErrPage;
    AnnotationPages pages;
    const std::int16_t code = readAnnotationFile(file, pages);
    if (code != kOk)
        return code;
    clear();
    for (Mark &m : pages[page])
        add(std::move(m));
    // This snapshot is the base that save's merge compares against.
    m_entered = m_marks;
    m_enteredPage = page;
    return kOk;
}

std::int16_t AnnotationEngine::save(int page, const QString &file) {
    if (page < 0 || page > kMaxPage)
        return ErrPage;
    if (file.isEmpty())
        return ErrArgument;
    // Marks saved to a page they were not shown on are all new there.
    const bool shownPage = page == m_enteredPage || m_enteredPage < 0;
    // Nothing is written when the shown page is unchanged, or when saving an empty set of marks to
    // another page.
    if (shownPage ? !changed() : m_marks.empty())
        return kOk;
    // With an empty base the merge removes nothing from the file and appends every mark.
    const std::vector<Mark> base = shownPage ? m_entered : std::vector<Mark>();
    const std::int16_t code = editAnnotationFile(file, [&](AnnotationPages &pages) {
        pages[page] = mergeMarks(pages[page], base, m_marks);
        return kOk;
    });
    // After a successful save, the saved marks become the base for the next save.
    if (code == kOk) {
        m_entered = m_marks;
        m_enteredPage = page;
    }
    return code;
}

// The page is ignored; the text always holds the marks in memory as a single page.
QByteArray AnnotationEngine::saveStream(int) const {
    return pageToText(m_marks);
}

// Works like load, but from single-page text instead of a file.
std::int16_t AnnotationEngine::loadStream(int page, const QByteArray &text) {
    if (page < 0 || page > kMaxPage)
        return ErrPage;
    std::vector<Mark> marks;
    const std::int16_t code = pageFromText(text, marks);
    if (code != kOk)
        return code;
    clear();
    for (Mark &m : marks)
        add(std::move(m));
    m_entered = m_marks;
    m_enteredPage = page;
    return kOk;
}

// ---- entry points -----------------------------------------------------------------------------------

namespace {

// Keeps one engine per window, which lives until DestroyAnnotation removes it or InitAnnotation
// replaces it.
std::map<WindowKey, std::unique_ptr<AnnotationEngine>> &engines() {
    static std::map<WindowKey, std::unique_ptr<AnnotationEngine>> e;
    return e;
}

} // namespace

AnnotationEngine *Engine(WindowKey window) {
    const auto it = engines().find(window);
    return it == engines().end() ? nullptr : it->second.get();
}

void InitAnnotation(WindowKey window, void *control, const QString &settingsFile) {
    InitAnnotation(window, control, settingsFile, Callbacks{});
}

void InitAnnotation(WindowKey window, void *control, const QString &settingsFile,
                    const Callbacks &callbacks) {
    // Replaces any engine the window already had, together with its marks.
    engines()[window] = std::make_unique<AnnotationEngine>(control, settingsFile, callbacks);
}

void DestroyAnnotation(WindowKey window) {
    engines().erase(window);
}

void DrawAnnotation(WindowKey window, int originX, int originY, int offsetX, int offsetY, int scrollBarWidth,
                    double zoom) {
    // Without the paint's painter only the view is taken, for the mouse.
    if (AnnotationEngine *e = Engine(window))
        e->setView(View{originX, originY, offsetX, offsetY, scrollBarWidth, zoom});
}

void DrawAnnotation(WindowKey window, QPainter &painter, int originX, int originY, int offsetX, int offsetY,
                    int scrollBarWidth, double zoom) {
    if (AnnotationEngine *e = Engine(window))
        e->draw(painter, View{originX, originY, offsetX, offsetY, scrollBarWidth, zoom});
}

// Zero offsets, no scroll bar and no selection frame put the whole picture into the painter.
void DrawAnnotationWholeDC(WindowKey window, QPainter &painter, int originX, int originY, double zoom) {
    if (AnnotationEngine *e = Engine(window))
        e->drawWhole(painter, View{originX, originY, 0, 0, 0, zoom});
}

// The third argument is ignored; a window without an engine ignores mouse messages.
void MouseMon(WindowKey window, int message, int, std::uint32_t point) {
    if (AnnotationEngine *e = Engine(window))
        e->mouse(message, point);
}

void MenuMsg(WindowKey window, int command) {
    if (AnnotationEngine *e = Engine(window))
        e->menu(command);
}

QList<MenuItem> AnnotationMenu(WindowKey window) {
    const AnnotationEngine *e = Engine(window);
    return e ? e->menuItems() : QList<MenuItem>{};
}

void ClearAnnotation(WindowKey window) {
    if (AnnotationEngine *e = Engine(window))
        e->clear();
}

void RubberBandOFF(WindowKey window) {
    if (AnnotationEngine *e = Engine(window))
        e->rubberBandOff();
}

std::int16_t LoadAnnotation(WindowKey window, int page, const QString &file) {
    AnnotationEngine *e = Engine(window);
    return e ? e->load(page, file) : ErrArgument;
}

std::int16_t SaveAnnotation(WindowKey window, int page, const QString &file) {
    AnnotationEngine *e = Engine(window);
    return e ? e->save(page, file) : ErrArgument;
}

QByteArray StreamSaveAnnotation(WindowKey window, int page) {
    const AnnotationEngine *e = Engine(window);
    return e ? e->saveStream(page) : QByteArray();
}

std::int16_t StreamLoadAnnotation(WindowKey window, int page, const QByteArray &text) {
    AnnotationEngine *e = Engine(window);
    return e ? e->loadStream(page, text) : ErrArgument;
}

// Inserting and removing act on the file alone; no engine's marks are changed.
std::int16_t RemoveAnnotation(WindowKey, int page, const QString &file) {
    return shiftPages(file, page, -1);
}

std::int16_t InsertAnnotation(WindowKey, int page, const QString &file) {
    return shiftPages(file, page, 1);
}

std::int16_t AdoptAnnotationFile(const QString &from, const QString &to) {
    if (from.isEmpty() || to.isEmpty())
        return ErrArgument;
    // Copies only when the target is missing and the source exists, and returns kOk otherwise. The
    // source is parsed and written again, so a source that does not parse is refused.
    if (QFileInfo::exists(to) || !QFileInfo::exists(from))
        return kOk;
    std::map<int, std::vector<Mark>> pages;
    const std::int16_t code = readAnnotationFile(from, pages);
    return code == kOk ? writeText(to, annotationFileText(pages)) : code;
}

bool IsAnnotation(WindowKey window) {
    return AnnotationCount(window) > 0;
}

// Counts the marks in memory, not those in any file.
int AnnotationCount(WindowKey window) {
    const AnnotationEngine *e = Engine(window);
    return e ? static_cast<int>(e->marks().size()) : 0;
}

bool AnnotationStarted(WindowKey window) {
    return Engine(window) != nullptr;
}

} // namespace orva::imageio::anno
