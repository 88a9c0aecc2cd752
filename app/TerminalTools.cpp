// The terminal's tool bar and pop-up menu actions.
#include "app/TerminalTools.h"

#include "app/MainWindowUi.h"
#include "app/ScreenPrint.h"
#include "app/TOrvaMainForm.h"
#include "app/TerminalClipboard.h"
#include "app/capture/LocalCapture.h"
#include "app/export/TExportForm.h"
#include "app/pipeline/ReceivePipeline.h"
#include "common/LocalPath.h"
#include "common/PrinterLookup.h"
#include "common/SetupFile.h"
#include "common/UserMessages.h"
#include "common/WinColor.h"
#include "platform/hostlink/HostLink.h"
#include "platform/modal/ModalDialog.h"
#include "terminal/widget/TVtTerminalEx.h"

#include <QAction>
#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMenu>
#include <QPrintDialog>
#include <QPrinter>
#include <QToolButton>

namespace {
// The Enter key's virtual-key code, as the key-down handling knows keys.
constexpr int kEnterKey = 0x0D;
} // namespace

// Parented to the window, so Qt deletes it with the window. It keeps references to the window's
// widgets, settings, link, messages and program directory, so all of them must outlive it; only
// the user's capture is owned here.
TerminalTools::TerminalTools(TOrvaMainForm &window, const MainWindowUi &ui, const TOrvaSettings &settings,
                             HostLink &link, UserMessages &messages, const QString &programDir)
    : QObject(&window), m_window(window), m_ui(ui), m_settings(settings), m_link(link), m_messages(messages),
      m_programDir(programDir), m_capture(std::make_unique<LocalCapture>()) {
    // The lookup is a child of this object; the title and the failure text are what it shows when
    // the printers cannot be found.
    m_printerLookup = new PrinterLookup(m_messages, QStringLiteral("Print Screen"),
                                        QStringLiteral("The screen was not printed."), this);
    buildPopupMenu();
    // The smart mouse's Enter goes the way a typed key goes: the key map first.
    m_keyDownPath = [this](int &key, int shift) { m_window.VtTerminal1KeyDown(key, shift); };
    // The terminal's button and shift arguments are dropped here; only the clicked text goes on to
    // the smart mouse.
    connect(m_ui.terminal, &TVtTerminalEx::smartMouseClick, this,
            [this](int, int, const QByteArray &text) { VtTerminal1SmartMouseClick(text); });
    // Dropped text takes the same path as a paste, so it is turned into bytes by PasteBytes and
    // also ends the selection hold.
    connect(m_ui.terminal, &TVtCustomTerminal::textDropped, this, &TerminalTools::sendAsPasted);
}

TerminalTools::~TerminalTools() = default;

void TerminalTools::buildPopupMenu() {
    // The menu's parent is the window, not this object, so the menu lives as long as the window
    // does.
    QMenu *popup = new QMenu(&m_window);
    popup->setObjectName(QStringLiteral("VTPopup"));
    QAction *copy = popup->addAction(QStringLiteral("&Copy"), this, &TerminalTools::CopyClick);
    copy->setObjectName(QStringLiteral("Copy1"));
    popup->addAction(QStringLiteral("&Paste"), this, &TerminalTools::PasteClick)
        ->setObjectName(QStringLiteral("Paste1"));
    popup->addAction(QStringLiteral("&View Image"), &m_window, &TOrvaMainForm::ViewImageClick)
        ->setObjectName(QStringLiteral("ViewImage1"));
    // Copy is enabled again each time the menu opens, and only while the terminal has a selection.
    connect(popup, &QMenu::aboutToShow, this,
            [this, copy] { copy->setEnabled(!m_ui.terminal->GetSelectedText().isEmpty()); });
    // Custom policy makes the terminal emit customContextMenuRequested; its position is in
    // terminal coordinates and is mapped to global ones for popup.
    m_ui.terminal->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_ui.terminal, &QWidget::customContextMenuRequested, this,
            [this, popup](const QPoint &pos) { popup->popup(m_ui.terminal->mapToGlobal(pos)); });
}

// The capture is toggled first, then the button shows the combined state. A missing pipeline
// counts as the host's capture being off.
void TerminalTools::FileCapturebuttonClick() {
    m_capture->ButtonClick(m_messages);
    const ReceivePipeline *pipeline = m_window.Pipeline();
    ShowCaptureButton(pipeline && pipeline->hostCaptureOn());
}

void TerminalTools::ShowCaptureButton(bool hostCaptureOn) {
    // Down while either capture runs, up only when both are off.
    m_ui.toolButton(QStringLiteral("FileCapturebutton"))->setChecked(m_capture->isOn() || hostCaptureOn);
}

void TerminalTools::PrintTextButtonClick() {
    // printOnChosenPrinter runs only as the lookup's callback, so the print dialog never opens
    // before the lookup is done.
    m_printerLookup->run([this] { printOnChosenPrinter(); });
}

void TerminalTools::printOnChosenPrinter() {
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(QStringLiteral("Orva Screen Dump."));
    QPrintDialog dialog(&printer, &m_window);
    // The && stops a cancelled dialog from printing anything or showing an error; the error
    // appears only when printing was tried and failed.
    if (RunModalDialog(dialog) == QDialog::Accepted && !PrintScreenText(printer)) {
        m_messages.error(QStringLiteral("Print Screen"), QStringLiteral("The screen could not be printed."));
    }
}

