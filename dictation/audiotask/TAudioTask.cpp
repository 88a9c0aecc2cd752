// Audio task records, their embedded audio and the dictation upload.
#include "dictation/audiotask/TAudioTask.h"

#include "common/HostText.h"
#include "dictation/audiotask/HostAudioList.h"
#include "editor/report/EditorAudioStatus.h"
#include "platform/files/PrivateFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <charconv>

namespace {

const QString kCaption = QStringLiteral("Audio Task");

// Entries of a ";"-separated list (line ends separate too), empty ones left out.
QByteArrayList entries(const QByteArray &text) {
    QByteArray t = text;
    t.replace(';', '\n').replace('\r', '\n');
    QByteArrayList out = t.split('\n');
    out.removeIf([](const QByteArray &e) { return e.isEmpty(); });
    return out;
}

// Field n (1-based) of a ":"-separated entry; empty when the entry has fewer.
QByteArray field(const QByteArrayList &fields, int n) {
    // QList::value returns an empty array for any index out of range, including -1 when n is 0.
    return fields.value(n - 1);
}

// A decimal integer with an optional sign and nothing else around it; else 0.
int integerOr0(const QByteArray &text) {
    int v = 0;
    const char *begin = text.constData();
    const char *end = begin + text.size();
    // std::from_chars refuses a "+" sign, so one is stepped over here, while "-" is left for
    // from_chars. "+12" gives 12, "12ms" gives 0, "+" alone gives 0 through the `begin != end`
    // test, and an int overflow gives 0.
    if (begin != end && *begin == '+')
        ++begin;
    const auto [ptr, ec] = std::from_chars(begin, end, v);
    return ec == std::errc() && ptr == end && begin != end ? v : 0;
}

} // namespace

void ParseAuthorList(const QByteArray &text, TAudioAuthors &authors) {
    // The list is emptied first, so text with no entries leaves it empty.
    authors.clear();
    for (const QByteArray &entry : entries(text)) {
        // Fields past the fourth are ignored. For example "*Ann:A1:B2:ctx" gives DisplayName "Ann"
        // with Default set, and an entry with no ":" gives only a name.
        const QByteArrayList f = entry.split(':');
        TAudioAuthor a;
        a.DisplayName = field(f, 1);
        a.Default = a.DisplayName.startsWith('*');
        if (a.Default)
            a.DisplayName.remove(0, 1);
        a.FirstCode = field(f, 2);
        a.SecondCode = field(f, 3);
        a.Context = field(f, 4);
        authors.append(a);
    }
}

void ParseBatchInfo(const QByteArray &text, TAudioBatchInfoRecords &batches) {
    batches.clear();
    for (const QByteArray &entry : entries(text)) {
        // Only an entry that is exactly "1" is dropped; "1:..." is parsed like any other entry.
        if (entry == "1")
            continue;
        const QByteArrayList f = entry.split(':');
        TAudioBATCHINFO b;
        b.Name = field(f, 1);
        b.Start = integerOr0(field(f, 2));
        b.End = integerOr0(field(f, 3));
        // Any non-empty fourth field sets Flag, even "0".
        b.Flag = !field(f, 4).isEmpty();
        batches.append(b);
    }
}

bool DecodeBase64ToFile(const QByteArray &base64, const QString &file, QString *error) {
    // With AbortOnBase64DecodingErrors, bad input yields a failed result rather than partial
    // bytes, so nothing is saved then.
    const auto decoded = QByteArray::fromBase64Encoding(base64, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) {
        if (error)
            *error = QStringLiteral("The audio data is not valid base64.");
        return false;
    }
    return PrivateFile::save(file, *decoded, error);
}

QString AudioWorkFileName(const QDateTime &at) {
    // For example, the 5th at 14:03:07.042 gives "AudioData.05140307042.wav". The month and year
    // are not part of the name.
    return QStringLiteral("AudioData.") + at.toString(QStringLiteral("ddhhmmsszzz")) + QStringLiteral(".wav");
}

namespace {

// A month of milliseconds covers every name there is; a folder never holds that many recordings.
constexpr int kNameTries = 100000;

} // namespace

QString FreeAudioWorkFile(const QString &folder, const QDateTime &at) {
    QString path;
    for (int i = 0; i < kNameTries; ++i) {
        // Each try moves one millisecond later. exists() follows links, so a dangling link reads
        // as absent, and isSymLink catches it. When every try is taken, the last name tried is
        // returned.
        path = QDir(folder).filePath(AudioWorkFileName(at.addMSecs(i)));
        if (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink())
            break;
    }
    return path;
}

