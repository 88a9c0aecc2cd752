// The user's boxes answered by the test. What was shown is kept (as "caption|text" and with its
// kind); questions, input boxes, file dialogs and the standard questions take their answers from
// queues the test fills, and an empty queue means the user cancelled.
#pragma once

#include "common/UserMessages.h"

#include <QList>
#include <QStringList>
#include <functional>

class RecordingMessages : public UserMessages {
public:
    struct Box {
        Kind kind;
        QString caption;
        QString text;
    };

    void show(Kind kind, const QString &caption, const QString &text) override {
        boxes.append({kind, caption, text});
        shown.append(caption + "|" + text);
        if (onShow) {
            onShow(kind, caption, text);
        }
    }
    Answer ask(Buttons buttons, const QString &caption, const QString &text) override {
        asked.append(caption + "|" + text);
        askedButtons.append(buttons);
        if (onAsk) {
            onAsk(caption, text);
        }
        if (!replies.isEmpty()) {
            return replies.takeFirst();
        }
        return buttons == Buttons::YesNo ? Answer::No : Answer::Cancel;
    }
    bool inputBox(const QString &caption, const QString &prompt, QString &value) override {
        prompts.append(prompt);
        inputs.append(caption + "|" + prompt);
        if (answers.isEmpty()) {
            return false;
        }
        value = answers.takeFirst();
        return true;
    }
    QString openFileName(const QString &caption, const QString &folder, const QString &filter) override {
        return file(QStringLiteral("open"), caption, folder, filter);
    }
    QString saveFileName(const QString &caption, const QString &folder, const QString &filter) override {
        return file(QStringLiteral("save"), caption, folder, filter);
    }
    QColor colour(QWidget *, const QColor &initial) override {
        standard.append(QStringLiteral("colour|") + initial.name());
        return colours.isEmpty() ? QColor() : colours.takeFirst();
    }
    std::optional<QFont> font(QWidget *, const QFont &initial) override {
        standard.append(QStringLiteral("font|") + initial.family());
        return fonts.isEmpty() ? std::nullopt : std::optional<QFont>(fonts.takeFirst());
    }
    std::optional<QString> text(QWidget *, const QString &caption, const QString &label, const QString &text,
                                bool) override {
        standard.append("text|" + caption + "|" + label + "|" + text);
        return texts.isEmpty() ? std::nullopt : std::optional<QString>(texts.takeFirst());
    }
    std::optional<QString> item(QWidget *, const QString &caption, const QString &label,
                                const QStringList &items, int current) override {
        standard.append("item|" + caption + "|" + label + "|" + items.value(current));
        return texts.isEmpty() ? std::nullopt : std::optional<QString>(texts.takeFirst());
    }
    std::optional<int> number(QWidget *, const QString &caption, const QString &label, int value, int, int,
                              int) override {
        standard.append("number|" + caption + "|" + label + "|" + QString::number(value));
        return numbers.isEmpty() ? std::nullopt : std::optional<int>(numbers.takeFirst());
    }

    QList<Box> boxes;
    QStringList shown; // "caption|text" of every box
    QStringList asked; // "caption|text" of every question
    QList<Buttons> askedButtons;
    QList<Answer> replies;   // answers to questions, in order
    QStringList prompts;     // input-box prompts alone
    QStringList inputs;      // input boxes as "caption|prompt"
    QStringList answers;     // answers to input boxes, in order
    QStringList fileDialogs; // "open|caption|folder|filter" or "save|..."
    QStringList chosenFiles; // answers to file dialogs, in order
    // The standard questions as "colour|#rrggbb", "font|family", "text|caption|label|text",
    // "item|caption|label|current item" or "number|caption|label|value", and their answers in order
    // (texts answer both text and item questions).
    QStringList standard;
    QList<QColor> colours;
    QList<QFont> fonts;
    QStringList texts;
    QList<int> numbers;
    std::function<void(Kind, const QString &, const QString &)> onShow;
    // Runs while a question is asked, before it is answered (what the user does with it up).
    std::function<void(const QString &caption, const QString &text)> onAsk;

private:
    QString file(const QString &which, const QString &caption, const QString &folder, const QString &filter) {
        fileDialogs.append(which + "|" + caption + "|" + folder + "|" + filter);
        return chosenFiles.isEmpty() ? QString() : chosenFiles.takeFirst();
    }
};
