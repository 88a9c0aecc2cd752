// The user's boxes and dialogs as Qt shows them, parented to the main window. Caption, text and
// prompt are always plain text: they often carry host or file text.
#pragma once

#include "common/UserMessages.h"

#include <QPointer>
#include <memory>

// Forward declarations are enough here because the header names these types only through pointers
// and unique_ptr.
class QInputDialog;
class QMessageBox;
class QWidget;

// Every UserMessages call becomes a Qt dialog owned by this object. The only state it keeps is the
// window the dialogs open over.
class DialogMessages : public UserMessages {
public:
    // The parent is not owned. It is tracked by a QPointer, so its deletion is noticed.
    explicit DialogMessages(QWidget *parent) : m_parent(parent) {}

    void show(Kind kind, const QString &caption, const QString &text) override;
    Answer ask(Buttons buttons, const QString &caption, const QString &text) override;
    bool inputBox(const QString &caption, const QString &prompt, QString &value) override;
    QString openFileName(const QString &caption, const QString &folder, const QString &filter) override;
    QString saveFileName(const QString &caption, const QString &folder, const QString &filter) override;
    QString saveFileNameNoOverwriteCheck(const QString &caption, const QString &folder,
                                         const QString &filter) override;
    QColor colour(QWidget *over, const QColor &initial) override;
    std::optional<QFont> font(QWidget *over, const QFont &initial) override;
    std::optional<QString> text(QWidget *over, const QString &caption, const QString &label,
                                const QString &text, bool manyLines) override;
    std::optional<QString> item(QWidget *over, const QString &caption, const QString &label,
                                const QStringList &items, int current) override;
    std::optional<int> number(QWidget *over, const QString &caption, const QString &label, int value, int min,
                              int max, int step) override;

    // The boxes as they are built, before they are run (tests look at them).
    static std::unique_ptr<QMessageBox> messageBox(Kind kind, const QString &caption, const QString &text,
                                                   QWidget *parent);
    // The same builders show() and ask() use, so a test sees the exact buttons, defaults and
    // escape button a user would get.
    static std::unique_ptr<QMessageBox> questionBox(Buttons buttons, const QString &caption,
                                                    const QString &text, QWidget *parent);
    static std::unique_ptr<QInputDialog> inputDialog(const QString &caption, const QString &prompt,
                                                     const QString &value, QWidget *parent);

private:
    // An explicit widget wins. Otherwise the main window is used, which reads as null once that
    // window is deleted, and Qt then makes the dialog top-level.
    QWidget *parentFor(QWidget *over) const { return over ? over : m_parent.data(); }

    // QPointer clears itself when the widget is destroyed, so no dialog is ever given a dangling
    // parent.
    QPointer<QWidget> m_parent;
};
