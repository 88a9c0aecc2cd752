// The about box.
#include "platform/shell/TfrmHelpAbout.h"
#include "platform/modal/ModalDialog.h"

#include "platform/shell/TZebVersionInfo.h"

#include <QDialogButtonBox>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include <memory>

namespace {

// Every text box of the about dialog is made here: read-only, and with no horizontal scroll bar,
// so long lines wrap at the box's width instead of scrolling sideways.
QPlainTextEdit *fixedMemo(QWidget *parent, const QString &objectName, const QString &text) {
    auto *memo = new QPlainTextEdit(parent);
    memo->setObjectName(objectName);
    memo->setReadOnly(true);
    memo->setPlainText(text);
    memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    return memo;
}

// The program's own mark, drawn here so that it scales and needs no picture file: a slide under a
// lens ring (the laboratory's request forms and images) crossed by a sound trace (its dictation).
QPixmap logo(int side) {
    // The pixmap starts transparent, so the corners left outside the rounded background stay
    // clear. Every size and position below is a fraction of `side`, so the mark keeps its shape at
    // any size.
    QPixmap pixmap(side, side);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal s = side;
    QLinearGradient ground(0, 0, 0, s);
    ground.setColorAt(0, QColor(0x1F, 0x6F, 0x8B));
    ground.setColorAt(1, QColor(0x0E, 0x3B, 0x4F));
    p.setPen(Qt::NoPen);
    p.setBrush(ground);
    // The corner radius is 18% of the side. For the 64-pixel logo that is about 11.5 pixels.
    p.drawRoundedRect(QRectF(0, 0, s, s), s * 0.18, s * 0.18);
    // The slide, tilted under the ring.
    p.save();
    p.translate(s / 2, s * 0.56);
    p.rotate(-12);
    p.setBrush(QColor(0xE8, 0xF1, 0xF4));
    p.drawRoundedRect(QRectF(-s * 0.36, -s * 0.11, s * 0.72, s * 0.22), s * 0.03, s * 0.03);
    p.setBrush(QColor(0xC2, 0x4E, 0x6A));
    p.drawEllipse(QPointF(s * 0.12, 0), s * 0.07, s * 0.05);
    p.restore();
    // The lens ring.
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(0xF4, 0xC4, 0x30), s * 0.07));
    // The ring's centre is at 0.45 of the height, the same height as the trace's baseline, so the
    // trace crosses the ring through its middle.
    p.drawEllipse(QPointF(s / 2, s * 0.45), s * 0.27, s * 0.27);
    // The sound trace across it.
    QPainterPath trace;
    trace.moveTo(s * 0.12, s * 0.45);
    // These are offsets from the 0.45 baseline, as fractions of the side. Entry 0 belongs to the
    // starting point set by `moveTo`, so the loop reads only entries 1 to 6. The last point lands
    // at x = 0.12 + 6 × 0.126 = 0.876 of the side, so the trace spans the same margin on both
    // sides.
    const qreal heights[] = {0.0, -0.08, 0.12, -0.16, 0.1, -0.05, 0.0};
    for (int i = 1; i < 7; ++i) {
        trace.lineTo(s * (0.12 + i * 0.126), s * (0.45 + heights[i]));
    }
    p.setPen(QPen(Qt::white, s * 0.035, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(trace);
    return pixmap;
}

QFrame *bevel(QWidget *parent) {
    auto *line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

} // namespace

TfrmHelpAbout::TfrmHelpAbout(QWidget *parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmHelpAbout"));
    setWindowTitle(QStringLiteral("About Orva/Pendra"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    // The dialog deletes itself when it closes, so the caller must not use its pointer after that.
    setAttribute(Qt::WA_DeleteOnClose);

    auto *layout = new QVBoxLayout(this);
    m_Image1 = new QLabel(this);
    m_Image1->setObjectName(QStringLiteral("Image1"));
    m_Image1->setPixmap(logo(kLogoSide));
    m_Image1->setFixedSize(kLogoSide, kLogoSide);
    m_lblTitle = new QLabel(QStringLiteral("Orva / Pendra"), this);
    m_lblTitle->setObjectName(QStringLiteral("lblTitle"));
    QFont titleFont = m_lblTitle->font();
    // The title is twice the label font's default point size, and bold.
    titleFont.setPointSize(titleFont.pointSize() * 2);
    titleFont.setBold(true);
    m_lblTitle->setFont(titleFont);
    m_lblVersion = new QLabel(QStringLiteral("Version: "), this);
    m_lblVersion->setObjectName(QStringLiteral("lblVersion"));
    m_lblBuild = new QLabel(QStringLiteral("Build: "), this);
    m_lblBuild->setObjectName(QStringLiteral("lblBuild"));

    const TZebVersionInfo ZebVersionInfo;
    // When no version information is found, the labels keep their bare "Version: " and "Build: "
    // prefixes.
    if (ZebVersionInfo.HasInformation()) {
        m_lblVersion->setText(QStringLiteral("Version: ") +
                              ZebVersionInfo.StringValue(QStringLiteral("ProductVersion")));
        m_lblBuild->setText(QStringLiteral("Build: ") +
                            ZebVersionInfo.StringValue(QStringLiteral("FileVersion")));
    }

    m_memAppNames = fixedMemo(this, QStringLiteral("memAppNames"),
                              QStringLiteral("Orva: Teminal Emulation and Scanned Request Viewer.\n"
                                             "Pendra: Graphical Results Editor/Viewer."));
    m_memWarning = fixedMemo(
        this, QStringLiteral("memWarning"),
        QStringLiteral("Warning: this program is protected by copyright law. Unauthorised reproduction or "
                       "distribution of this program, or any part of it, may result in civil and criminal "
                       "penalties. Reports and images shown by it are confidential patient records."));
    m_memMaker =
        fixedMemo(this, QStringLiteral("memMaker"),
                  QStringLiteral("Tessel laboratory systems. Orva is built with Qt, libtelnet, libtiff and "
                                 "libgsm, each under its own licence."));
    // This box is left empty for the opener's lines, which `addDynamicLine` adds. Its vertical
    // scroll bar is always shown, however many lines there are.
    m_memDynamic = fixedMemo(this, QStringLiteral("memDynamic"), QString());
    m_memDynamic->clear();
    m_memDynamic->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

    auto *buttons = new QDialogButtonBox(this);
    m_btnOk = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    m_btnOk->setObjectName(QStringLiteral("btnOk"));
    m_btnOk->setDefault(true);
    // OK is the only button. Its `accepted` signal closes the dialog through `accept`.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

    auto *heading = new QHBoxLayout;
    auto *names = new QVBoxLayout;
    names->addWidget(m_lblTitle);
    names->addWidget(m_lblVersion);
    names->addWidget(m_lblBuild);
    heading->addWidget(m_Image1, 0, Qt::AlignTop);
    heading->addLayout(names, 1);
    layout->addLayout(heading);
    layout->addWidget(bevel(this));
    layout->addWidget(m_memAppNames);
    layout->addWidget(bevel(this));
    layout->addWidget(m_memWarning);
    layout->addWidget(m_memMaker);
    layout->addWidget(bevel(this));
    layout->addWidget(m_memDynamic);
    layout->addWidget(buttons);
    resize(460, 520);
    // The size is set first, so that `rect()` has its final size and the box can be centred on the
    // primary screen's available area. When there is no primary screen, the position is left as it
    // is.
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        move(screen->availableGeometry().center() - rect().center());
    }
}

void TfrmHelpAbout::addDynamicLine(const QString &line) {
    // Each call adds a new paragraph, so each line given here comes back as one entry of
    // `DynamicLines`.
    m_memDynamic->appendPlainText(line);
}

QStringList TfrmHelpAbout::DynamicLines() const {
    const QString text = m_memDynamic->toPlainText();
    // `split` on an empty string would give one empty entry. Without this check, a box with no
    // lines would report one line.
    return text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
}

namespace HelpAbout {

// The lines are added in their given order before the dialog runs, so the box first appears
// already complete.
void Show(QWidget *parent, const QStringList &dynamicLines) {
    auto box = std::make_unique<TfrmHelpAbout>(parent);
    for (const QString &line : dynamicLines) {
        box->addDynamicLine(line);
    }
    RunModalDialog(box, QDialog::Rejected);
}

QStringList MainWindowLines(const QString &firstImageSource, const QString &hostName,
                            const QString &setupFileName) {
    // Only an empty image source is replaced, with "<not assigned>". An empty host or file name
    // just leaves its label followed by nothing.
    return {QStringLiteral("Primary Image Server : ") +
                (firstImageSource.isEmpty() ? QStringLiteral("<not assigned>") : firstImageSource),
            QStringLiteral("Primary Host: ") + hostName,
            QStringLiteral("Configuration File: ") + setupFileName};
}

} // namespace HelpAbout