QString NewAudioWorkFile(const QString &folder, QString *error, const QDateTime &at) {
    for (int i = 0; i < kNameTries; ++i) {
        const QString path = QDir(folder).filePath(AudioWorkFileName(at.addMSecs(i)));
        // reserve makes the file exclusively, so two writers can never end up with the same name.
        // Taken moves on to the next millisecond, while Failed stops at once with the error set by
        // reserve.
        switch (PrivateFile::reserve(path, error)) {
        case PrivateFile::Reserved::Made:
            return path;
        case PrivateFile::Reserved::Taken:
            continue;
        case PrivateFile::Reserved::Failed:
            return {};
        }
    }
    if (error)
        *error = QStringLiteral("No free name for a recording is left in %1.").arg(folder);
    return {};
}

TAudioTask::TAudioTask(QString workFolder, UserMessages &messages)
    : m_workFolder(std::move(workFolder)), m_messages(messages) {}

bool TAudioTask::ReadAudioTask() {
    AudioReportRecord.ClearValues();
    LoadReportKeys(AudioReportRecord);
    AudioReportRecord.Parse(TaskText);
    // writeAudio acts on the freshly parsed AudioData and AUDIOFILE. Whatever it does, the result
    // is true, and failures reach the user only through m_messages.
    writeAudio();
    return true;
}

TAudioTask::TState TAudioTask::State() const {
    TState state{TaskText, AudioReportRecord.AudioFile, {}};
    // The values are kept as name and value pairs, so that Restore can set them again over a fresh
    // parse of TaskText.
    for (const auto &v : AudioReportRecord.Values)
        state.Values.append({v->Name, v->Value});
    return state;
}

void TAudioTask::Restore(const TState &state) {
    TaskText = state.TaskText;
    AudioReportRecord.ClearValues();
    LoadReportKeys(AudioReportRecord);
    AudioReportRecord.Parse(TaskText);
    // Its audio was written when the task first came: the file named is that audio, or what the
    // user recorded over it.
    AudioReportRecord.AudioData.clear();
    AudioReportRecord.AudioFile = state.AudioFile;
    // These are set after parsing, so values changed since the message came win over the message's
    // own.
    for (const auto &[name, value] : state.Values)
        AudioReportRecord.SetValue(name, value);
}

TAudioFileRef TAudioTask::AudioFile() const {
    return ResolveAudioFile(AudioReportRecord.AudioFile, m_workFolder);
}

void TAudioTask::writeAudio() {
    TReportRecord &r = AudioReportRecord;
    if (r.AudioData.isEmpty())
        return;
    const bool named = !r.AudioFile.trimmed().isEmpty();
    const bool record = value("AUDIOTASK").trimmed().compare("RECORD", Qt::CaseInsensitive) == 0;
    if (!named) {
        // An unnamed RECORD task takes a probed AudioData name, which is only reserved further
        // down. Any other unnamed task writes "Default.wav". AUDIOFILE is set either way, so the
        // record names where the audio lies.
        r.AudioFile = record ? QFileInfo(FreeAudioWorkFile(m_workFolder)).fileName().toLatin1()
                             : QByteArray("Default.wav");
        r.SetValue("AUDIOFILE", r.AudioFile);
    }
    // The reference is resolved after naming, so a generated name passes the same checks as one
    // the host sent.
    const TAudioFileRef ref = AudioFile();
    const QString name = HostText::toUnicode(r.AudioFile.trimmed());
    if (ref.kind == TAudioFileRef::Kind::Shared) {
        m_messages.warning(kCaption,
                           QStringLiteral("The audio sent with this task was not saved: the host "
                                          "names a file on a shared folder, which is only read.\r\n") +
                               name);
        return;
    }
    if (!ref.writable()) {
        m_messages.warning(
            kCaption, QStringLiteral("The audio sent with this task was not saved: the host names a file "
                                     "outside the work folder.\r\n") +
                          name);
        return;
    }
    const QString failed = QStringLiteral("The audio sent with this task could not be saved.\r\n");
    // Decoding happens before any file is touched, so bad base64 leaves every file as it was.
    const auto audio = QByteArray::fromBase64Encoding(r.AudioData, QByteArray::AbortOnBase64DecodingErrors);
    if (!audio) {
        m_messages.warning(kCaption, failed + QStringLiteral("The audio data is not valid base64."));
        return;
    }
    // "Default.wav" only ever holds the host's audio and is replaced. Any other work file may hold
    // what the user recorded and has not sent yet: it is never replaced, the audio goes to a file
    // made new for it.
    QString path = ref.path;
    QString kept;
    QString error;
    // Only an unnamed task that is not RECORD, which writes "Default.wav", skips the checks below
    // and has its file replaced in place.
    const bool ownFile = named || record;
    if (ownFile) {
        QFile existing(path);
        if (existing.open(QIODevice::ReadOnly)) {
            // When the file already holds exactly this audio, nothing is written, and no copy or
            // message follows if the same task is read again.
            if (existing.readAll() == *audio) {
                r.AudioData.clear();
                HostAudioList::Note(m_workFolder, path);
                return;
            }
            kept = path;
        }
        // When a different file is kept, or reserve reports Taken or Failed, a new AudioData file
        // is made instead, and its error replaces the one from reserve. For example, a host-named
        // "A.wav" that holds another recording sends the audio to "AudioData.<time>.wav".
        if (!kept.isEmpty() || PrivateFile::reserve(path, &error) != PrivateFile::Reserved::Made)
            path = NewAudioWorkFile(m_workFolder, &error);
        if (path.isEmpty()) {
            m_messages.warning(kCaption, failed + error);
            return;
        }
    }
    if (!PrivateFile::save(path, *audio, &error)) {
        if (ownFile)
            QFile::remove(path); // the empty file made for it above
        m_messages.warning(kCaption, failed + error);
        return;
    }
    // The path differs only when a new AudioData file was made. AUDIOFILE then gets its bare name,
    // so later resolution lands in the work folder again.
    if (path != ref.path) {
        r.AudioFile = QFileInfo(path).fileName().toLatin1();
        r.SetValue("AUDIOFILE", r.AudioFile);
    }
    r.AudioData.clear();
    // The host's own audio: cleaning may remove it once it is old, unless it is recorded over.
    HostAudioList::Note(m_workFolder, path);
    if (!kept.isEmpty())
        m_messages.information(kCaption,
                               QStringLiteral("The work folder already holds %1, which may be a recording "
                                              "that has not been sent: it is kept as it is. The audio "
                                              "sent with this task is in %2.")
                                   .arg(kept, path));
}

