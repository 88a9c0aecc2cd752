// Data, fields, rules, navigation and the page model of the result-entry control.
#include "hostforms/forms/TKalvexResultModel.h"

#include "common/d3FormatUnit.h"
#include "hostforms/forms/HostFiles.h"
#include "hostforms/protocol/HostProtocol.h"

#include <QLocale>
#include <algorithm>
#include <cmath>

namespace {

// Separators after SetData's translation: 0xFD splits a block line into its items (layout lines,
// range lines, results, rules), and 0xFC splits one item into the parts that part() reads.
constexpr char FD = '\xFD';
constexpr char FC = '\xFC';

// block() ends a block at the next occurrence of any of these four tags, so a tag's text never
// runs into the following block.
const QByteArray kLayoutTag = "<LAYOUT_DATA>";
const QByteArray kRangeTag = "<RANGE_DATA>";
const QByteArray kResultTag = "<RESULT_DATA>";
const QByteArray kFieldTag = "<FIELD_DATA>";

// Part n (from 1) of a 0xFC-separated text; empty when missing.
QByteArray part(const QByteArray &text, int n) {
    // Example with parts a, b, c: part 2 is "b", and part 0 or part 4 is empty, so a short entry
    // reads as empty parts instead of failing.
    const QList<QByteArray> parts = text.split(FC);
    return n >= 1 && n <= parts.size() ? parts[n - 1] : QByteArray();
}

std::optional<int> wholeNumber(const QByteArray &text) {
    const std::optional<qint64> v = HostProtocol::readInteger(text);
    // Values that parse but do not fit an int are rejected here, so the cast below never
    // truncates.
    if (!v || *v < INT_MIN || *v > INT_MAX) {
        return std::nullopt;
    }
    return int(*v);
}

// Blank lines are dropped first, so SetLayout and SetResult count line numbers over non-empty
// lines only.
QList<QByteArray> nonEmpty(const QList<QByteArray> &lines) {
    QList<QByteArray> out;
    for (const QByteArray &l : lines) {
        if (!l.isEmpty()) {
            out.append(l);
        }
    }
    return out;
}

// The text of a block: from after its tag to the next tag of any kind (or the end).
QByteArray block(const QByteArray &data, qsizetype tagAt, const QByteArray &tag) {
    // Example: in "<RANGE_DATA>x<FIELD_DATA>y", the range block is "x". The search starts after
    // this tag, so the tag itself never ends its own block.
    const qsizetype start = tagAt + tag.size();
    qsizetype end = data.size();
    for (const QByteArray *t : {&kLayoutTag, &kRangeTag, &kResultTag, &kFieldTag}) {
        const qsizetype next = data.indexOf(*t, start);
        if (next >= 0) {
            end = std::min(end, next);
        }
    }
    return data.mid(start, end - start);
}

} // namespace

QByteArray TKalvexResultModel::line(const QList<QByteArray> &lines, int n) const {
    return n >= 1 && n <= lines.size() ? lines[n - 1] : QByteArray();
}

QList<TKalvexResultModel::Change> TKalvexResultModel::SetData(const QByteArray &blocks) {
    QList<Change> changes;
    QByteArray data = blocks;
    data.replace('\x04', FD).replace('\x05', FC);
    if (const qsizetype at = data.indexOf(kLayoutTag); at >= 0) {
        SetLayout(block(data, at, kLayoutTag).split('\n'));
    }
    if (const qsizetype at = data.indexOf(kRangeTag); at >= 0) {
        QByteArray text = block(data, at, kRangeTag);
        // Line breaks inside the range block are dropped, so its entries join into one
        // 0xFD-separated list.
        text.replace('\n', QByteArray());
        SetRange(text);
    }
    if (const qsizetype at = data.indexOf(kResultTag); at >= 0) {
        changes = SetResult(block(data, at, kResultTag).split('\n'));
    }
    // Every field block is applied in turn. Searching from at + 1 moves past the tag just handled.
    for (qsizetype at = data.indexOf(kFieldTag); at >= 0; at = data.indexOf(kFieldTag, at + 1)) {
        const QByteArray text = block(data, at, kFieldTag);
        // The first line of the block is taken, skipping the line break that may follow the tag
        // directly.
        const QByteArray first = text.split('\n').value(text.startsWith('\n') ? 1 : 0);
        const qsizetype semi = first.indexOf(';');
        if (semi < 0) {
            continue;
        }
        if (const std::optional<qint64> n = HostProtocol::readInteger(first.left(semi))) {
            SetField(*n, first.mid(semi + 1));
        }
    }
    return changes;
}

