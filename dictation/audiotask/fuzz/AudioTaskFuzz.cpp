// Host input of an audio task: the task message with its lists, job date and AUDIOFILE name. Audio is
// written to a private scratch folder; nothing else may be touched: the run stops on anything that
// appears beside that folder or in the current folder, where a name the host made relative would
// land. The same bytes also go through the reader of the work folder's list of audio the host has.
#include "common/UserMessages.h"
#include "dictation/audiotask/HostAudioList.h"
#include "dictation/audiotask/TAudioTask.h"
#include "editor/report/HostDateTime.h"

#include <QDir>
#include <QTemporaryDir>
#include <cstdint>

namespace {
class Silent : public UserMessages {
public:
    void show(Kind, const QString &, const QString &) override {}
    Answer ask(Buttons, const QString &, const QString &) override { return Answer::No; }
    bool inputBox(const QString &, const QString &, QString &) override { return false; }
    QString openFileName(const QString &, const QString &, const QString &) override { return {}; }
    QString saveFileName(const QString &, const QString &, const QString &) override { return {}; }
};

// The folders a host name could reach beyond the scratch folder: the folders around it, which hold
// nothing else, and the current folder, which gains nothing.
struct Around {
    QTemporaryDir top;
    QString scratch = top.filePath("work/audio");
    QStringList current = entries(QDir::currentPath());
    Around() { QDir().mkpath(scratch); }
    static QStringList entries(const QString &folder) {
        return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    }
    bool untouched() const {
        return entries(top.path()) == QStringList{"work"} &&
               entries(top.filePath("work")) == QStringList{"audio"} &&
               entries(QDir::currentPath()) == current;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    static Around around;
    static Silent silent;
    const QDir scratch(around.scratch);
    const QByteArray message(reinterpret_cast<const char *>(data), qsizetype(size));
    TAudioTask task(around.scratch, silent);
    task.TaskText = message;
    task.ReadAudioTask();
    TAudioAuthors authors;
    ParseAuthorList(task.AudioReportRecord.GetValue("AUTHORLIST"), authors);
    TAudioBatchInfoRecords batches;
    ParseBatchInfo(task.AudioReportRecord.GetValue("AUDIOBATCHINFO"), batches);
    const QByteArray job = task.AudioReportRecord.GetValue("AUDIOJOBNUMBER");
    const double when = HostDateTimeToDateTime(job.mid(job.indexOf('_') + 1).trimmed());
    if (when != kNoHostDateTime)
        DateTimeToHostDateTime(when);
    const TAudioFileRef ref = task.AudioFile();
    if (ref.writable() && !scratch.relativeFilePath(ref.path).startsWith(".."))
        QFile::remove(ref.path);
    UploadMessage upload;
    task.BuildAudioUpload(QString(), upload);
    const QList<HostAudioList::TEntry> entries = HostAudioList::Parse(message);
    if (HostAudioList::Parse(HostAudioList::Format(entries)) != entries)
        __builtin_trap();
    if (!around.untouched())
        __builtin_trap();
    return 0;
}