bool TerminalTools::PrintScreenText(QPrinter &printer) {
    // The document name is set here as well, so a printer handed in directly carries the same name
    // as one from the dialog.
    printer.setDocName(QStringLiteral("Orva Screen Dump."));
    QList<QByteArray> rows;
    // Terminal rows count from 1 up to Rows() inclusive; with no rows the list stays empty and
    // PrintRows gets nothing to print.
    for (int row = 1; row <= m_ui.terminal->Rows(); ++row) {
        rows.append(m_ui.terminal->GetRowText(row));
    }
    return ScreenPrint::PrintRows(printer, m_ui.terminal->terminalFont(), rows);
}

TExportForm *TerminalTools::exportForm() {
    // The form is made once. Because m_exportForm is a QPointer, it reads null again if the form
    // has been deleted, and a new form is made on the next call.
    if (!m_exportForm) {
        m_exportForm = new TExportForm(m_link, m_messages, m_programDir, &m_window);
        // The host writes an import through its capture: the file the user chose is allowed for as
        // long as that import runs.
        connect(&m_exportForm->Transfer(), &ItemTransfer::activeChanged, this, [this](bool active) {
            // The transfer is read again on each change, so the import mode and the file are the
            // ones current at that moment.
            const ItemTransfer &t = m_exportForm->Transfer();
            if (ReceivePipeline *pipeline = m_window.Pipeline()) {
                // While an import runs, ImportTarget holds the cleaned absolute local path of the
                // chosen file; otherwise it is empty, which ends the allowance. Without a pipeline
                // nothing is set.
                pipeline->commands().ImportTarget =
                    active && t.ImportMode()
                        ? QDir::cleanPath(QFileInfo(LocalPath::toLocalPath(t.WinFile())).absoluteFilePath())
                        : QString();
            }
        });
    }
    // The codes of the setup file as it reads now.
    m_exportForm->setCodes(ItemTransfer::Codes::fromSetup(m_settings));
    // Codes are set on every call, so a setup file reread since the last call takes effect.
    return m_exportForm;
}

void TerminalTools::ShowExportForm() {
    exportForm()->ShowExport();
}

void TerminalTools::ShowImportForm() {
    exportForm()->ShowImport();
}

// Null before the form is first made, and again after it has been deleted.
ItemTransfer *TerminalTools::Transfer() const {
    return m_exportForm ? &m_exportForm->Transfer() : nullptr;
}

void TerminalTools::CopyClick() {
    // With no selection nothing is copied, and the selection hold is left as it is.
    if (m_ui.terminal->GetSelectedText().isEmpty()) {
        return;
    }
    QClipboard *clipboard = QGuiApplication::clipboard();
    // The clipboard is cleared first so that text() below reads only what the terminal has just
    // put there.
    clipboard->clear();
    m_ui.terminal->CopyToClipboard();
    const QString copied = clipboard->text();
    const QString text = TerminalClipboard::CopiedText(copied);
    // The clipboard is written again only when CopiedText changed something.
    if (text != copied) {
        clipboard->setText(text);
    }
    m_window.EndSelectionHold();
}

void TerminalTools::PasteClick() {
    sendAsPasted(QGuiApplication::clipboard()->text());
}

void TerminalTools::sendAsPasted(const QString &text) {
    const QByteArray bytes = TerminalClipboard::PasteBytes(text);
    // Nothing is sent when there are no bytes, but the hold still ends.
    if (!bytes.isEmpty()) {
        m_link.Send(bytes);
    }
    m_window.EndSelectionHold();
}

void TerminalTools::VtTerminal1SmartMouseClick(const QByteArray &text) {
    // While the link is not connected, nothing is sent and no Enter is run.
    if (m_link.State() != LinkState::Connected) {
        return;
    }
    // The text goes out with a carriage return. The key-down path then gets Enter (0x0D) with no
    // shift; by default that is the window's VtTerminal1KeyDown, so the key map can take it.
    m_link.Send(text + '\r');
    // Then as the Enter key pressed without a modifier.
    int key = kEnterKey;
    // The key goes in by reference, but the value the path leaves in it is not used here.
    m_keyDownPath(key, 0);
}

void TerminalTools::SetSmartMouse(bool on) {
    // The flag, the tool button and the terminal's click handling are set together so they stay in
    // step.
    m_smartMouse = on;
    m_ui.toolButton(QStringLiteral("SmartMouse"))->setChecked(on);
    m_ui.terminal->setSmartMouseClicks(on);
}

void TerminalTools::ForecolourClick() {
    // The terminal keeps colours as BGR integers; they are converted for the picker and back
    // again. An invalid colour, as from a cancelled picker, leaves the colour unchanged.
    const QColor c = m_messages.colour(&m_window, bgrToQColor(m_ui.terminal->ForeColor()));
    if (c.isValid()) {
        m_ui.terminal->SetForeColor(qColorToBgr(c));
    }
}

void TerminalTools::backcolourClick() {
    // The same round trip as the fore colour, applied to the default background.
    const QColor c = m_messages.colour(&m_window, bgrToQColor(m_ui.terminal->DefBackColor()));
    if (c.isValid()) {
        m_ui.terminal->SetDefBackColor(qColorToBgr(c));
    }
}