void TKalvexResultModel::SetLayout(const QList<QByteArray> &lines) {
    const QList<QByteArray> l = nonEmpty(lines);
    auto list = [](const QByteArray &text) { return text.isEmpty() ? QList<QByteArray>() : text.split(FD); };
    m_layout = list(line(l, 3));
    // This runs as soon as m_layout changes, so lineOfField and parseLine never see counts from an
    // older layout.
    countFields();
    m_rangeLines = list(line(l, 4));
    // Earlier results are discarded. There is one empty result per range line, which is one per
    // field.
    m_results = QList<QByteArray>(m_rangeLines.size());
    m_order.clear();
    // Tab-order entries that are not whole numbers are skipped. The kept numbers are not checked
    // against the field count.
    for (const QByteArray &n : list(line(l, 5))) {
        if (const std::optional<int> f = wholeNumber(n)) {
            m_order.append(*f);
        }
    }
    m_rules = list(line(l, 7));
    m_fnActions = list(line(l, 9));
    m_fields.clear();
    for (const QByteArray &r : m_rangeLines) {
        Field f;
        const std::optional<int> row = wholeNumber(part(r, 1));
        const std::optional<int> column = wholeNumber(part(r, 2));
        const std::optional<int> width = wholeNumber(part(r, 4));
        f.valid = row && column && width && *width >= 0;
        f.row = row.value_or(0);
        f.column = column.value_or(0);
        // The width is capped at 320 (4 × 80). A missing width reads as 0, and that field is then
        // not valid.
        f.width = std::min(width.value_or(0), 4 * kColumns);
        f.allowed = part(r, 5);
        f.mask = part(r, 6).trimmed();
        f.rangeWidth = wholeNumber(part(r, 9));
        // Only a field exactly 80 wide whose mask is "l(#80)", in any letter case, counts as free
        // text.
        f.freeText = f.width == kColumns && f.mask.toLower() == "l(#80)";
        m_fields.append(f);
    }
}

void TKalvexResultModel::SetRange(const QByteArray &text) {
    m_ranges = text.isEmpty() ? QList<QByteArray>() : text.split(FD);
}

QList<TKalvexResultModel::Change> TKalvexResultModel::SetResult(const QList<QByteArray> &lines) {
    const QList<QByteArray> l = nonEmpty(lines);
    const QByteArray values = l.size() == 1 ? l.first() : line(l, 6);
    m_results = values.split(FD);
    // The list is padded to the field count, so result(n) and the writes to m_results[n - 1] in
    // Commit and evaluateRule stay in range. A longer list is kept as it came.
    if (m_results.size() < m_fields.size()) {
        m_results.resize(m_fields.size());
    }
    return recalculateAll();
}

void TKalvexResultModel::SetField(qint64 n, const QByteArray &text) {
    // n is a layout index from 0. An index outside the layout is ignored. The counts are redone
    // because the replaced line may hold a different number of "@".
    if (n >= 0 && n < m_layout.size()) {
        m_layout[qsizetype(n)] = text;
        countFields();
    }
}

void TKalvexResultModel::countFields() {
    m_fieldsBefore.resize(m_layout.size());
    int field = 0;
    for (qsizetype i = 0; i < m_layout.size(); ++i) {
        m_fieldsBefore[i] = field;
        field += int(m_layout[i].count('@'));
    }
}