QByteArray TAudioTask::UploadText() const {
    QByteArray t = "KX_AUDIOTEXT\r";
    // ReqCode and ProcCode share one line, separated by a space. Lines end with CR alone, and
    // CORRECTEDTEXT comes last with no line end.
    t += AudioReportRecord.GetReqCode() + ' ' + AudioReportRecord.GetProcCode() + '\r';
    for (const char *name : {"AUTHOR", "CONTEXT", "AUDIODESCRIPTION", "AUDIOFORMAT", "AUDIOJOBNUMBER"})
        t += value(name) + '\r';
    return t + value("CORRECTEDTEXT");
}

bool TAudioTask::BuildAudioUpload(const QString &audioFile, UploadMessage &message, QString *error) const {
    QByteArray base64;
    if (!audioFile.isEmpty()) {
        QFile f(audioFile);
        if (!f.open(QIODevice::ReadOnly)) {
            if (error)
                *error = f.errorString();
            return false;
        }
        // readAll does not report failure by itself, so the device error is checked afterwards,
        // and a partial read never becomes an upload. An empty `audioFile` leaves the base64 part
        // empty.
        const QByteArray data = f.readAll();
        if (f.error() != QFileDevice::NoError) {
            if (error)
                *error = f.errorString();
            return false;
        }
        base64 = data.toBase64();
    }
    message = BuildUploadMessage(UploadText(), base64);
    return true;
}

bool TAudioTask::TransmitAudio(HostSendQueue &queue, const QString &audioFile) {
    const QString caption = QStringLiteral("Audio File Transmit");
    const QString busy =
        QStringLiteral("An upload is already in progress. Please wait until it has finished, "
                       "then transmit again.");
    // This check comes before reading the file, so a busy queue is reported without any read.
    // Start can still answer Busy further down.
    if (queue.ResultTransferActive()) {
        m_messages.warning(caption, busy);
        return false;
    }
    UploadMessage message;
    QString error;
    if (!BuildAudioUpload(audioFile, message, &error)) {
        m_messages.error(caption,
                         QStringLiteral("The recording could not be read, so nothing was sent.\r\n") +
                             audioFile + QStringLiteral("\r\n") + error);
        return false;
    }
    switch (queue.Start(message, true)) {
    case HostSendQueue::StartResult::Busy:
        m_messages.warning(caption, busy);
        return false;
    case HostSendQueue::StartResult::LinkDown:
        m_messages.error(caption,
                         QStringLiteral("The link to the host is down: the dictation was not sent."));
        return false;
    case HostSendQueue::StartResult::Started:
        break;
    }
    // The editor is told only once the upload has started, and only when there is corrected text
    // to report.
    const QByteArray corrected = value("CORRECTEDTEXT");
    if (!corrected.isEmpty())
        NotifyEditorAudioStatus(value("AUDIOJOBNUMBER"), corrected, AudioStatusCode(8));
    return true;
}
