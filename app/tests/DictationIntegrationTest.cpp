// Audio tasks from the sample host through the main window and the dictation window: a recording
// made from a private sound server is transmitted and checked by the host; a BEL in reply ends the
// upload, keeps the audio and shows the task again, even after the user opened another; a refused
// Transmit and a close send one ESC; what cannot become a dictation (no microphone, audio that cannot
// be read, a file of another kind) sends nothing and leaves every file as it was.
#include "app/TOrvaMainForm.h"
#include "app/tests/SampleHostSession.h"
#include "dictation/audioform/TwpAudioForm.h"
#include "dictation/audiotask/HostAudioList.h"
#include "dictation/playback/TPlayback.h"
#include "dictation/playback/tests/FakeAudioDevices.h"
#include "dictation/playback/tests/SoundServer.h"
#include "editor/report/HostUpload.h"
#include "platform/audio/tests/AudioTestSupport.h"
#include "testsupport/UserDriver.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>
#include <QTextEdit>
#include <QToolButton>

namespace {

QJsonObject task(const QByteArray &body) {
    return {{"report", QString::fromLatin1(body)}, {"split", QJsonArray{7, 30}}};
}

// A short recording in the dictation format (any bytes are GSM 6.10 blocks).
QByteArray recordingWithSound() {
    return orva::audio::test::waveFile(orva::audio::GsmFormat(22050).toBytes(), QByteArray(65 * 20, '\x5A'));
}

const QByteArray kRecordTask = "KX_AUDIOONLY~1^KX_AUDIOTASK~RECORD^KX_REQCODE~R1^KX_PROCCODE~P1"
                               "^KX_AUTHORLIST~*Dr S Green:SG:101:Histology";

// The files of the session's work folder with their bytes.
QHash<QString, QByteArray> workFiles(Session &s) {
    QHash<QString, QByteArray> files;
    const QDir work(s.dir.filePath("work"));
    for (const QString &name : work.entryList(QDir::Files))
        files[name] = readFile(work.filePath(name));
    return files;
}

// The window's player on stand-in sound devices.
void useDevices(Session &s, FakeAudioDevices &devices) {
    s.form->SetDictationFactories([&devices] { return std::make_unique<TPlayback>(nullptr, &devices); }, {});
}

// Every file and folder under `top` but `skip` (the work folder and the program's settings), with
// its size and time of change: what a host name could have created or changed.
QStringList around(const QString &top, const QStringList &skip) {
    QStringList out;
    QDirIterator it(top, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo f = it.nextFileInfo();
        const QString rel = QDir(top).relativeFilePath(f.filePath());
        if (std::any_of(skip.begin(), skip.end(), [&](const QString &s) { return rel.startsWith(s); }))
            continue;
        out << rel + ' ' + QString::number(f.size()) + ' ' +
                   QString::number(f.lastModified().toMSecsSinceEpoch());
    }
    out.sort();
    return out;
}

// A file outside every folder of the session, by its state.
QString stateOf(const QString &path) {
    const QFileInfo f(path);
    return f.exists()
               ? QString::number(f.size()) + ' ' + QString::number(f.lastModified().toMSecsSinceEpoch())
               : QStringLiteral("absent");
}

TwpAudioForm *openedWindow(Session &s) {
    if (!s.connect() ||
        !QTest::qWaitFor([&] { return s.form->AudioForm() && s.form->AudioForm()->isVisible(); }, 20000))
        return nullptr;
    return s.form->AudioForm();
}

} // namespace

