// Qt message boxes, input box, file dialogs and standard questions, each run modally.
#include "app/DialogMessages.h"

#include "platform/modal/ModalDialog.h"
#include "platform/modal/StandardDialogs.h"

#include <QFileDialog>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>

namespace {

// Error maps to the Critical icon and Warning to the Warning icon. Information, and any value the
// switch does not list, falls through to the Information icon, so every kind still gets a box.
QMessageBox::Icon iconOf(UserMessages::Kind kind) {
    switch (kind) {
    case UserMessages::Kind::Error:
        return QMessageBox::Critical;
    case UserMessages::Kind::Warning:
        return QMessageBox::Warning;
    case UserMessages::Kind::Information:
        break;
    }
    return QMessageBox::Information;
}

} // namespace

// The box has a single Ok button and is returned unrun; the caller owns it and decides how it is
// run. Plain text format shows a caption or text that looks like markup literally.
std::unique_ptr<QMessageBox> DialogMessages::messageBox(Kind kind, const QString &caption,
                                                        const QString &text, QWidget *parent) {
    auto box = std::make_unique<QMessageBox>(iconOf(kind), caption, text, QMessageBox::Ok, parent);
    box->setTextFormat(Qt::PlainText);
    return box;
}

// OkCancel and ConfirmOkCancel share Ok and Cancel buttons, Ok as default and Cancel on Escape.
// They differ only in the icon: Critical for OkCancel, Question for ConfirmOkCancel. Every other
// value takes the Yes/No path below.
std::unique_ptr<QMessageBox> DialogMessages::questionBox(Buttons buttons, const QString &caption,
                                                         const QString &text, QWidget *parent) {
    if (buttons == Buttons::OkCancel || buttons == Buttons::ConfirmOkCancel) {
        const QMessageBox::Icon icon =
            buttons == Buttons::OkCancel ? QMessageBox::Critical : QMessageBox::Question;
        auto box =
            std::make_unique<QMessageBox>(icon, caption, text, QMessageBox::Ok | QMessageBox::Cancel, parent);
        box->setTextFormat(Qt::PlainText);
        box->setDefaultButton(QMessageBox::Ok);
        box->setEscapeButton(QMessageBox::Cancel);
        return box;
    }
    // Only YesNoCancel adds a Cancel button; YesNo, and any other value reaching here, gets just
    // Yes and No.
    const bool withCancel = buttons == Buttons::YesNoCancel;
    auto box =
        std::make_unique<QMessageBox>(QMessageBox::Question, caption, text,
                                      withCancel ? QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel
                                                 : QMessageBox::Yes | QMessageBox::No,
                                      parent);
    box->setTextFormat(Qt::PlainText);
    box->setDefaultButton(QMessageBox::Yes);
    // Escape must press a button that exists. Without Cancel it is No, so ask() reads a dismissed
    // YesNo box as No.
    box->setEscapeButton(withCancel ? QMessageBox::Cancel : QMessageBox::No);
    return box;
}

// The dialog is a single-line text input prefilled with value. Like the message boxes, it is
// returned unrun for the caller to run and own.
std::unique_ptr<QInputDialog> DialogMessages::inputDialog(const QString &caption, const QString &prompt,
                                                          const QString &value, QWidget *parent) {
    auto dialog = std::make_unique<QInputDialog>(parent);
    dialog->setWindowTitle(caption);
    dialog->setInputMode(QInputDialog::TextInput);
    dialog->setLabelText(prompt);
    dialog->setTextValue(value);
    // QInputDialog has no text format of its own; its label would take a prompt that looks like
    // markup as rich text.
    for (QLabel *label : dialog->findChildren<QLabel *>()) {
        label->setTextFormat(Qt::PlainText);
    }
    return dialog;
}

// A notice has only Ok to press, so the result of the modal run is not looked at.
void DialogMessages::show(Kind kind, const QString &caption, const QString &text) {
    std::unique_ptr<QMessageBox> box = messageBox(kind, caption, text, m_parent);
    RunModalDialog(box, QMessageBox::Ok);
}

// The clicked button maps one-to-one onto an Answer. Any other result, including the Cancel value
// given to RunModalDialog, falls through to the return after the switch.
UserMessages::Answer DialogMessages::ask(Buttons buttons, const QString &caption, const QString &text) {
    std::unique_ptr<QMessageBox> box = questionBox(buttons, caption, text, m_parent);
    // Cancel is the second argument here, so a result that matches no case below falls to the
    // default branch.
    switch (RunModalDialog(box, QMessageBox::Cancel)) {
    case QMessageBox::Yes:
        return Answer::Yes;
    case QMessageBox::No:
        return Answer::No;
    case QMessageBox::Ok:
        return Answer::Ok;
    default:
        break;
    }
    // A result that is not Yes, No or Ok becomes No for a YesNo question, which has no Cancel to
    // give, and Cancel for every other kind. For example, a YesNo box closed without a choice
    // answers No.
    return buttons == Buttons::YesNo ? Answer::No : Answer::Cancel;
}

// value is both the prefill and the result. It is overwritten only when the dialog is accepted; on
// any other result it stays as passed and false is returned.
bool DialogMessages::inputBox(const QString &caption, const QString &prompt, QString &value) {
    std::unique_ptr<QInputDialog> dialog = inputDialog(caption, prompt, value, m_parent);
    if (RunModalDialog(dialog, QDialog::Rejected) != QDialog::Accepted) {
        return false;
    }
    value = dialog->textValue();
    return true;
}

// The main window is the parent, so the dialog opens over it.
QString DialogMessages::openFileName(const QString &caption, const QString &folder, const QString &filter) {
    return AskOpenFileName(m_parent, caption, folder, filter);
}

QString DialogMessages::saveFileName(const QString &caption, const QString &folder, const QString &filter) {
    return AskSaveFileName(m_parent, caption, folder, filter);
}

// DontConfirmOverwrite lets the user pick an existing file without being asked whether to replace
// it.
QString DialogMessages::saveFileNameNoOverwriteCheck(const QString &caption, const QString &folder,
                                                     const QString &filter) {
    return AskSaveFileName(m_parent, caption, folder, filter, QFileDialog::DontConfirmOverwrite);
}

// parentFor puts the dialog over the given widget, or over the main window when over is null.
QColor DialogMessages::colour(QWidget *over, const QColor &initial) {
    return AskColour(parentFor(over), initial);
}

std::optional<QFont> DialogMessages::font(QWidget *over, const QFont &initial) {
    return AskFont(parentFor(over), initial);
}

std::optional<QString> DialogMessages::text(QWidget *over, const QString &caption, const QString &label,
                                            const QString &text, bool manyLines) {
    // The bool chooses between a multi-line and a single-line text entry.
    return AskText(parentFor(over), caption, label, text, manyLines ? TextLines::Many : TextLines::One);
}

std::optional<QString> DialogMessages::item(QWidget *over, const QString &caption, const QString &label,
                                            const QStringList &items, int current) {
    return AskItem(parentFor(over), caption, label, items, current);
}

std::optional<int> DialogMessages::number(QWidget *over, const QString &caption, const QString &label,
                                          int value, int min, int max, int step) {
    return AskNumber(parentFor(over), caption, label, value, min, max, step);
}