// Assigning a default-constructed model empties every list, including the layout, results, rules
// and tab order.
void TKalvexResultModel::Reset() {
    *this = TKalvexResultModel();
}

std::optional<QList<QByteArray>> TKalvexResultModel::fileLines(const QByteArray &path, QByteArray *error) {
    // A missing file gives a message naming the path. Any other failure passes on the reader's own
    // reason. The error text is optional.
    const HostFiles::Result r = HostFiles::read(path);
    if (r.status != HostFiles::Status::Ok) {
        if (error) {
            *error = r.status == HostFiles::Status::Missing ? "File " + path + " does not exist." : r.reason;
        }
        return std::nullopt;
    }
    // Example: "a\r\nb\r\n" splits to "a\r", "b\r" and "". The empty last piece is removed and the
    // carriage returns are chopped, giving "a" and "b".
    QList<QByteArray> lines = r.data.split('\n');
    if (r.data.endsWith('\n')) {
        lines.removeLast(); // the break ends the last line and starts no new one
    }
    for (QByteArray &l : lines) {
        if (l.endsWith('\r')) {
            l.chop(1);
        }
    }
    return lines;
}

TKalvexResultModel::Field TKalvexResultModel::field(int n) const {
    // A number out of range gives a default Field, which is not valid and not free text. Callers
    // may therefore walk past the last field.
    return n >= 1 && n <= m_fields.size() ? m_fields[n - 1] : Field();
}

QByteArray TKalvexResultModel::result(int n) const {
    return line(m_results, n);
}

int TKalvexResultModel::groupStart(int n) const {
    if (!field(n).freeText) {
        return n;
    }
    // Example: if fields 4, 5 and 6 are free text and field 3 is not, groupStart(6) is 4 and
    // groupLines(6) is 3.
    while (n > 1 && field(n - 1).freeText) {
        --n;
    }
    return n;
}

int TKalvexResultModel::groupLines(int n) const {
    const int start = groupStart(n);
    if (!field(start).freeText) {
        return 1;
    }
    int count = 1;
    // The walk stops at the first field that is not free text, or past the last field, where
    // field() returns a default.
    while (field(start + count).freeText) {
        ++count;
    }
    return count;
}

QList<int> TKalvexResultModel::fieldOrder() const {
    return m_order;
}

QByteArray TKalvexResultModel::withoutMarks(const QByteArray &text) {
    QByteArray out;
    for (char c : text) {
        // The marks are removed wherever they occur, not only at the start.
        if (c != '{' && c != '|' && c != '_') {
            out += c;
        }
    }
    return out;
}

QByteArray TKalvexResultModel::displayValue(int n) const {
    const Field f = field(n);
    const QByteArray raw = result(n);
    // A window mark bounds the page; it is not part of the value.
    const QByteArray value =
        withoutMarks(!raw.isEmpty() && isWindowMark(raw.front()) ? raw.mid(1) : raw).left(f.width);
    // With no mask, the value is shown as it is after the cut to the field width.
    return f.mask.isEmpty() ? value : d3FormatUnit::FormatD3Mask(f.mask, value);
}

QByteArray TKalvexResultModel::editValue(int n) const {
    return withoutMarks(result(n)).trimmed();
}

std::optional<double> TKalvexResultModel::number(const QByteArray &text) {
    bool ok = false;
    // The C locale makes "." the only decimal point, whatever the user's locale. Example: " 12.5 "
    // reads as 12.5, while "1,5" fails. Infinity and NaN are rejected.
    const double v = QLocale::c().toDouble(QString::fromLatin1(text.trimmed()), &ok);
    return ok && std::isfinite(v) ? std::optional<double>(v) : std::nullopt;
}

