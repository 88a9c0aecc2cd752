// Detached image window rules.
#include "imaging/detached/DetachedImageLogic.h"

#include <algorithm>
#include <cstdint>

namespace DetachedImage {

// Only a trailing comma makes a list: "12,34" stays one number "12,34", and a text of blanks alone
// gives an empty list.
QList<QByteArray> RequestPieces(const QByteArray &text) {
    if (!text.endsWith(',')) {
        const QByteArray number = text.trimmed();
        return number.isEmpty() ? QList<QByteArray>() : QList<QByteArray>{number};
    }
    QList<QByteArray> pieces;
    // The last comma is cut off before splitting, so "12, ,34," gives the pieces "12", "" and
    // "34", and the blank middle one is dropped below.
    for (const QByteArray &piece : text.left(text.size() - 1).split(',')) {
        const QByteArray number = piece.trimmed();
        if (!number.isEmpty()) {
            pieces.append(number);
        }
    }
    return pieces;
}

QList<TFileItem> FileItems(const QList<TRequestListing> &listings, const QString &placeholder) {
    QList<TFileItem> items;
    // The request number is added to placeholder texts only when more than one listing is given;
    // one listing keeps the placeholder text bare.
    const bool several = listings.size() > 1;
    for (const TRequestListing &listing : listings) {
        for (const TImageListEntry &entry : listing.Entries) {
            if (entry.Record) {
                // The item's text is the record's name part and its file is the full name, so the
                // list stays short while loading uses the whole path.
                items.append({entry.Record->NamePart, entry.Record->FullName(), entry.Record});
            } else if (entry.Text == placeholder) {
                // Every request without images keeps its placeholder, so that no request of a list
                // goes missing without a word.
                const QString text =
                    several ? QString::fromLatin1(listing.Request) + QStringLiteral(": ") + entry.Text
                            : entry.Text;
                // Without a record the item carries no pointer, which ShowSelectedFile and
                // PanelTexts treat as a plain item.
                items.append({text, entry.Text, nullptr});
            }
        }
    }
    return items;
}

TFileButtons FileButtons(int count, int index) {
    if (count <= 1) {
        return {};
    }
    // An index of -1 (nothing shown) turns both off; for three items, index 0 gives only Next and
    // index 2 gives only Previous.
    return {index > 0, index >= 0 && index < count - 1};
}

QStringList PanelTexts(int index, int count, const TImageListRecord *record) {
    // The first panel is numbered from 1: index 0 of 3 reads "Page 1 of 3".
    QStringList panels{QStringLiteral("Page %1 of %2").arg(index + 1).arg(count)};
    if (!record) {
        // Five empty texts keep the list at six entries, which NotAnsweredPanelTexts relies on
        // when it writes panels[5].
        for (int i = 1; i < 6; ++i) {
            panels.append(QString());
        }
        return panels;
    }
    panels << QStringLiteral("Doc. Type: %1").arg(record->DocType)
           << QStringLiteral("Scanner: %1").arg(record->Scanner)
           << QStringLiteral("Scanned: %1").arg(record->ScannedText())
           << QStringLiteral("File Created: %1").arg(record->Created)
           << QStringLiteral("File Name: %1").arg(record->FullName());
    return panels;
}

QStringList NotAnsweredPanelTexts(int index, int count, const QString &file) {
    QStringList panels = PanelTexts(index, count, nullptr);
    panels[5] = QStringLiteral("Did not answer: %1").arg(file);
    return panels;
}

namespace {
int valueOr(const std::optional<QString> &value, int remembered) {
    if (!value) {
        return remembered;
    }
    bool ok = false;
    const int v = value->trimmed().toInt(&ok);
    // A value that is there but not a number gives 0, not the remembered value; for width and
    // height that 0 becomes the default below.
    return ok ? v : 0;
}
} // namespace

TPlace PlaceFromValues(const std::optional<QString> &left, const std::optional<QString> &top,
                       const std::optional<QString> &width, const std::optional<QString> &height,
                       const TPlace &remembered) {
    TPlace p;
    p.Left = valueOr(left, remembered.Left);
    p.Top = valueOr(top, remembered.Top);
    p.Width = valueOr(width, remembered.Width);
    p.Height = valueOr(height, remembered.Height);
    if (p.Width == 0) {
        p.Width = 640;
    }
    if (p.Height == 0) {
        p.Height = 480;
    }
    return p;
}

QRect KeepOnScreen(const TPlace &place, const QRect &available) {
    // An empty area gives an empty rectangle at once, since the clamps below would otherwise get a
    // lower bound above the upper one.
    if (available.isEmpty()) {
        return {};
    }
    const int w = std::clamp(place.Width, 1, available.width());
    const int h = std::clamp(place.Height, 1, available.height());
    // QRect's right() is left plus width less one, hence the +1: with an area 1920 wide from 0 and
    // w 400, Left 1800 moves to 1520.
    const int x = std::clamp(place.Left, available.left(), available.right() + 1 - w);
    const int y = std::clamp(place.Top, available.top(), available.bottom() + 1 - h);
    return {x, y, w, h};
}

QPoint PlaceCentre(const TPlace &place) {
    const auto middle = [](int start, int extent) {
        // The sum is taken in 64 bits so a stored Left near the int maximum plus half its width
        // cannot overflow before it is clamped back.
        const std::int64_t m = static_cast<std::int64_t>(start) + extent / 2;
        return static_cast<int>(std::clamp<std::int64_t>(m, INT32_MIN, INT32_MAX));
    };
    return {middle(place.Left, place.Width), middle(place.Top, place.Height)};
}

QRect ResetPlace(const QRect &frame, const QRect &available) {
    // With an area of 1920 by 1040 and a frame of 2000 by 900, the size becomes 1916 by 900.
    return {available.topLeft(), QSize(std::min(frame.width(), available.width() - 4),
                                       std::min(frame.height(), available.height() - 4))};
}

} // namespace DetachedImage
