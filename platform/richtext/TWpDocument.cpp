// The word processor's document model: three text parts, fields, pictures and page set-up.
#include "platform/richtext/TWpDocument.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QUrl>

namespace orva::richtext {

// Each of the three parts gets a zero document margin, Arial 10 as the default font and undo.
// setupPageSize then sets the text width from the default page: A4 with no margins gives 11910 /
// 15 = 794 units.
TWpDocument::TWpDocument(QObject *parent)
    : QObject(parent), m_main(std::make_unique<QTextDocument>()), m_header(std::make_unique<QTextDocument>()),
      m_footer(std::make_unique<QTextDocument>()) {
    for (QTextDocument *d : {m_main.get(), m_header.get(), m_footer.get()}) {
        d->setDocumentMargin(0);
        d->setDefaultFont(QFont(QStringLiteral("Arial"), 10));
        d->setUndoRedoEnabled(true);
    }
    setupPageSize();
}

TWpDocument::~TWpDocument() = default;

// Only PartHeader (1) and PartFooter (4) select those parts. PartMain (16) and any other code
// return the main text.
QTextDocument *TWpDocument::part(int code) const {
    switch (code) {
    case PartHeader:
        return m_header.get();
    case PartFooter:
        return m_footer.get();
    default:
        return m_main.get();
    }
}

// The undo stacks are emptied too, so undo cannot bring back the old text. The page set-up and
// both picture counters stay, so ids and names handed out after a clear keep rising.
void TWpDocument::clear() {
    for (QTextDocument *d : {m_main.get(), m_header.get(), m_footer.get()}) {
        d->clear();
        d->clearUndoRedoStacks();
    }
    m_fields.clear();
    pictures.clear();
    m_embedded.clear();
}

// Text width is the page width less both margins, in document units. For example, 11910 − 1440 −
// 1440 = 9030 twips gives 602 units. The result is kept at 1 or more when the margins reach the
// page width. This must be called again after `page` changes.
void TWpDocument::setupPageSize() {
    const double w = twipsToUnits(page.width - page.marginL - page.marginR);
    m_main->setTextWidth(qMax(1.0, w));
    m_header->setTextWidth(qMax(1.0, w));
    m_footer->setTextWidth(qMax(1.0, w));
}

// Takes one past the highest id, so a lower free id is never reused. With keys {2, 7} it returns
// 8, and with an empty table it returns 1. The default entry it inserts makes the next call
// differ.
int TWpDocument::newFieldId() {
    int id = m_fields.isEmpty() ? 1 : m_fields.lastKey() + 1;
    m_fields.insert(id, TWpFieldInfo{});
    return id;
}

// A field exists only while it has a table entry and at least one character in some part.
bool TWpDocument::fieldExists(int id) const {
    if (!m_fields.contains(id))
        return false;
    int s, e;
    for (QTextDocument *d : {m_main.get(), m_header.get(), m_footer.get()})
        if (fieldRange(d, id, s, e))
            return true;
    return false;
}

// Positions from characterCount() − 1 onward are the final implicit paragraph end and give 0. So
// does a character without the property, because intProperty reads an absent property as 0.
int TWpDocument::fieldIdAt(QTextDocument *doc, int pos) {
    if (pos < 0 || pos >= doc->characterCount() - 1)
        return 0;
    const QTextBlock block = doc->findBlock(pos);
    if (!block.isValid() || pos - block.position() >= block.length() - 1)
        return 0; // a paragraph end belongs to no field
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment f = it.fragment();
        if (pos >= f.position() && pos < f.position() + f.length())
            return f.charFormat().intProperty(FieldIdProperty);
    }
    return 0;
}

QList<TWpDocument::FieldSpan> TWpDocument::fieldSpans(QTextDocument *doc) {
    QList<FieldSpan> spans;
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
        bool open = false; // a run never goes on past a paragraph end
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            const int id = f.charFormat().intProperty(FieldIdProperty);
            if (id == 0) {
                open = false;
                continue;
            }
            // A fragment is merged only if it carries the same id and starts exactly where the
            // open span ends. Fragments that differ only in other formats therefore join into one
            // span.
            if (open && spans.last().id == id && spans.last().end == f.position())
                spans.last().end = f.position() + f.length();
            else
                spans.append({id, f.position(), f.position() + f.length()});
            open = true;
        }
    }
    return spans;
}