bool TKalvexResultModel::outOfRange(int n) const {
    const std::optional<double> v = number(withoutMarks(result(n)));
    // A value that is empty or not a number is never flagged.
    if (!v) {
        return false;
    }
    // Part 2 of the range entry is the low limit and part 4 the high limit. A missing limit leaves
    // that side open. Example: with limits 3 and 7, a value of 8 is out of range.
    const QByteArray entry = line(m_ranges, n);
    const std::optional<double> low = number(part(entry, 2));
    const std::optional<double> high = number(part(entry, 4));
    return (low && *v < *low) || (high && *v > *high);
}

QByteArray TKalvexResultModel::rangeText(int n) const {
    QByteArray t = line(m_ranges, n);
    // Removing the 0xFC separators joins the entry's parts into one text.
    t.replace(FC, QByteArray());
    return t;
}

bool TKalvexResultModel::accepts(int n, char c) const {
    // Backspace, Escape and these five always pass (the host validates what it keeps).
    static const QByteArray always("\x08\x1B.%&'(", 7);
    if (always.contains(c)) {
        return true;
    }
    // A last character without its partner is no pair; with no pair at all nothing is limited.
    const QByteArray allowed = field(n).allowed;
    // Example: allowed "09AZ" admits digits and letters. A single byte such as "0" makes no pair,
    // so every character is accepted.
    if (allowed.size() < 2) {
        return true;
    }
    // Lowercase ASCII is compared as uppercase, so the pair "AZ" also admits "b". The unsigned
    // compare places bytes above 0x7F after ASCII.
    const char upper = (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
    for (qsizetype i = 0; i + 1 < allowed.size(); i += 2) {
        const auto u = static_cast<unsigned char>(upper);
        if (u >= static_cast<unsigned char>(allowed[i]) && u <= static_cast<unsigned char>(allowed[i + 1])) {
            return true;
        }
    }
    return false;
}

int TKalvexResultModel::firstField() const {
    return m_order.isEmpty() ? 0 : m_order.first();
}

int TKalvexResultModel::nextField(int current) const {
    if (m_order.isEmpty()) {
        return 0;
    }
    // indexOf finds the first occurrence of a repeated field. A field that is not in the order,
    // like the last one, moves on to the first field of the order.
    const qsizetype at = m_order.indexOf(current);
    return at < 0 || at + 1 >= m_order.size() ? m_order.first() : m_order[at + 1];
}

int TKalvexResultModel::previousField(int current) const {
    if (m_order.isEmpty()) {
        return 0;
    }
    const qsizetype at = m_order.indexOf(current);
    // A field that is not in the order, like the first one, moves back to the last field.
    return at <= 0 ? m_order.last() : m_order[at - 1];
}

std::optional<int> TKalvexResultModel::jumpTarget(int n) const {
    // Action n is searched, in lower case, for "jump " anywhere in its text. The target runs up to
    // the next 0xFC. Example: "jump 12" gives 12 only when there are at least 12 fields.
    const QByteArray action = line(m_fnActions, n).toLower();
    const qsizetype at = action.indexOf("jump ");
    if (at < 0) {
        return std::nullopt;
    }
    QByteArray target = action.mid(at + 5);
    if (const qsizetype end = target.indexOf(FC); end >= 0) {
        target = target.left(end);
    }
    const std::optional<int> f = wholeNumber(target.trimmed());
    if (!f || *f < 1 || *f > fieldCount()) {
        return std::nullopt;
    }
    return f;
}

QList<TKalvexResultModel::Change> TKalvexResultModel::Commit(int fieldNumber,
                                                             const QList<QByteArray> &lines) {
    // groupStart returns a non-free-text number unchanged, so the range check here is what rejects
    // a bad field number.
    const int start = groupStart(fieldNumber);
    if (start < 1 || start > fieldCount()) {
        return {};
    }
    const int count = groupLines(start);
    QList<Change> changes;
    QSet<int> changed;
    for (int i = 0; i < count; ++i) {
        const int n = start + i;
        // Missing editor lines count as empty text. Lines beyond the group's count are ignored.
        const QByteArray text = lines.value(i);
        // The comparison is with the trimmed, mark-free value. An untouched line is therefore not
        // rewritten and keeps its marks.
        if (text == editValue(n)) {
            continue;
        }
        m_results[n - 1] = text;
        changes.append({n, text});
        changed.insert(n);
    }
    // Rules run only after every line of the group is stored, so a rule that uses two lines of the
    // group sees both new values.
    changes += evaluateRules(changed);
    return changes;
}

QList<TKalvexResultModel::Change> TKalvexResultModel::recalculateAll() {
    QList<Change> out;
    // Each rule runs once, in number order, and rule n always writes field n. A rule that reads a
    // field computed by a later rule sees that field's old value.
    for (int n = 1; n <= m_rules.size() && n <= fieldCount(); ++n) {
        if (std::optional<Change> c = evaluateRule(n)) {
            out.append(*c);
        }
    }
    return out;
}

QList<TKalvexResultModel::Change> TKalvexResultModel::evaluateRules(QSet<int> changed) {
    // A rule runs when a field it uses changed, including a field another rule just computed, but
    // never twice in one commit: a cycle of rules ends after each has run once.
    QList<Change> out;
    QSet<int> done;
    bool again = true;
    while (again) {
        again = false;
        for (int n = 1; n <= m_rules.size() && n <= fieldCount(); ++n) {
            if (done.contains(n)) {
                continue;
            }
            const QByteArray rule = m_rules[n - 1];
            const std::optional<int> a = wholeNumber(part(rule, 1));
            const std::optional<int> b = wholeNumber(part(rule, 3));
            // A rule is triggered by its operand fields, parts 1 and 3, not by the field it
            // writes.
            if (!(a && changed.contains(*a)) && !(b && changed.contains(*b))) {
                continue;
            }
            // A rule is marked done before it runs, so a rule that changes nothing is not tried
            // again in this commit either.
            done.insert(n);
            if (std::optional<Change> c = evaluateRule(n)) {
                out.append(*c);
                changed.insert(c->field);
                // Another pass is needed because an earlier rule may use this field. Example: rule
                // 5 uses field 3 and rule 2 uses field 5. A change to field 3 runs rule 5 in the
                // first pass and rule 2 in the second.
                again = true;
            }
        }
    }
    return out;
}

std::optional<TKalvexResultModel::Change> TKalvexResultModel::evaluateRule(int n) {
    const QByteArray rule = line(m_rules, n);
    const std::optional<int> a = wholeNumber(part(rule, 1));
    const std::optional<int> op = wholeNumber(part(rule, 2));
    const std::optional<int> b = wholeNumber(part(rule, 3));
    // A rule's parts are: operand field a, operation code, operand field b, factor and base. The
    // result always goes to field n.
    if (!a || !op || n > fieldCount()) {
        return std::nullopt;
    }
    auto operand = [this](int f) -> std::optional<double> {
        if (f < 1 || f > fieldCount()) {
            return std::nullopt;
        }
        return number(withoutMarks(result(f)));
    };
    const std::optional<double> x = operand(*a);
    const std::optional<double> yb = b ? operand(*b) : std::nullopt;
    // Square root (code 7) needs only a. Every other code also needs a numeric field b.
    if (!x || (*op != 7 && !yb)) {
        return std::nullopt;
    }
    // When b is absent, y points at x. Only code 7 reaches the switch that way, and it does not
    // read y.
    const double *y = yb ? &*yb : x.operator->();
    double r = 0;
    switch (*op) {
    case 1:
        r = *x * *y;
        break;
    case 2:
        if (*y == 0) {
            return std::nullopt;
        }
        r = *x / *y;
        break;
    case 3:
        r = *x + *y;
        break;
    case 4:
        r = *x - *y;
        break;
    case 5:
        // Code 5 is a percentage. Example: x = 200 and y = 15 give 30.
        r = *x * *y / 100;
        break;
    case 7:
        if (*x < 0) {
            return std::nullopt;
        }
        r = std::sqrt(*x);
        break;
    default:
        return std::nullopt;
    }
    // Results that overflow to infinity are dropped, and the stored value is left as it is.
    if (!std::isfinite(r)) {
        return std::nullopt;
    }
    const std::optional<double> factor = number(part(rule, 4));
    const std::optional<double> base = number(part(rule, 5));
    const std::optional<double> stored = number(withoutMarks(result(n)));
    // When the stored value already equals base raised to r × factor, the stored form is kept.
    // Example: base 10, factor 1, r = 2 and a stored 100 cause no change.
    if (factor && base && stored && qFuzzyCompare(std::pow(*base, r * *factor), *stored)) {
        return std::nullopt;
    }
    const QByteArray text = numberText(r);
    // Rewriting an identical text is skipped, so a rule reports no change and triggers no further
    // rules.
    if (text == result(n)) {
        return std::nullopt;
    }
    m_results[n - 1] = text;
    return Change{n, text};
}

QByteArray TKalvexResultModel::numberText(double v) {
    // Example: 1.0 / 3 gives "0.333333333333333". Negative zero is written as "0".
    QByteArray t = QByteArray::number(v, 'g', 15);
    return t == "-0" ? QByteArray("0") : t;
}

int TKalvexResultModel::lineOfField(int n) const {
    // The "@" count above the last line plus that line's own count is the total number of fields.
    // A larger n has no line.
    if (n < 1 || m_layout.isEmpty() || m_fieldsBefore.last() + m_layout.last().count('@') < n) {
        return -1;
    }
    // The last line with fewer fields above it than n holds the n-th "@".
    const auto after = std::upper_bound(m_fieldsBefore.begin(), m_fieldsBefore.end(), n - 1);
    return int(after - m_fieldsBefore.begin()) - 1;
}

QPair<int, int> TKalvexResultModel::reviewWindow() const {
    int first = -1, last = -1;
    // The lowest mark of each kind wins, whether a layout line or a result value set it.
    auto mark = [&](const QByteArray &text, int line) {
        // A result whose field has no line (-1) sets no mark.
        if (line >= 0 && text.startsWith('!')) {
            first = std::max(first, line);
        } else if (line >= 0 && text.startsWith('*')) {
            last = std::max(last, line);
        }
    };
    for (int i = 0; i < m_layout.size(); ++i) {
        mark(m_layout[i], i);
    }
    for (int n = 1; n <= m_results.size(); ++n) {
        const QByteArray &value = m_results[n - 1];
        if (value.startsWith('!') || value.startsWith('*')) {
            mark(value, lineOfField(n));
        }
    }
    first = std::max(first, 0);
    const int end = int(m_layout.size()) - 1;
    return {first, last < first ? end : last};
}

QList<int> TKalvexResultModel::shownLines(State state) const {
    QList<int> out;
    // Empty, edit and print show every layout line. Only final and review apply the window and
    // drop blank lines.
    const bool skipBlank = state == State::Final || state == State::Review;
    const auto [first, last] = skipBlank ? reviewWindow() : QPair<int, int>(0, int(m_layout.size()) - 1);
    for (int i = first; i <= last; ++i) {
        if (skipBlank) {
            const LayoutLine l = parseLine(i);
            // Only a line with exactly one "@" can be dropped. The line is dropped when its value
            // is empty after removing 0xFD, blanks and line breaks.
            if (m_layout[i].count('@') == 1 && l.fields.size() == 1) {
                QByteArray v = result(l.fields.first());
                v.replace(FD, QByteArray()).replace(' ', QByteArray()).replace('\n', QByteArray());
                if (v.isEmpty()) {
                    continue;
                }
            }
        }
        out.append(i);
    }
    return out;
}

TKalvexResultModel::LayoutLine TKalvexResultModel::parseLine(int index) const {
    LayoutLine out;
    if (index < 0 || index >= m_layout.size()) {
        return out;
    }
    // Fields are numbered by their "@" from the top of the page.
    int field = m_fieldsBefore.value(index);
    bool bold = false, underline = false, red = false;
    int column = 0;
    Run run;
    auto flush = [&] {
        if (!run.text.isEmpty()) {
            out.runs.append(run);
        }
        run = Run{};
    };
    const QByteArray &text = m_layout[index];
    for (qsizetype at = 0; at < text.size(); ++at) {
        const char c = text[at];
        if (at == 0 && isWindowMark(c)) {
            // A window mark bounds what review and final show; it keeps its column, blank.
            flush();
            ++column;
            continue;
        }
        switch (c) {
        case '_':
        case '{':
        case '|':
            // Marks change the style and take no column.
            flush();
            (c == '_' ? underline : c == '{' ? red : bold) ^= true;
            continue;
        case '@':
            flush();
            out.fields.append(++field);
            break;
        case '~':
            flush();
            out.rangeMarks.append({field, column});
            break;
        case ' ':
            flush();
            break;
        default:
            if (run.text.isEmpty()) {
                // A run takes the style of its first character. Every mark flushes the current
                // run, so each run has a single style.
                run = Run{column, {}, bold, underline, red};
            }
            run.text += c;
            break;
        }
        ++column;
    }
    flush();
    return out;
}

int TKalvexResultModel::hitTest(int x, int y, int lineHeight, int pageWidth) const {
    const int textWidth = pageWidth - kLeftMargin - kRightMargin;
    if (lineHeight <= 0 || textWidth <= 0 || y < kTopMargin || x < kLeftMargin) {
        return 0;
    }
    const int row = (y - kTopMargin) / lineHeight + 1;
    // Example: a page 688 wide gives 640 for text, which is 8 per column. A point 100 right of the
    // margin is in column 13, and with a line height of 16, a point 40 below the top margin is in
    // row 3.
    const int column = int(double(x - kLeftMargin) / textWidth * kColumns) + 1;
    for (int n = 1; n <= fieldCount(); ++n) {
        const Field f = field(n);
        // Each valid field covers columns column to column + width, both included. The
        // lowest-numbered matching field wins.
        if (f.valid && f.row == row && column >= f.column && column <= f.column + f.width) {
            return n;
        }
    }
    return 0;
}

bool TKalvexResultModel::wrapLine(QList<QByteArray> &lines, int lineIndex, int maxLines) {
    // lineIndex + 1 must be below maxLines, so the line that is split off has room in the field.
    if (lineIndex < 0 || lineIndex >= lines.size() || lineIndex + 1 >= maxLines) {
        return false;
    }
    // A new line is made only when the last line of the field is free, so nothing falls off.
    if (lines.size() >= maxLines && !lines.last().isEmpty()) {
        return false;
    }
    const QByteArray l = lines[lineIndex];
    static const QByteArray breaks(" ,.?()<>");
    qsizetype cut = -1;
    // The search runs back from column 80, or the line's end, and cuts after the break character.
    // Example: "aaa bbb" becomes "aaa " and "bbb".
    for (qsizetype i = std::min<qsizetype>(l.size(), kColumns) - 1; i >= 0; --i) {
        if (breaks.contains(l[i])) {
            cut = i;
            break;
        }
    }
    if (cut < 0) {
        return false;
    }
    // A full list ends in an empty line here, which is dropped so the count stays at maxLines.
    if (lines.size() >= maxLines) {
        lines.removeLast();
    }
    lines[lineIndex] = l.left(cut + 1);
    // The rest becomes a new line of its own and is not joined to the line already below.
    lines.insert(lineIndex + 1, l.mid(cut + 1));
    return true;
}