class DictationIntegrationTest : public QObject {
    Q_OBJECT
private slots:
    // The sample host's menu: choice B opens a playback task, which closes unsent with one ESC;
    // choice A a recording task.
    void menuTasksOpenTheWindow() {
        Session s;
        QVERIFY(s.connect());
        QTRY_VERIFY_WITH_TIMEOUT(s.screenShows("Choice:"), 20000);
        s.link()->Send("B\r");
        QTRY_VERIFY_WITH_TIMEOUT(s.form->AudioForm() && s.form->AudioForm()->isVisible(), 20000);
        TwpAudioForm *w = s.form->AudioForm();
        QCOMPARE(w->AudioTaskKind(), QByteArray("PLAYBACK"));
        QVERIFY(w->findChild<QPushButton *>("btnPlay")->isEnabled());
        w->ActionQuit();
        QTRY_VERIFY_WITH_TIMEOUT(s.screenShows("closed: nothing filed"), 20000);

        s.link()->Send("A\r");
        QTRY_VERIFY_WITH_TIMEOUT(w->isVisible() && w->AudioTaskKind() == "RECORD", 20000);
        QCOMPARE(w->findChild<QLineEdit *>("LabReferenceEdit")->text(), QString("26/00125"));
        QVERIFY(w->findChild<QPushButton *>("btnRecord")->isEnabled());
        QVERIFY2(!w->findChild<QPushButton *>("TransmitButton")->isEnabled(), "nothing recorded yet");
        w->close();
        QTRY_VERIFY_WITH_TIMEOUT(s.screenShows("26/00125 RECORD closed"), 20000);
    }

