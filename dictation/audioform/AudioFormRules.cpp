// Widget-free rules of the dictation window.
#include "dictation/audioform/AudioFormRules.h"

#include "common/HostText.h"
#include "editor/report/HostDateTime.h"

#include <QDateTime>
#include <QStringList>
#include <Qt>

#include <cmath>

// Kind text picks the button rules: only "RECORD" enables Record; "IMPORT" shares the Transmit
// caption and rule with it; and a kind matching none of the tested texts keeps the struct's own
// Transmit caption with Transmit enabled.
TAudioButtonState AudioButtonState(const TAudioButtonInput &in) {
    TAudioButtonState s;
    const QByteArray kind = in.TaskKind;
    const bool record = kind == "RECORD";
    const bool import = kind == "IMPORT";
    s.RecordEnabled = record;
    s.PauseVisible = in.Playing;
    s.PlayEnabled = in.FileExists;
    s.LoadEnabled = import || record || kind == "PLAYBACK";
    // Details are off only for "PLAYBACK"; every other kind, unknown ones included, turns them on.
    s.DetailsEnabled = kind != "PLAYBACK";
    s.TextEditable = true;
    if (record || import) {
        s.TransmitCaption = QStringLiteral("&Transmit (F3)");
        // Sending a recording or import needs an existing file that holds sound and a non-empty
        // lab reference; lacking any one leaves Transmit off.
        s.TransmitEnabled = in.FileExists && in.HoldsSound && !in.LabReferenceEmpty;
    } else if (kind == "CORRECT") {
        s.TransmitCaption = QStringLiteral("&Correct");
        // A correction goes only when the text was changed, something was received and the task is
        // not held.
        s.TransmitEnabled = in.TextDiffers && !in.ReceivedEmpty && !in.HeldBy;
    } else if (kind == "PLAYBACK") {
        s.TransmitCaption = QStringLiteral("&Correct");
        s.TransmitEnabled = false;
    } else {
        s.TransmitEnabled = true;
    }
    // For record and import the step control follows Transmit; for every other kind it is always
    // on.
    s.StepEnabled = (record || import) ? s.TransmitEnabled : true;
    return s;
}

namespace {

QString seconds(int ms) {
    // Rounds to hundredths of a second: 1234 ms gives 123.4, rounded to 123, then 1.23 as "1.23";
    // 1235 ms gives 123.5, which lround takes away from zero to 124, so "1.24".
    return QString::number(std::lround(ms / 10.0) / 100.0, 'f', 2);
}

} // namespace

// For example 1500 and 62000 give "1.50 of 62.00 sec".
QString AudioPositionText(int positionMs, int lengthMs) {
    return seconds(positionMs) + QStringLiteral(" of ") + seconds(lengthMs) + QStringLiteral(" sec");
}

// The stamp is whatever follows the first underscore, trimmed; no underscore or nothing after it
// gives an empty string, which adds nothing to a caption.
QString AudioJobDateText(const QByteArray &jobNumber) {
    const qsizetype bar = jobNumber.indexOf('_');
    const QByteArray stamp = bar < 0 ? QByteArray() : jobNumber.mid(bar + 1).trimmed();
    if (stamp.isEmpty())
        return {};
    const double value = HostDateTimeToDateTime(stamp);
    if (value == kNoHostDateTime)
        return {};
    // Days since 30 December 1899, the time of day as the fraction.
    const double days = std::floor(value);
    // The fraction of the day is rounded to whole seconds: 45000.75 gives day 45000 and 0.75 ×
    // 86400 = 64800 s, so 18:00. Building in UTC keeps local clock shifts out of the shown time.
    const qint64 secondOfDay = std::llround((value - days) * 86400.0);
    const QDateTime at =
        QDateTime(QDate(1899, 12, 30).addDays(qint64(days)), QTime(0, 0), Qt::UTC).addSecs(secondOfDay);
    // The leading space lets the caption append this text directly.
    return at.toString(QStringLiteral(" dd/MM/yyyy hh:mm"));
}

