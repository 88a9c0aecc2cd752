// Labeled edit.
#include "hostforms/forms/TLabeledEdit.h"

#include <QEvent>

#include <algorithm>
#include <limits>

// The label is a child of the edit's parent rather than of the edit, so it can be drawn outside
// the edit's rectangle as a sibling and share its coordinate system.
TLabeledEdit::TLabeledEdit(QWidget *parent) : QLineEdit(parent), m_label(new QLabel(parent)) {
    m_label->setObjectName(QStringLiteral("EditLabel"));
    // Host text: markup in it is shown, never followed (an <img> would load a local file).
    m_label->setTextFormat(Qt::PlainText);
    m_label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_label->adjustSize();
    placeLabel();
}

TLabeledEdit::~TLabeledEdit() {
    // The parent owns the label, so the edit deletes it here itself. If the parent already
    // destroyed it, the QPointer reads null and deleting null does nothing.
    delete m_label.data();
}

void TLabeledEdit::SetMaxLength(qint64 length) {
    constexpr qint64 kMostHeld = 32767;
    // Negative lengths clamp to 0. For example, -5 is kept as 0 and the line edit gets 32767; 50
    // gives 50; 100000 is kept as 100000 while the line edit is capped at 32767.
    m_maxLength = int(std::clamp<qint64>(length, 0, std::numeric_limits<int>::max()));
    setMaxLength(m_maxLength == 0 ? int(kMostHeld) : int(std::min<qint64>(m_maxLength, kMostHeld)));
}

void TLabeledEdit::setLabelPosition(int position) {
    // Out-of-range positions clamp to the nearest end: 7 becomes Right (3) and -1 becomes Above
    // (0).
    m_position = qBound(0, position, 3);
    placeLabel();
}

void TLabeledEdit::placeLabel() {
    if (!m_label) {
        return;
    }
    // Keeps the label a sibling after the edit moves to a new parent, which the ParentChange case
    // in event() calls this for.
    if (m_label->parentWidget() != parentWidget()) {
        m_label->setParent(parentWidget());
    }
    // With word wrap, the label is held to the edit's width (at least 1) so adjustSize grows its
    // height. Otherwise the width bounds left by an earlier wrap are lifted so it fits one line.
    if (m_label->wordWrap()) {
        m_label->setFixedWidth(qMax(1, width()));
        m_label->adjustSize();
    } else {
        m_label->setMinimumWidth(0);
        m_label->setMaximumWidth(QWIDGETSIZE_MAX);
        m_label->adjustSize();
    }
    const QSize ls = m_label->size();
    const QRect g = geometry();
    QPoint at;
    switch (m_position) {
    case Above:
        // QRect::bottom is the last row inside. For example, an edit top of 100, a label height of
        // 20 and a spacing of 3 put the label at 77..96, leaving a 3-pixel gap.
        at = QPoint(g.left(), g.top() - ls.height() - LabelSpacing);
        break;
    case Below:
        at = QPoint(g.left(), g.bottom() + 1 + LabelSpacing);
        break;
    case Right:
        // Centres the label vertically: an edit height of 24 and a label height of 16 give an
        // offset of 4.
        at = QPoint(g.right() + 1 + LabelSpacing, g.top() + (g.height() - ls.height()) / 2);
        break;
    case Left:
    default:
        at = QPoint(g.left() - ls.width() - LabelSpacing, g.top() + (g.height() - ls.height()) / 2);
        break;
    }
    m_label->move(at);
    // Shown only while the edit is not explicitly hidden and has a parent; a parentless label
    // would otherwise be a top-level window.
    m_label->setVisible(!isHidden() && parentWidget());
}

bool TLabeledEdit::event(QEvent *event) {
    switch (event->type()) {
    case QEvent::ParentChange:
    case QEvent::ShowToParent:
    case QEvent::HideToParent:
    case QEvent::Show:
    case QEvent::Hide:
        placeLabel();
        break;
    case QEvent::EnabledChange:
        if (m_label) {
            m_label->setEnabled(isEnabled());
        }
        break;
    default:
        break;
    }
    // Every event still reaches QLineEdit, so the base behaviour is kept.
    return QLineEdit::event(event);
}

void TLabeledEdit::moveEvent(QMoveEvent *event) {
    QLineEdit::moveEvent(event);
    placeLabel();
}

void TLabeledEdit::resizeEvent(QResizeEvent *event) {
    QLineEdit::resizeEvent(event);
    placeLabel();
}