    // A host names the audio of a task with a path that leads out of the work folder: nothing is
    // written beside it, above it, in the program's current folder or where the path points; the
    // user is told the audio was not saved.
    void hostAudioNamesStayInTheWorkFolder_data() {
        QTest::addColumn<QByteArray>("name");
        for (const char *name : {":J7.wav", "../x.wav", "/tmp/x.wav", "sub/../../x.wav", "C:\\x.wav"})
            QTest::newRow(name) << QByteArray(name);
    }
    void hostAudioNamesStayInTheWorkFolder() {
        QFETCH(QByteArray, name);
        QByteArray scripted = name;
        scripted.replace('\\', "\\\\");
        const QByteArray body =
            "KX_AUDIOONLY~1^KX_AUDIOTASK~PLAYBACK^KX_REQCODE~R1^KX_PROCCODE~P1^KX_AUDIOFILE~" + scripted +
            "^KX_AUDIODATA~" + recordingWithSound().toBase64();
        Session s(script({{{"send", "READY"}}, {{"expect", "GO"}, {"timeout", 120}}, task(body)}));
        // The program runs in a folder of the session, where a relative name would land.
        const QString current = s.dir.filePath("current/deeper");
        QVERIFY(QDir().mkpath(current));
        const QString before = QDir::currentPath();
        QVERIFY(QDir::setCurrent(current));
        const auto back = qScopeGuard([&] { QDir::setCurrent(before); });
        QVERIFY(s.connect());
        QTRY_VERIFY_WITH_TIMEOUT(s.screenShows("READY"), 20000);
        const QStringList skip{"work", "config"};
        const QStringList filesBefore = around(s.dir.path(), skip);
        const QString tmpBefore = stateOf("/tmp/x.wav");
        QStringList workBefore = workFiles(s).keys();
        workBefore.sort();
        s.link()->Send("GO");
        QTRY_VERIFY_WITH_TIMEOUT(!s.messages->shown.filter("outside the work folder").isEmpty(), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(s.form->AudioForm() && s.form->AudioForm()->isVisible(), 20000);
        QVERIFY2(
            s.messages->shown.filter("outside the work folder").first().contains(QString::fromLatin1(name)),
            qPrintable(s.messages->shown.join('\n')));
        s.form->AudioForm()->close();
        QTRY_VERIFY_WITH_TIMEOUT(!s.form->AudioForm()->isVisible(), 20000);
        QCOMPARE(around(s.dir.path(), skip), filesBefore);
        QCOMPARE(stateOf("/tmp/x.wav"), tmpBefore);
        QStringList workAfter = workFiles(s).keys();
        workAfter.sort();
        QCOMPARE(workAfter, workBefore);
    }

    void recordingIsTransmittedAndFiled() {
        SoundServer server;
        if (server.server().isEmpty())
            QSKIP(qPrintable(server.why()));
        // Qt's sound backend connects to the server named here on first use.
        qputenv("PULSE_SERVER", server.server().toLocal8Bit());
        Session s(script({report("dictation-record.txt"), {{"receive_upload", QString()}}}));
        TwpAudioForm *w = openedWindow(s);
        QVERIFY(w);
        QCOMPARE(w->AudioTaskKind(), QByteArray("RECORD"));
        w->ActionRecord();
        QTRY_VERIFY_WITH_TIMEOUT(w->Player() && w->Player()->Position() >= 1500, 20000);
        w->ActionStop();
        const QString audio = w->AudioFileName();
        QVERIFY(readFile(audio).startsWith("RIFF"));
        w->TransmitButtonClick();
        QTRY_VERIFY_WITH_TIMEOUT(!w->isVisible(), 5000);
        QTRY_COMPARE_WITH_TIMEOUT(s.events("upload").size(), 1, 20000);
        QVERIFY(s.events("upload").first().value("ok").toBool());
        QTRY_VERIFY(!s.form->SendQueue().ResultTransferActive());
        QCOMPARE(readFile(s.dir.filePath("upload-1.txt.bin")), readFile(audio));
        const QByteArray text = readFile(s.dir.filePath("upload-1.txt"));
        QVERIFY(text.startsWith("KX_AUDIOTEXT\r26/00125 LVBX\rSG;Dr S Green;101\rHistology\r"));
        QVERIFY(text.contains("GSM 6.10, 22.050 kHz, Mono\r"));
        QVERIFY2(s.messages->shown.isEmpty(), qPrintable(s.messages->shown.join('\n')));
        qunsetenv("PULSE_SERVER");
    }

    // The host answers the first upload with BEL: the terminal is not left dead, the task comes back
    // with its audio, and the second Transmit is filed.
    void belBringsTheTaskBack() {
        const QByteArray body =
            "KX_AUDIOONLY~1^KX_AUDIOTASK~RECORD^KX_REQCODE~R1^KX_PROCCODE~P1"
            "^KX_AUTHORLIST~*Dr S Green:SG:101:Histology^KX_AUDIOFILE~host.wav^KX_AUDIODATA~" +
            recordingWithSound().toBase64();
        Session s(script({task(body),
                          {{"receive_upload", QString()}, {"reply", "bel"}},
                          {{"sleep", 0.5}}, // the screen in a block of its own, after the BEL
                          {{"send", "SCREEN AFTER BEL"}},
                          {{"receive_upload", QString()}}}));
        TwpAudioForm *w = openedWindow(s);
        QVERIFY(w);
        const QString audio = w->AudioFileName();
        QCOMPARE(QFileInfo(audio).fileName(), QString("host.wav"));
        w->TransmitButtonClick();
        QTRY_VERIFY_WITH_TIMEOUT(!s.messages->shown.filter("Transfer failure. Please Re-save").isEmpty(),
                                 20000);
        QVERIFY(w->isVisible());
        QVERIFY(w->TaskOpen());
        QVERIFY(!s.form->SendQueue().ResultTransferActive());
        QVERIFY(QFile::exists(audio));
        QTRY_VERIFY_WITH_TIMEOUT(s.screenShows("SCREEN AFTER BEL"), 20000);
        w->TransmitButtonClick();
        QTRY_COMPARE_WITH_TIMEOUT(s.events("upload").size(), 2, 20000);
        QVERIFY(s.events("upload").at(1).value("ok").toBool());
        QCOMPARE(readFile(s.dir.filePath("upload-2.txt.bin")), readFile(audio));
        QTRY_VERIFY_WITH_TIMEOUT(!w->isVisible(), 5000);
    }

    // Transmit stops at the empty lab reference; closing the window then sends exactly one ESC.
    void refusedTransmitThenCloseSendsOneEscape() {
        Session s(
            script({task("KX_AUDIOONLY~1^KX_AUDIOTASK~IMPORT"), {{"expect", "\\e"}}, {{"expect", "END"}}}));
        TwpAudioForm *w = openedWindow(s);
        QVERIFY(w);
        QVERIFY(w->findChild<QLineEdit *>("LabReferenceEdit")->text().isEmpty());
        w->TransmitButtonClick();
        QVERIFY(w->isVisible());
        w->close();
        w->close();
        s.link()->Send("END");
        QTRY_COMPARE_WITH_TIMEOUT(s.events("expect").size(), 2, 20000);
        QVERIFY(s.events("expect").at(0).value("found").toBool());
        QCOMPARE(s.events("expect").at(1).value("skipped").toString(), QString()); // nothing after the ESC
    }

    // Record on a machine without a microphone: the user is told, no empty recording is left, and
    // Transmit (button or F3) sends nothing; the close is the task's only answer, one ESC.
    void recordWithoutMicrophoneSendsNothing() {
        FakeAudioDevices devices;
        devices.microphone = false;
        Session s(script({task(kRecordTask), {{"expect", "\\e"}}, {{"expect", "END"}}}));
        useDevices(s, devices);
        TwpAudioForm *w = openedWindow(s);
        QVERIFY(w);
        const QHash<QString, QByteArray> before = workFiles(s);
        UserDriver user(w);
        user.click("btnRecord");
        QCOMPARE(s.messages->shown.filter("No sound input device").size(), 1);
        QVERIFY(!QFile::exists(w->AudioFileName()));
        QCOMPARE(workFiles(s), before);
        QVERIFY(!user.find<QPushButton>("TransmitButton")->isEnabled());
        user.press(Qt::Key_F3);
        w->close();
        s.link()->Send("END");
        QTRY_COMPARE_WITH_TIMEOUT(s.events("expect").size(), 2, 20000);
        QVERIFY(s.events("expect").at(0).value("found").toBool());
        QCOMPARE(s.events("expect").at(0).value("skipped").toString(), QString()); // no upload before it
        QVERIFY(s.events("upload").isEmpty());
    }

    // A recording task whose audio cannot be read: the user hears of it when the task comes; Record
    // asks first, and whether refused or chosen the host's file stays byte for byte; the new
    // recording is what the host receives.
    void unreadableHostAudioIsNeverRecordedOver() {
        FakeAudioDevices devices;
        const QByteArray garbage = "RIFF and nothing any reader knows";
        Session s(script({task(kRecordTask + "^KX_AUDIOFILE~host.wav^KX_AUDIODATA~" + garbage.toBase64()),
                          {{"receive_upload", QString()}}}));
        useDevices(s, devices);
        TwpAudioForm *w = openedWindow(s);
        QVERIFY(w);
        QTRY_COMPARE(s.messages->shown.filter("cannot be read").size(), 1);
        const QString host = w->AudioFileName();
        QCOMPARE(readFile(host), garbage);
        UserDriver user(w);
        s.messages->replies = {UserMessages::Answer::No};
        user.click("btnRecord");
        QCOMPARE(s.messages->asked.filter("cannot be read").size(), 1);
        QVERIFY(!devices.input);
        QCOMPARE(w->AudioFileName(), host);
        QCOMPARE(readFile(host), garbage);

        s.messages->replies = {UserMessages::Answer::Yes};
        user.click("btnRecord");
        QVERIFY(devices.input && devices.input->active());
        QVERIFY(w->AudioFileName() != host);
        devices.input->feed(orva::audio::test::sine(22050, 300));
        user.click("btnStop");
        const QString recording = w->AudioFileName();
        QCOMPARE(readFile(host), garbage);
        user.click("TransmitButton");
        QTRY_COMPARE_WITH_TIMEOUT(s.events("upload").size(), 1, 20000);
        QVERIFY(s.events("upload").first().value("ok").toBool());
        const QByteArray sent = readFile(s.dir.filePath("upload-1.txt.bin"));
        QVERIFY(sent.startsWith("RIFF") && sent.size() > 60);
        QCOMPARE(sent, readFile(recording));
        QCOMPARE(readFile(host), garbage);
        // Filed: the recording as it was sent is noted as the host's, for the cleaning at close.
        QTRY_VERIFY(HostAudioList::Load(s.dir.filePath("work"))
                        .contains(HostAudioList::EntryOf(QFileInfo(recording))));
    }

    // The host refuses a correction with BEL after the user has opened "Aud": the refused task comes
    // back with its correction, and the next Transmit sends that correction.
    void refusalAfterAudBringsBackTheCorrection() {
        FakeAudioDevices devices;
        Session s(script({task("KX_AUDIOONLY~1^KX_AUDIOTASK~CORRECT^KX_REQCODE~R7^KX_PROCCODE~P7"
                               "^KX_AUTHORLIST~*Dr S Green:SG:101:Histology^KX_RECOGNISEDTEXT~one]two"),
                          {{"receive_upload", QString()}, {"reply", "none"}},
                          {{"expect", "GO"}},
                          {{"handshake", "bel"}},
                          {{"receive_upload", QString()}}}));
        useDevices(s, devices);
        TwpAudioForm *w = openedWindow(s);
        QVERIFY(w);
        UserDriver user(w);
        user.focusOn(user.find<QTextEdit>("CorrectWpText"));
        user.press(Qt::Key_End, Qt::ControlModifier);
        user.type(" three");
        const QString correction = user.find<QTextEdit>("CorrectWpText")->toPlainText();
        QCOMPARE(correction, QString("one\ntwo three"));
        user.click("TransmitButton");
        QTRY_COMPARE_WITH_TIMEOUT(s.events("upload").size(), 1, 20000);
        QTRY_VERIFY(!w->isVisible());

        UserDriver(s.form.get()).click(child<QToolButton>(s.form.get(), "SHowAudioBtn"));
        QTRY_VERIFY(w->isVisible());
        QCOMPARE(w->AudioTaskKind(), QByteArray("PLAYBACK"));
        s.link()->Send("GO");
        QTRY_VERIFY_WITH_TIMEOUT(!s.messages->shown.filter("Transfer failure. Please Re-save").isEmpty(),
                                 20000);
        QVERIFY(w->isVisible());
        QCOMPARE(w->AudioTaskKind(), QByteArray("CORRECT"));
        QCOMPARE(user.find<QTextEdit>("CorrectWpText")->toPlainText(), correction);
        QCOMPARE(user.find<QLineEdit>("LabReferenceEdit")->text(), QString("R7"));
        user.click("TransmitButton");
        QTRY_COMPARE_WITH_TIMEOUT(s.events("upload").size(), 2, 20000);
        QVERIFY(s.events("upload").at(1).value("ok").toBool());
        QVERIFY(readFile(s.dir.filePath("upload-2.txt")).endsWith("one\r\ntwo three"));
    }

    // A file of another kind renamed .wav (an Ogg that sox made, a text) is refused with a message:
    // the task keeps no audio, no work file is made, and nothing reaches the host but the close's ESC.
    void importOfAnotherKindIsRefused() {
        Session s(
            script({task("KX_AUDIOONLY~1^KX_AUDIOTASK~IMPORT"), {{"expect", "\\e"}}, {{"expect", "END"}}}));
        const QString ogg = s.dir.filePath("tone.ogg");
        const QString renamed = s.dir.filePath("dictation.wav");
        if (orva::audio::test::runSox({"-n", "-r", "22050", ogg, "synth", "1", "sine", "440"}).isNull())
            QSKIP("this sox cannot write Ogg");
        QVERIFY(QFile::rename(ogg, renamed));
        const QString text = s.dir.filePath("notes.wav");
        QVERIFY(orva::audio::test::writeFile(text, "Dictation to follow.\n"));
        s.messages->chosenFiles = {renamed};
        TwpAudioForm *w = openedWindow(s); // the import task asks for its file at once
        QVERIFY(w);
        QTRY_COMPARE(s.messages->shown.filter("not audio that can be imported").size(), 1);
        s.messages->chosenFiles = {text};
        UserDriver(w).click("LoadButton");
        QCOMPARE(s.messages->shown.filter("not audio that can be imported").size(), 2);
        QVERIFY(!QFile::exists(w->AudioFileName()));
        QVERIFY(workFiles(s).isEmpty());
        QVERIFY(!w->findChild<QPushButton *>("TransmitButton")->isEnabled());
        w->close();
        s.link()->Send("END");
        QTRY_COMPARE_WITH_TIMEOUT(s.events("expect").size(), 2, 20000);
        QCOMPARE(s.events("expect").at(0).value("skipped").toString(), QString());
        QVERIFY(s.events("upload").isEmpty());
    }
};

QTEST_MAIN(DictationIntegrationTest)
#include "DictationIntegrationTest.moc"