QString AudioFormCaption(const QByteArray &reqCode, const QByteArray &procCode, const QByteArray &description,
                         const QByteArray &jobNumber, const QString &batch) {
    QString caption = QStringLiteral("Quillory :") + HostText::toUnicode(reqCode) + QLatin1Char(' ') +
                      HostText::toUnicode(procCode) + QLatin1Char(' ') + HostText::toUnicode(description) +
                      AudioJobDateText(jobNumber);
    // A null batch adds nothing, while an empty but non-null one still adds " []".
    if (!batch.isNull())
        caption += QStringLiteral(" [") + batch + QLatin1Char(']');
    return caption;
}

QString AudioDoctorLine(const QByteArray &title, const QByteArray &given, const QByteArray &surname) {
    // Without a given name there is no line at all; "Dr", "anna", "Smith" give "Dr A Smith  ", two
    // trailing spaces included.
    if (given.isEmpty())
        return {};
    return HostText::toUnicode(title) + QLatin1Char(' ') + HostText::toUnicode(given.left(1)).toUpper() +
           QLatin1Char(' ') + HostText::toUnicode(surname) + QStringLiteral("  ");
}

QString AudioCutQuestion(int remainingMs) {
    // Whole seconds are truncated and never below one: 2500 ms gives "2 seconds", 400 ms gives "1
    // second ".
    const int n = qMax(1, remainingMs / 1000);
    const QString amount =
        n == 1 ? QStringLiteral("1 second ") : QString::number(n) + QStringLiteral(" seconds");
    return QStringLiteral("There are ") + amount + QStringLiteral(" after this point.\r\n\r\n") +
           QStringLiteral("Do you want to keep the remaining recording?");
}

QString AudioUnreadableHostText(const QString &file) {
    return QStringLiteral("The audio the host sent with this task cannot be read:\r\n%1\r\n\r\n"
                          "It is kept as it is. Record asks before it makes a new recording in its place.")
        .arg(file);
}

QString AudioUnreadableRecordQuestion(const QString &file) {
    return QStringLiteral("The audio the host sent with this task cannot be read:\r\n%1\r\n\r\n"
                          "Record a new dictation in its place? The host's file is kept as it is.")
        .arg(file);
}

QString AudioNotImportableText(const QString &file) {
    return QStringLiteral("This file is not audio that can be imported (a wave or MP3 file):\r\n%1\r\n\r\n"
                          "Nothing was changed.")
        .arg(file);
}

QString AudioNoSoundText() {
    return QStringLiteral("The audio of this task holds no sound, so nothing was sent.\r\n"
                          "Record or load the dictation first.");
}

bool AudioContextAllowsRecognition(const QByteArray &context) {
    // Compares the first two characters without case, so "No", "NO" and "nothing" refuse
    // recognition, while an empty or one-character context allows it.
    return context.left(2).toLower() != "no";
}

QString AudioReceivedText(const QByteArray &hostText) {
    QString text = HostText::toUnicode(hostText);
    // Each ']' in the host's text becomes a line break in the box.
    text.replace(QLatin1Char(']'), QLatin1Char('\n'));
    return text;
}

QByteArray AudioCorrectedText(const QString &boxText) {
    QString text = boxText;
    // CRLF and the paragraph separator U+2029 are brought to '\n' first, so the split below sees
    // every line end and the output joins lines with "\r\n" only.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QChar(0x2029), QLatin1Char('\n'));
    // Each line through the user-text encoder, which would take the line ends too.
    QByteArray out;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (i > 0)
            out += "\r\n";
        out += HostText::userText(HostText::fromUnicode(lines[i]));
    }
    return out;
}

// The Shift and Control counts are kept apart: Shift, Control, Shift gives PlayPause on the second
// Shift, since a Control release does not reset the Shift count.
TAudioKeyCounter::Action TAudioKeyCounter::KeyUp(int key, bool playing) {
    switch (key) {
    case Qt::Key_Shift:
        if (++m_shift >= 2) {
            m_shift = 0;
            return Action::PlayPause;
        }
        return Action::None;
    case Qt::Key_Control:
        if (++m_control >= 2) {
            m_control = 0;
            return Action::StepBack;
        }
        return Action::None;
    case Qt::Key_End:
    case Qt::Key_Home:
    case Qt::Key_Left:
    case Qt::Key_Up:
    case Qt::Key_Right:
    case Qt::Key_Down:
        // Navigation keys stop playback but leave both counts as they are.
        return playing ? Action::Stop : Action::None;
    default:
        // Any other key breaks both pending double presses.
        m_shift = m_control = 0;
        return Action::None;
    }
}