// Each id is listed once, at its first run. Resetting `previous` at each block lets a run in a
// later paragraph be recognised as new.
QList<int> TWpDocument::fieldOrder(QTextDocument *doc) const {
    QList<int> order;
    int previous = 0;
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const int id = it.fragment().charFormat().intProperty(FieldIdProperty);
            if (id != 0 && id != previous && !order.contains(id))
                order.append(id);
            previous = id;
        }
        previous = 0;
    }
    return order;
}

// Only the first contiguous run is returned. The walk stops at the first other fragment after the
// start, or at the end of the start's paragraph, so later pieces of a split field are not
// included.
bool TWpDocument::fieldRange(QTextDocument *doc, int id, int &start, int &end) const {
    start = -1;
    end = -1;
    if (id == 0)
        return false;
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            if (f.charFormat().intProperty(FieldIdProperty) != id) {
                if (start >= 0)
                    return true;
                continue;
            }
            if (start < 0)
                start = f.position();
            end = f.position() + f.length();
        }
        if (start >= 0)
            return true; // a field never spans a paragraph end
    }
    return start >= 0;
}

// The last start of every field still present is refreshed first. This lets a later call locate a
// field that has since been deleted. With order [3, 5, 9], id 5 gives 9 and id 9 gives 0.
int TWpDocument::nextField(QTextDocument *doc, int id) {
    const QList<int> order = fieldOrder(doc);
    for (int f : order) {
        int s, e;
        if (fieldRange(doc, f, s, e))
            m_fields[f].lastStart = s;
    }
    if (id == 0)
        return order.isEmpty() ? 0 : order.first();
    const int index = order.indexOf(id);
    if (index >= 0)
        return index + 1 < order.size() ? order.at(index + 1) : 0;
    // The field is gone: continue with the first one starting at or after where it was.
    const int was = m_fields.value(id).lastStart;
    for (int f : order)
        if (m_fields.value(f).lastStart >= was)
            return f;
    return 0;
}

int TWpDocument::newPictureId() {
    return m_nextPictureId++;
}

// A picture whose id is zero, negative or already used gets a new one. A kept id raises the
// counter past it: adding id 7 with the counter at 1 leaves the counter at 8.
int TWpDocument::addPicture(TWpPicture picture) {
    if (picture.id <= 0 || std::any_of(pictures.begin(), pictures.end(),
                                       [&](const TWpPicture &p) { return p.id == picture.id; }))
        picture.id = newPictureId();
    m_nextPictureId = qMax(m_nextPictureId, picture.id + 1);
    pictures.append(picture);
    return picture.id;
}

QString TWpDocument::addEmbeddedPicture(const TWpEmbeddedPicture &picture, const QImage &image) {
    // Names are never used twice, so a part never shows an earlier picture under a new one's name.
    const QString name = QStringLiteral("orva-picture:%1").arg(m_nextEmbedded++);
    // The same image is registered under the same name in all three parts, while the bytes are
    // kept only in m_embedded.
    for (QTextDocument *d : {m_main.get(), m_header.get(), m_footer.get()})
        d->addResource(QTextDocument::ImageResource, QUrl(name), image);
    m_embedded.insert(name, picture);
    return name;
}

// The pointer refers into m_embedded, so use it before that table next changes.
const TWpEmbeddedPicture *TWpDocument::embeddedPicture(const QString &name) const {
    const auto it = m_embedded.constFind(name);
    return it == m_embedded.constEnd() ? nullptr : &it.value();
}

// Where a name is already present, the other document's entry replaces this one's.
void TWpDocument::adoptEmbeddedPictures(const TWpDocument &from) {
    for (auto it = from.m_embedded.constBegin(); it != from.m_embedded.constEnd(); ++it)
        m_embedded.insert(it.key(), it.value());
}

QString TWpDocument::plainText(QTextDocument *doc) {
    return plainText(doc, 0, doc->characterCount() - 1);
}

// The start is clamped to the raw text, and the end to between start and the last real character.
// A start of 4 with an end of 2 therefore gives an empty string.
QString TWpDocument::plainText(QTextDocument *doc, int start, int end) {
    QString raw = doc->toRawText();
    start = qBound(0, start, int(raw.size()));
    end = qBound(start, end, qMin(int(raw.size()), doc->characterCount() - 1));
    QString text = raw.mid(start, end - start);
    // Characters are replaced one for one, so indexes into the result match document positions.
    for (QChar &c : text) {
        switch (c.unicode()) {
        case 0x2029: // paragraph separator
        case 0xFDD0: // beginning of frame
        case 0xFDD1: // end of frame
            c = u'\r';
            break;
        case 0x2028: // line separator
            c = u'\v';
            break;
        default:
            break;
        }
    }
    return text;
}

} // namespace orva::richtext
