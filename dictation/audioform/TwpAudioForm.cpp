// The dictation window.
#include "dictation/audioform/TwpAudioForm.h"

#include "common/FileWait.h"
#include "common/HostText.h"
#include "common/WaitCursor.h"
#include "dictation/playback/TPlayback.h"
#include "dictation/wave/AudioErrors.h"
#include "dictation/wave/AudioUtils.h"
#include "editor/report/EditorAudioStatus.h"
#include "platform/files/PrivateFile.h"
#include "platform/settings/TRegistry.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFrame>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QStatusBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>

#include <exception>

namespace {

// Shown in the third status panel whenever no audio file exists, both by startTask and by
// UpdateStatus.
const QString kNoAudioText = QStringLiteral("No Audio Loaded");

// Written into AUDIOFORMAT at Transmit only when the file being sent passes isStandardFormat; in
// every other case the field is sent empty.
const QByteArray kStandardFormatText = "GSM 6.10, 22.050 kHz, Mono";
// Rewind and Forward move by this much. For example, at 5000 ms Rewind plays from 3000, and at
// 1000 ms it plays from 0 once clampToLength has bounded the result.
constexpr int kStepMs = 2000;

// All three must match: format tag 0x31, 22050 samples per second and one channel. A stereo file
// at the same rate and tag fails.
bool isStandardFormat(const TdeWaveFormat &format) {
    return format.FormatTag() == 0x31 && format.SamplesPerSec() == 22050 && format.Channels() == 1;
}

// False when the header cannot be read or the file is MPEG, so an mp3 is never standard and is
// always converted before recording or import.
bool isStandardFormat(const QString &file) {
    TdeWaveFormat format;
    bool isMpeg = false;
    return ReadWaveFileFormat(file, format, isMpeg) && !isMpeg && isStandardFormat(format);
}

} // namespace

// The player factory falls back to TPlayback when none is given, but no player is made here;
// startTask makes one when a task arrives and FormClose drops it again.
TwpAudioForm::TwpAudioForm(QString workFolder, UserMessages &messages, PlayerFactory players,
                           const TDictationDevices::BackendFactory &backends, QWidget *parent)
    : QWidget(parent, Qt::Window), m_workFolder(std::move(workFolder)), m_messages(messages),
      m_players(std::move(players)), m_task(m_workFolder, messages) {
    setObjectName(QStringLiteral("wpAudioForm"));
    setWindowTitle(QStringLiteral("Quillory"));
    if (!m_players)
        m_players = [] { return std::make_unique<TPlayback>(); };
    // The widgets must exist before the devices are made, because the access-denied handler below
    // writes into m_statusPanels[1].
    buildForm();
    m_devices = new TDictationDevices(*this, this, backends);
    // Installs a lookup from a text position to an audio time, answered by this form's player. The
    // destructor clears it again so that no call reaches a destroyed form.
    SetTimePosBySelPosProvider([this](int position) { return GetTimePosBySelPos(position); });
    // A device path that cannot be opened is reported in the middle status panel, not in a message
    // box.
    connect(m_devices, &TDictationDevices::DeviceAccessDenied, this, [this](const QString &path) {
        m_statusPanels[1]->setText(QStringLiteral("No access to ") + path);
    });
}

TwpAudioForm::~TwpAudioForm() {
    SetTimePosBySelPosProvider({});
}

// Builds the window from top to bottom: the menu, the player panel, the batch panel, the details
// panel, the text panel and the status bar. The signals are wired last, once every widget they
// name exists.
void TwpAudioForm::buildForm() {
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto *menu = new QMenuBar(this);
    QMenu *view = menu->addMenu(QStringLiteral("&View"));
    // Each View entry picks one of three layouts, and setLayout re-checks all three so that only
    // the chosen one stays checked.
    m_full1 = view->addAction(QStringLiteral("F&ull Size"), this, [this] { setLayout(Layout::Full); });
    m_reportDetails1 =
        view->addAction(QStringLiteral("&Hide Text"), this, [this] { setLayout(Layout::Details); });
    m_playerOnly1 =
        view->addAction(QStringLiteral("Player &Only"), this, [this] { setLayout(Layout::PlayerOnly); });
    for (QAction *a : {m_full1, m_reportDetails1, m_playerOnly1})
        a->setCheckable(true);
    m_full1->setObjectName(QStringLiteral("Full1"));
    m_reportDetails1->setObjectName(QStringLiteral("ReportDetails1"));
    m_playerOnly1->setObjectName(QStringLiteral("PlayerOnly1"));
    // F3 goes through ActionTransmit, so it does nothing unless the window is visible, a task is
    // open and the Transmit button is enabled.
    auto *transmit1 = new QAction(QStringLiteral("&Transmit"), this);
    transmit1->setObjectName(QStringLiteral("ransmit1"));
    transmit1->setShortcut(Qt::Key_F3);
    connect(transmit1, &QAction::triggered, this, [this] { ActionTransmit(); });
    addAction(transmit1);
    outer->setMenuBar(menu);

    // TabFocus means a mouse click on a player button does not take the focus, so the correction
    // box keeps its cursor and key counting while the user clicks Play or Rewind.
    auto button = [this](const char *name, const char *caption, QWidget *parent) {
        auto *b = new QPushButton(QString::fromLatin1(caption), parent);
        b->setObjectName(QString::fromLatin1(name));
        b->setFocusPolicy(Qt::TabFocus);
        return b;
    };
    m_playerPanel = new QFrame(this);
    m_playerPanel->setObjectName(QStringLiteral("PlayerPanel"));
    auto *pv = new QVBoxLayout(m_playerPanel);
    auto *buttons = new QHBoxLayout;
    m_btnRewind = button("btnRewind", "Re&wind", m_playerPanel);
    m_btnPlay = button("btnPlay", "&Play", m_playerPanel);
    m_btnPause = button("btnPause", "&Pause", m_playerPanel);
    m_btnStop = button("btnStop", "&Stop", m_playerPanel);
    m_btnRecord = button("btnRecord", "&Record", m_playerPanel);
    m_btnFFwd = button("btnFFwd", "&Forward", m_playerPanel);
    m_loadButton = button("LoadButton", "&Load", m_playerPanel);
    m_exitButton = button("exitButton", "E&xit", m_playerPanel);
    // The REC label is shown by btnRecordClick, blinked by OnPlaybackPosition while recording, and
    // hidden by stopAndAsk.
    m_recordImage = new QLabel(QStringLiteral("\u25CF REC"), m_playerPanel);
    m_recordImage->setObjectName(QStringLiteral("RecordImage"));
    m_recordImage->setStyleSheet(QStringLiteral("color: red; font-weight: bold"));
    for (QWidget *w :
         std::initializer_list<QWidget *>{m_btnRewind, m_btnPlay, m_btnPause, m_btnStop, m_btnRecord,
                                          m_btnFFwd, m_loadButton, m_recordImage, m_exitButton})
        buttons->addWidget(w);
    // Pause stays hidden until EnableButtons swaps it with Play during playback.
    m_btnPause->hide();
    m_recordImage->hide();
    pv->addLayout(buttons);
    m_pbPlayBack = new QSlider(Qt::Horizontal, m_playerPanel);
    m_pbPlayBack->setObjectName(QStringLiteral("pbPlayBack"));
    // The range stays 0..0 until the player reports a length; UpdateStatus writes the position
    // text only once the maximum is above zero.
    m_pbPlayBack->setRange(0, 0);
    pv->addWidget(m_pbPlayBack);
    // The conversion panel takes the slider's place only while convertToStandard runs.
    m_conversionPanel = new QFrame(m_playerPanel);
    m_conversionPanel->setObjectName(QStringLiteral("ConversionPanel"));
    auto *cv = new QHBoxLayout(m_conversionPanel);
    m_convertCaption = new QLabel(QStringLiteral("Converting to Common Format"), m_conversionPanel);
    m_convertCaption->setObjectName(QStringLiteral("Convertcaption"));
    m_convertProgressBar = new QProgressBar(m_conversionPanel);
    m_convertProgressBar->setObjectName(QStringLiteral("ConvertProgressBar"));
    m_convertProgressBar->setRange(0, 100);
    cv->addWidget(m_convertCaption);
    cv->addWidget(m_convertProgressBar, 1);
    m_conversionPanel->hide();
    pv->addWidget(m_conversionPanel);
    outer->addWidget(m_playerPanel);

    m_batchPanel = new QFrame(this);
    m_batchPanel->setObjectName(QStringLiteral("BatchPanel"));
    auto *bh = new QHBoxLayout(m_batchPanel);
    bh->addWidget(new QLabel(QStringLiteral("Batched Reports"), m_batchPanel));
    m_batchCombo = new QComboBox(m_batchPanel);
    m_batchCombo->setObjectName(QStringLiteral("BatchCombo"));
    bh->addWidget(m_batchCombo, 1);
    // Hidden until the task brings batches; applyTask and FormShow show it when the batch combo
    // has entries.
    m_batchPanel->hide();
    outer->addWidget(m_batchPanel);

    m_reportDetailsPanel = new QFrame(this);
    m_reportDetailsPanel->setObjectName(QStringLiteral("ReportDetailsPanel"));
    auto *grid = new QGridLayout(m_reportDetailsPanel);
    auto edit = [this](const char *name) {
        auto *e = new QLineEdit(m_reportDetailsPanel);
        e->setObjectName(QString::fromLatin1(name));
        return e;
    };
    m_labReferenceEdit = edit("LabReferenceEdit");
    m_procedureCodeEdit = edit("ProcedureCodeEdit");
    m_audioDescriptionEdit = edit("AudioDescriptionEdit");
    m_authorListCombo = new QComboBox(m_reportDetailsPanel);
    m_authorListCombo->setObjectName(QStringLiteral("AuthorListCombo"));
    m_authorListCombo->setEditable(true);
    grid->addWidget(new QLabel(QStringLiteral("Lab Reference"), m_reportDetailsPanel), 0, 0);
    grid->addWidget(m_labReferenceEdit, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Procedure"), m_reportDetailsPanel), 0, 2);
    grid->addWidget(m_procedureCodeEdit, 0, 3);
    grid->addWidget(new QLabel(QStringLiteral("Audio File Description"), m_reportDetailsPanel), 1, 0);
    grid->addWidget(m_audioDescriptionEdit, 1, 1, 1, 3);
    grid->addWidget(new QLabel(QStringLiteral("Author"), m_reportDetailsPanel), 2, 0);
    grid->addWidget(m_authorListCombo, 2, 1);
    m_submitForRecogCheck =
        new QCheckBox(QStringLiteral("Submit For Recognition using Context:"), m_reportDetailsPanel);
    m_submitForRecogCheck->setObjectName(QStringLiteral("SubmitForRecogCheck"));
    m_contextLabel = new QLabel(m_reportDetailsPanel);
    m_contextLabel->setObjectName(QStringLiteral("ContextLabel"));
    grid->addWidget(m_submitForRecogCheck, 3, 0, 1, 2);
    grid->addWidget(m_contextLabel, 3, 2);
    m_transmitButton = button("TransmitButton", "&Transmit F3", m_reportDetailsPanel);
    // Unlike the other buttons, Transmit also takes the focus on a click.
    m_transmitButton->setFocusPolicy(Qt::StrongFocus);
    grid->addWidget(m_transmitButton, 2, 3, 2, 1);
    auto *strip = new QFrame(m_reportDetailsPanel);
    strip->setObjectName(QStringLiteral("detailspanel"));
    auto *sh = new QHBoxLayout(strip);
    sh->setContentsMargins(0, 0, 0, 0);
    auto label = [strip, sh](const char *name) {
        auto *l = new QLabel(strip);
        l->setObjectName(QString::fromLatin1(name));
        // Host data is shown as plain text, so markup in a patient or doctor field is never
        // rendered.
        l->setTextFormat(Qt::PlainText);
        sh->addWidget(l);
        return l;
    };
    m_patientStatic = label("PATIENTStatic");
    m_drNameStatic = label("DrNameStatic");
    m_reqDateStatic = label("ReqDateStatic");
    m_procStatic = label("ProcStatic");
    m_requestStatic = label("RequestStatic");
    sh->addStretch(1);
    grid->addWidget(strip, 4, 0, 1, 4);
    outer->addWidget(m_reportDetailsPanel);

    m_textPanel = new QFrame(this);
    m_textPanel->setObjectName(QStringLiteral("TextPanel"));
    auto *tv = new QVBoxLayout(m_textPanel);
    // The box takes plain text only. Event filters are installed on its viewport for mouse presses
    // and on the box itself for key releases, and both feed eventFilter.
    m_correctWpText = new QTextEdit(m_textPanel);
    m_correctWpText->setObjectName(QStringLiteral("CorrectWpText"));
    m_correctWpText->setAcceptRichText(false);
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setFamilies({QStringLiteral("Lucida Console"), QStringLiteral("DejaVu Sans Mono")});
    font.setPixelSize(13);
    m_correctWpText->setFont(font);
    m_correctWpText->setMinimumHeight(110);
    m_correctWpText->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_correctWpText->viewport()->installEventFilter(this);
    m_correctWpText->installEventFilter(this);
    tv->addWidget(m_correctWpText);
    m_textPanel->hide();
    outer->addWidget(m_textPanel, 1);

    m_statusBar = new QStatusBar(this);
    m_statusBar->setObjectName(QStringLiteral("StatusBar1"));
    m_statusBar->setSizeGripEnabled(false);
    // Panel 0 shows the position, panel 1 the task state, the holder or a device message, and
    // panel 2 the file name or kNoAudioText; the last panel stretches.
    const int widths[3] = {120, 200, 50};
    for (int i = 0; i < 3; ++i) {
        m_statusPanels[i] = new QLabel(m_statusBar);
        m_statusPanels[i]->setMinimumWidth(widths[i]);
        m_statusPanels[i]->setTextFormat(Qt::PlainText);
        m_statusBar->addWidget(m_statusPanels[i], i == 2 ? 1 : 0);
    }
    outer->addWidget(m_statusBar);

    // Every button handler runs inside guarded, so an exception from the player becomes an error
    // message and a button refresh instead of leaving the slot.
    auto click = [this](QPushButton *b, auto handler) {
        connect(b, &QPushButton::clicked, this, [this, handler] { guarded(handler); });
    };
    click(m_btnRewind, [this] { btnRewindClick(m_btnRewind); });
    click(m_btnFFwd, [this] { btnRewindClick(m_btnFFwd); });
    click(m_btnPlay, [this] { DeAudioPlayPause(); });
    click(m_btnPause, [this] { DeAudioPlayPause(); });
    click(m_btnStop, [this] { btnStopClick(); });
    click(m_btnRecord, [this] { btnRecordClick(); });
    click(m_loadButton, [this] { LoadButtonClick(); });
    click(m_exitButton, [this] { exitButtonClick(); });
    click(m_transmitButton, [this] { TransmitButtonClick(); });
    // A drag counts only when it starts during playback; OnPlaybackPosition then stops moving the
    // slider, and the release plays from where it was dropped. A drag while stopped only sets the
    // value that the next Play starts from.
    connect(m_pbPlayBack, &QSlider::sliderPressed, this, [this] {
        if (playing())
            m_trackDragging = true;
    });
    connect(m_pbPlayBack, &QSlider::sliderReleased, this,
            [this] { guarded([this] { pbPlayBackReleased(); }); });
    connect(m_authorListCombo, &QComboBox::currentIndexChanged, this, [this] { AuthorListComboChange(); });
    connect(m_submitForRecogCheck, &QCheckBox::toggled, m_contextLabel, &QLabel::setEnabled);
    // The lab reference feeds the LabReferenceEmpty rule, so each edit re-runs EnableButtons.
    connect(m_labReferenceEdit, &QLineEdit::textChanged, this, [this] { EnableButtons(); });
    // activated fires only on the user's choice, so applyTask refilling the combo never starts
    // playback.
    connect(m_batchCombo, &QComboBox::activated, this, [this] { guarded([this] { BatchComboChange(); }); });
    connect(m_correctWpText, &QTextEdit::textChanged, this, [this] { CorrectWpTextChange(); });
}

// An std::exception's text is shown, decoded from the local 8-bit encoding; anything else gets a
// fixed message. Either way the buttons are refreshed through DeviceActionFailed.
template <typename Handler> void TwpAudioForm::guarded(Handler &&handler) {
    try {
        handler();
    } catch (const std::exception &e) {
        DeviceActionFailed(QString::fromLocal8Bit(e.what()));
    } catch (...) {
        DeviceActionFailed(QStringLiteral("The dictation player failed."));
    }
}

// EnableButtons runs after the message so that the buttons match the player's state after the
// failed action.
void TwpAudioForm::DeviceActionFailed(const QString &message) {
    m_messages.error(QStringLiteral("Quillory"), message);
    EnableButtons();
}

// Always returns false, so a bool path can report a failure and fail in one statement.
bool TwpAudioForm::failed(const QString &why) {
    DeviceActionFailed(why);
    return false;
}

// Resets the per-task state and keeps the player from the previous task, making one only when none
// is held. It stops any playback or recording, lets go of the player's file and clears the text
// without firing CorrectWpTextChange. It returns false only when the player refuses to stop or to
// close.
bool TwpAudioForm::startTask() {
    m_taskOpen = true;
    m_noEscapeOnClose = false;
    m_escapeSent = false;
    // The positions are reset and play-from-start is armed, so the first Play of the task honours
    // AUDIOSTARTPOS.
    AudioFilePositions() = {};
    m_playFromStartPending = true;
    if (!m_player)
        m_player = m_players();
    m_player->SetCurrentText(QString());
    m_player->SetPositionCallback(
        [this](PlaybackControl *, int start, int length) { OnPlaybackPosition(start, length); });
    QString why;
    // A recording under way is ended, and so saved, before its file is let go.
    if ((playing() || recording()) && !m_player->Stop(&why))
        return failed(why);
    if (!m_player->OpenFile(QString(), &why))
        return failed(why);
    m_pbPlayBack->setRange(0, 0);
    {
        // Without the blocker, clearing the box would run CorrectWpTextChange, which enables
        // Transmit for kinds other than CORRECT.
        const QSignalBlocker block(m_correctWpText);
        m_correctWpText->clear();
    }
    m_audioReceivedText.clear();
    m_audioFileName.clear();
    m_soundCheckedFor.clear();
    m_statusPanels[0]->clear();
    m_statusPanels[2]->setText(kNoAudioText);
    return true;
}

// Parses the message into the task, places the window, fills it and shows it. AfterOpenIdle is
// deferred to the event loop so that focus and a possible Load dialog come after the window
// appears. A failure text that comes back alongside a true result, such as unreadable host audio,
// is shown after the window. The result is always true; problems are reported through messages.
bool TwpAudioForm::OpenAudioTask(const QByteArray &messageText) {
    guarded([this, &messageText] {
        if (!startTask())
            return;
        m_task.TaskText = messageText;
        m_task.ReadAudioTask();
        LoadWindowPosition();
        QString failure;
        if (!applyTask(false, failure)) {
            DeviceActionFailed(failure);
            return;
        }
        FormShow();
        QTimer::singleShot(0, this, [this] { guarded([this] { AfterOpenIdle(); }); });
        if (!failure.isEmpty())
            DeviceActionFailed(failure);
    });
    return true;
}

// Does nothing unless a transmitted task is still held, which happens between a successful
// Transmit and TransferAcknowledged.
void TwpAudioForm::ReopenAudioTask() {
    if (!m_sent)
        return;
    guarded([this] {
        // The task shown now (the user may have opened another meanwhile) gives way without an ESC:
        // the host waits for the refused one.
        if (!startTask())
            return;
        // The held task is copied first, and everything after this works from the copy.
        const TSentTask sent = *m_sent;
        m_task.Restore(sent.Task);
        m_audioFileName = sent.AudioFile;
        QString failure;
        // reopen = true keeps the file that was sent instead of resolving the task's file again.
        if (!applyTask(true, failure)) {
            DeviceActionFailed(failure);
            return;
        }
        // For a correction, the sent text and the received text are both put back so that the
        // TextDiffers rule holds again and Transmit can be repeated.
        if (!sent.Correction.isEmpty()) {
            m_audioReceivedText = sent.ReceivedText;
            const QSignalBlocker block(m_correctWpText);
            m_correctWpText->setPlainText(sent.Correction);
            EnableButtons();
        }
        FormShow();
        if (!failure.isEmpty())
            DeviceActionFailed(failure);
    });
}

// Once the host acknowledges the transfer, an entry with a size of zero or more is noted in the
// host audio list. The held task is then dropped, so ReopenAudioTask no longer acts.
void TwpAudioForm::TransferAcknowledged() {
    if (!m_sent)
        return;
    // Should the list not take it, the recording is only kept longer: it is never lost.
    if (m_sent->Sent.Size >= 0)
        HostAudioList::Note(m_workFolder, m_sent->Sent);
    m_sent.reset();
}

// Returns an empty path after an error box titled with the caption; every caller treats an empty
// path as a reason to stop.
QString TwpAudioForm::newWorkFile(const QString &caption) const {
    QString error;
    const QString path = NewAudioWorkFile(m_workFolder, &error);
    if (path.isEmpty())
        m_messages.error(caption, QStringLiteral("No work file could be made for the audio.\r\n") + error);
    return path;
}

// Fills the widgets from the task in this order: window flag, kind, fields, authors, batches,
// file, text, playback info, player file, start position, buttons, details and status. It returns
// false only when the player cannot close its file; `failure` may still carry a message to show
// while the result is true.
bool TwpAudioForm::applyTask(bool reopen, QString &failure) {
    setWindowFlag(Qt::WindowStaysOnTopHint, !value("ALWAYSONTOP").isEmpty());
    m_audioTaskKind = value("AUDIOTASK");
    const bool import = m_audioTaskKind == "IMPORT";
    // An IMPORT leaves the lab reference blank and editable; every other kind shows ReqCode and
    // locks the field.
    m_labReferenceEdit->setText(import ? QString()
                                       : HostText::toUnicode(m_task.AudioReportRecord.GetReqCode()));
    m_labReferenceEdit->setEnabled(import);
    // Only RECORD tasks may record, and btnRecordClick checks this flag again.
    m_recordAllowed = m_audioTaskKind == "RECORD";
    m_procedureCodeEdit->setText(HostText::toUnicode(m_task.AudioReportRecord.GetProcCode()));
    m_audioDescriptionEdit->setText(HostText::toUnicode(value("AUDIODESCRIPTION")));

    m_audioAuthors.clear();
    ParseAuthorList(value("AUTHORLIST"), m_audioAuthors);
    {
        // The blocker keeps AuthorListComboChange from running once per added item; it runs once
        // below. The last author marked default is selected, then the first author, and -1 when
        // the list is empty. For example, with three authors and the second marked default, index
        // 1 is selected.
        const QSignalBlocker block(m_authorListCombo);
        m_authorListCombo->clear();
        int selected = m_audioAuthors.isEmpty() ? -1 : 0;
        for (int i = 0; i < m_audioAuthors.size(); ++i) {
            m_authorListCombo->addItem(HostText::toUnicode(m_audioAuthors[i].DisplayName));
            if (m_audioAuthors[i].Default)
                selected = i;
        }
        m_authorListCombo->setCurrentIndex(selected);
    }
    AuthorListComboChange();

    m_audioBatches.clear();
    ParseBatchInfo(value("AUDIOBATCHINFO"), m_audioBatches);
    // The combo is filled without a blocker; only activated is connected, so filling it plays
    // nothing.
    m_batchCombo->clear();
    for (const TAudioBATCHINFO &b : m_audioBatches)
        m_batchCombo->addItem(HostText::toUnicode(b.Name));
    m_batchPanel->setVisible(!m_audioBatches.isEmpty());
    if (!m_audioBatches.isEmpty())
        m_batchCombo->setCurrentIndex(0);

    // On a reopen the file that was sent is kept. Otherwise the task's file is used when usable,
    // or else a free name in the work folder for a new recording.
    if (!reopen || m_audioFileName.isEmpty()) {
        // One resolver for every host-named file: a bare name lies in the work folder, a mapped
        // share is only read, anything else is never touched.
        const TAudioFileRef ref = m_task.AudioFile();
        m_audioFileName = ref.usable() ? ref.path : FreeAudioWorkFile(m_workFolder);
    }
    // The sound cache is keyed by file name and must be cleared because the file may have changed.
    m_soundCheckedFor.clear();
    ShowTaskText();

    const QByteArray info = value("PLAYBACKINFO");
    // PLAYBACKINFO reaches the player only when it contains a ']'.
    if (info.contains(']'))
        m_player->SetRecognisedText(HostText::toUnicode(info));
    // For kinds other than RECORD, existing audio is opened now, after the player first lets go of
    // any file. A failure of the second open leaves its text in `failure` but still returns true.
    // For RECORD on a first open, only readability is checked; the file itself is opened at
    // Record.
    if (!m_recordAllowed && fileExists()) {
        if (!m_player->OpenFile(QString(), &failure))
            return false;
        m_player->OpenFile(m_audioFileName, &failure);
    } else if (m_recordAllowed && !reopen && fileExists() && !readableAudio(m_audioFileName)) {
        failure = AudioUnreadableHostText(m_audioFileName);
    }
    bool ok = false;
    // The slider maximum is raised to the player's length first so that setValue is not cut short.
    // clampToLength then bounds the value: a start of 90000 with 60000 ms of audio gives 60000,
    // and with no file open the length is 0, which gives 0.
    const int start = value("AUDIOSTARTPOS").trimmed().toInt(&ok);
    if (ok) {
        m_pbPlayBack->setMaximum(qMax(m_pbPlayBack->maximum(), m_player->Length()));
        m_pbPlayBack->setValue(clampToLength(start));
    }
    EnableButtons();
    ShowReportDetails();
    UpdateStatus();
    return true;
}

// Corrected text wins over recognised text. The middle panel names which one is shown, or the
// task's activity when neither is present. The box is filled without a change signal and the
// cursor is put at the start.
void TwpAudioForm::ShowTaskText() {
    const QByteArray corrected = value("CORRECTEDTEXT");
    const QByteArray recognised = value("RECOGNISEDTEXT");
    if (!corrected.isEmpty()) {
        m_audioReceivedText = AudioReceivedText(corrected);
        m_statusPanels[1]->setText(QStringLiteral("Corrected Text"));
    } else if (!recognised.isEmpty()) {
        m_audioReceivedText = AudioReceivedText(recognised);
        m_statusPanels[1]->setText(QStringLiteral("Recogniseded Text"));
    } else {
        m_audioReceivedText.clear();
        m_statusPanels[1]->setText(m_audioTaskKind == "RECORD"   ? QStringLiteral("Recording Audio")
                                   : m_audioTaskKind == "IMPORT" ? QStringLiteral("Importing Audio")
                                                                 : QString());
    }
    const QSignalBlocker block(m_correctWpText);
    m_correctWpText->setPlainText(m_audioReceivedText);
    m_correctWpText->moveCursor(QTextCursor::Start);
}

// Fields are joined even when they are empty, so missing values leave runs of spaces instead of
// shifting the labels.
void TwpAudioForm::ShowReportDetails() {
    auto t = [this](const char *name) { return HostText::toUnicode(value(name)); };
    m_patientStatic->setText(t("PATTitle") + QLatin1Char(' ') + t("PatSur") + QStringLiteral(", ") +
                             t("PatGiven") + QLatin1Char(' ') + t("PatAdd1") + QLatin1Char(' ') +
                             t("PatAdd2") + QLatin1Char(' ') + t("PatAdd3") + QLatin1Char(' ') + t("PatPC") +
                             QStringLiteral("  "));
    m_reqDateStatic->setText(t("ServiceDate") + QStringLiteral("  "));
    m_procStatic->setText(t("ProcCode") + QStringLiteral("  "));
    m_requestStatic->setText(t("ReqCode") + QStringLiteral("  "));
    m_drNameStatic->setText(AudioDoctorLine(value("DOCTitle"), value("DOCGiven"), value("DOCSur")));
}

// Runs one event-loop turn after the window opens, and returns if the task was closed in the
// meantime. Focus goes to the first empty field for each kind. A ReqCode of "*", or an IMPORT,
// opens the Load dialog at once, and HELDBY gives a warning.
void TwpAudioForm::AfterOpenIdle() {
    if (!m_taskOpen)
        return;
    if (m_audioTaskKind == "IMPORT") {
        m_labReferenceEdit->setFocus();
    } else if (m_audioTaskKind != "PLAYBACK") {
        if (m_procedureCodeEdit->text().isEmpty())
            m_procedureCodeEdit->setFocus();
        else if (m_audioDescriptionEdit->text().isEmpty())
            m_audioDescriptionEdit->setFocus();
    }
    if (m_task.AudioReportRecord.GetReqCode() == "*" || m_audioTaskKind == "IMPORT")
        LoadButtonClick();
    const QByteArray heldBy = value("HELDBY");
    if (!heldBy.isEmpty())
        m_messages.warning(QStringLiteral("Correct Audio: Held by another user"),
                           QStringLiteral("Warning. This Audio file is being held by \r\n") +
                               HostText::toUnicode(heldBy));
}

// Batches force PlayerOnly. RECORD and IMPORT get Details. PLAYBACK gets PlayerOnly when it has no
// text and Full when it has text. Every other kind gets Full.
void TwpAudioForm::FormShow() {
    m_batchPanel->setVisible(m_batchCombo->count() > 0);
    const QByteArray kind = m_audioTaskKind;
    if (!value("AUDIOBATCHINFO").isEmpty())
        setLayout(Layout::PlayerOnly);
    else if (kind == "RECORD" || kind == "IMPORT")
        setLayout(Layout::Details);
    else if (kind == "PLAYBACK")
        setLayout(value("RECOGNISEDTEXT").isEmpty() && value("CORRECTEDTEXT").isEmpty() ? Layout::PlayerOnly
                                                                                        : Layout::Full);
    else
        setLayout(Layout::Full);
}

// The shrink is deferred to the next event-loop turn so that minimumSizeHint already reflects the
// hidden panels; the Full layout grows the window to at least 420 pixels high.
void TwpAudioForm::setLayout(Layout layout) {
    m_reportDetailsPanel->setVisible(layout != Layout::PlayerOnly);
    m_textPanel->setVisible(layout == Layout::Full);
    m_playerOnly1->setChecked(layout == Layout::PlayerOnly);
    m_reportDetails1->setChecked(layout == Layout::Details);
    m_full1->setChecked(layout == Layout::Full);
    // The window shrinks to its lowest visible panel.
    if (layout != Layout::Full)
        QTimer::singleShot(0, this, [this] { resize(width(), minimumSizeHint().height()); });
    else if (height() < 420)
        resize(width(), 420);
}

// False for an empty name, and also false when the share gives no answer within ShareWaitMs,
// because Watched then yields no value.
bool TwpAudioForm::fileExists() const {
    if (m_audioFileName.isEmpty())
        return false;
    // Asked on every refresh and playback tick, of a file that may sit on a share: looked at in a
    // worker, and a file that did not answer is not waited for again until its share answers.
    const QString file = m_audioFileName;
    return FileWait::Watched(
               file, [file] { return QFileInfo(file).isFile(); }, ShareWaitMs)
        .value_or(false);
}

// Uses the same worker-and-timeout pattern as fileExists; no answer counts as unreadable.
bool TwpAudioForm::readableAudio(const QString &file) const {
    return FileWait::Watched(
               file, [file] { return CanReadWaveFormat(file); }, ShareWaitMs)
        .value_or(false);
}

// For the player's own file, a length above zero counts as sound, so a recording under way counts
// as soon as it has length. Any other file is read once and the result cached in m_soundHeld.
// Callers that change m_audioFileName clear m_soundCheckedFor to force a new read.
bool TwpAudioForm::holdsAudio() const {
    if (m_audioFileName.isEmpty())
        return false;
    // The player's own file is as long as the player says, recordings included.
    if (m_player && m_player->FileName() == m_audioFileName)
        return m_player->Length() > 0;
    if (m_soundCheckedFor != m_audioFileName) {
        const QString file = m_audioFileName;
        m_soundHeld = FileWait::Watched(
                          file, [file] { return HoldsAudio(file); }, ShareWaitMs)
                          .value_or(false);
        m_soundCheckedFor = file;
    }
    return m_soundHeld;
}

// Compares cleaned absolute directories, so a file in a subfolder of the work folder does not
// count.
bool TwpAudioForm::inWorkFolder(const QString &file) const {
    return QDir::cleanPath(QFileInfo(file).absolutePath()) ==
           QDir::cleanPath(QDir(m_workFolder).absolutePath());
}

bool TwpAudioForm::playing() const {
    return m_player && m_player->Mode() == PlaybackControl::Playing;
}

bool TwpAudioForm::recording() const {
    return m_player && m_player->Mode() == PlaybackControl::Recording;
}

// Bounds a time to [0, length], where length is 0 without a player; for example, -2000 becomes 0.
int TwpAudioForm::clampToLength(int ms) const {
    const int length = m_player ? m_player->Length() : 0;
    return qBound(0, ms, qMax(0, length));
}

// Collects the window's state into TAudioButtonInput and applies what AudioButtonState decides.
// Record and Transmit also need an open task, while Stop and the text box stay enabled. The
// current Transmit state is passed in so that kinds without a rule keep it, and the caption
// changes only when the rule supplies one.
void TwpAudioForm::EnableButtons() {
    TAudioButtonInput in;
    in.TaskKind = m_audioTaskKind;
    in.FileExists = fileExists();
    // Sound is checked only for a file that exists, which avoids a share read for a missing file.
    in.HoldsSound = in.FileExists && holdsAudio();
    in.LabReferenceEmpty = m_labReferenceEdit->text().isEmpty();
    in.TextDiffers = m_correctWpText->toPlainText() != m_audioReceivedText;
    in.ReceivedEmpty = m_audioReceivedText.isEmpty();
    in.HeldBy = !value("HELDBY").isEmpty();
    in.Playing = playing();
    in.TransmitEnabled = m_transmitButton->isEnabled();
    const TAudioButtonState s = AudioButtonState(in);
    m_btnRecord->setEnabled(s.RecordEnabled && m_taskOpen);
    m_btnStop->setEnabled(true);
    m_btnPause->setVisible(s.PauseVisible);
    m_btnPlay->setVisible(!s.PauseVisible);
    m_btnPlay->setEnabled(s.PlayEnabled);
    m_btnRewind->setEnabled(s.StepEnabled);
    m_btnFFwd->setEnabled(s.StepEnabled);
    m_loadButton->setEnabled(s.LoadEnabled);
    m_reportDetailsPanel->setEnabled(s.DetailsEnabled);
    m_correctWpText->setEnabled(true);
    if (!s.TransmitCaption.isEmpty())
        m_transmitButton->setText(s.TransmitCaption);
    m_transmitButton->setEnabled(s.TransmitEnabled && m_taskOpen);
    if (m_audioTaskKind == "PLAYBACK")
        m_correctWpText->setReadOnly(false);
}

// For CORRECT, Transmit needs changed text, a non-empty received text and no HELDBY; any other
// kind needs only an open task. This holds until the next EnableButtons.
void TwpAudioForm::CorrectWpTextChange() {
    if (m_audioTaskKind == "CORRECT")
        m_transmitButton->setEnabled(m_correctWpText->toPlainText() != m_audioReceivedText &&
                                     !m_audioReceivedText.isEmpty() && value("HELDBY").isEmpty());
    else
        m_transmitButton->setEnabled(m_taskOpen);
}

// The caption is rebuilt on every refresh from the task's codes, its description, its job number
// and the current batch while the batch panel shows. The holder's name replaces the middle panel
// whenever HELDBY is set.
void TwpAudioForm::UpdateStatus() {
    if (m_pbPlayBack->maximum() > 0)
        m_statusPanels[0]->setText(AudioPositionText(m_pbPlayBack->value(), m_pbPlayBack->maximum()));
    // The caption names the open task from the start: a task without audio yet must never show the
    // previous patient's reference.
    setWindowTitle(AudioFormCaption(m_task.AudioReportRecord.GetReqCode(),
                                    m_task.AudioReportRecord.GetProcCode(), value("AUDIODESCRIPTION"),
                                    value("AUDIOJOBNUMBER"),
                                    m_batchPanel->isVisible() ? m_batchCombo->currentText() : QString()));
    m_statusPanels[2]->setText(fileExists() ? m_audioFileName : kNoAudioText);
    const QByteArray heldBy = value("HELDBY");
    if (!heldBy.isEmpty())
        m_statusPanels[1]->setText(HostText::toUnicode(heldBy));
}

// Open when the player already holds any file or could open the task's audio; None when there is
// no player or no audio; Failed after reporting the error. Opening a file here arms
// play-from-start, so the first Play after it starts at AUDIOSTARTPOS.
TwpAudioForm::PlayerFile TwpAudioForm::openPlayerFile() {
    if (!m_player)
        return PlayerFile::None;
    if (m_player->FileName().isEmpty()) {
        if (!fileExists())
            return PlayerFile::None;
        if (QString why; !m_player->OpenFile(m_audioFileName, &why)) {
            DeviceActionFailed(why);
            return PlayerFile::Failed;
        }
        m_playFromStartPending = true;
    }
    return PlayerFile::Open;
}

// Pausing stores the slider position as the end position. Starting goes through playFromTrack with
// the Play button as sender, so the text cursor is not used. With no audio at all, the buttons and
// status are simply refreshed.
void TwpAudioForm::DeAudioPlayPause() {
    if (!m_player)
        return;
    QString why;
    if (playing() || recording()) {
        if (!m_player->Pause(&why)) {
            DeviceActionFailed(why);
            return;
        }
        AudioFilePositions().AudioFilePosEnd = m_pbPlayBack->value();
    } else if (const PlayerFile file = openPlayerFile(); file == PlayerFile::Failed) {
        return;
    } else if (file == PlayerFile::Open && !playFromTrack(m_btnPlay)) {
        return;
    }
    EnableButtons();
    UpdateStatus();
}

void TwpAudioForm::PlayBtn2Click(QObject *sender) {
    playFromTrack(sender);
}

// Returns true when there is nothing to play and false on a failure. The box's text goes to the
// player first so that word times match what is shown. The start is AUDIOSTARTPOS once, when armed
// and valid; otherwise the cursor's time for a call from the box with timed words, or the slider
// when that position has no time; otherwise the slider.
bool TwpAudioForm::playFromTrack(QObject *sender) {
    if (!m_player)
        return true;
    if (const PlayerFile file = openPlayerFile(); file != PlayerFile::Open)
        return file == PlayerFile::None;
    m_player->SetCurrentText(m_correctWpText->toPlainText());
    bool ok = false;
    const int start = value("AUDIOSTARTPOS").trimmed().toInt(&ok);
    QString why;
    if (m_playFromStartPending && ok) {
        const int from = clampToLength(start);
        if (!m_player->Play(from, -1, &why))
            return failed(why);
        AudioFilePositions().AudioFilePosStart = from;
        m_playFromStartPending = false;
    } else if (sender == m_correctWpText && m_player->WordCount() > 0) {
        const int at = m_player->TimeOfTextPos(m_correctWpText->textCursor().position());
        const bool played =
            at >= 0 ? m_player->PlayFromTextPos(m_correctWpText->textCursor().position(), -1, &why)
                    : m_player->Play(clampToLength(m_pbPlayBack->value()), -1, &why);
        if (!played)
            return failed(why);
    } else if (!m_player->Play(clampToLength(m_pbPlayBack->value()), -1, &why)) {
        return failed(why);
    }
    // The box is locked while a CORRECT task plays, so that typing cannot shift the words being
    // highlighted.
    m_correctWpText->setReadOnly(m_audioTaskKind == "CORRECT" && playing());
    EnableButtons();
    UpdateStatus();
    return true;
}

// Pauses without touching the stored positions; a press in the box during playback uses it.
void TwpAudioForm::PlaybackPause() {
    if (!m_player)
        return;
    if (QString why; !m_player->Pause(&why)) {
        DeviceActionFailed(why);
        return;
    }
    EnableButtons();
}

// The sender picks the direction. When the clamped target equals the length, Play is skipped and
// only the slider moves. For example, with 60000 ms of audio, Forward at 59000 gives 61000, which
// is clamped to 60000 and not played.
void TwpAudioForm::btnRewindClick(QObject *sender) {
    if (openPlayerFile() != PlayerFile::Open)
        return;
    const int step = sender == m_btnFFwd ? kStepMs : -kStepMs;
    const int from = clampToLength(m_pbPlayBack->value() + step);
    // Stepping past the end leaves the player at the end rather than failing.
    if (QString why; from < m_player->Length() && !m_player->Play(from, -1, &why)) {
        DeviceActionFailed(why);
        return;
    }
    m_pbPlayBack->setValue(from);
    EnableButtons();
    UpdateStatus();
}

// Makes sure the player holds a file that Record can write, adding every file it creates to `made`
// so that undoRecordStart can delete them. An open file in the standard format is kept; any other
// file is first read, converted or copied as the cases below require.
bool TwpAudioForm::ensureRecordingFile(QStringList &made) {
    const QString caption = QStringLiteral("Record Audio");
    QString why;
    const QString open = m_player->FileName();
    // A file the player already holds in the standard format is recorded into as it stands; for
    // example, a second Record after a Stop continues the same file.
    if (!open.isEmpty() && isStandardFormat(open))
        return true;
    PrivateFile::makeFolder(m_workFolder);
    // A new recording in a file made for it; the task's audio becomes that file.
    auto recordInNewFile = [&] {
        const QString fresh = newWorkFile(caption);
        if (fresh.isEmpty())
            return false;
        made << fresh;
        if (!m_player->OpenFile(QString(), &why))
            return failed(why);
        m_audioFileName = fresh;
        // `|| failed(why)` turns a failure into a message and a false result.
        return m_player->CreateRecordingFile(fresh, &why) || failed(why);
    };
    const bool exists = fileExists();
    const bool readable = exists && readableAudio(m_audioFileName);
    // The user may refuse the question, and then nothing is made and Record stops.
    if (exists && !readable) {
        // Audio that cannot be read is never recorded over: a new recording takes its place only
        // when the user says so, and the host's file stays as it came.
        if (!m_messages.yesNo(caption, AudioUnreadableRecordQuestion(m_audioFileName)))
            return false;
        return recordInNewFile();
    }
    const TAudioFileRef ref = m_task.AudioFile();
    const bool shared = ref.kind == TAudioFileRef::Kind::Shared && m_audioFileName == ref.path;
    // The host's file may sit on a share: what it holds is read in a worker while the window turns.
    const QString host = m_audioFileName;
    // No value means the share gave no answer, and Record stops here; a file that is not readable
    // counts as not standard without being read again.
    const std::optional<bool> standard =
        readable ? FileWait::Watched(
                       host, [host] { return isStandardFormat(host); }, ShareWaitMs)
                 : false;
    if (!standard)
        return false;
    if (readable && !*standard) {
        // Recording works on the dictation format only: the host's audio is converted once into a
        // work file, which is then recorded over and sent; the host's own file stays as it came. A
        // shared file is converted from a copy in the work folder, read in a worker.
        const std::optional<QString> source = shared ? copySharedAudio(host, caption, made) : host;
        if (!source)
            return false;
        const QString target = newWorkFile(caption);
        if (target.isEmpty())
            return false;
        made << target;
        if (!convertToStandard(*source, target, caption,
                               QStringLiteral("The audio file could not be converted for recording:\r\n")))
            return false;
        // Only the temporary copy is removed; the host's file is never deleted.
        if (*source != host)
            QFile::remove(*source);
        if (!m_player->OpenFile(QString(), &why))
            return failed(why);
        m_audioFileName = target;
        return m_player->OpenFile(target, &why) || failed(why);
    }
    // The player already holds a non-standard file here while the task's audio is standard or
    // missing, and that open file is kept for the recording.
    if (!open.isEmpty())
        return true;
    if (shared) {
        // A shared file is only read: the recording goes to a copy in the work folder.
        const std::optional<QString> copy = copySharedAudio(host, caption, made);
        if (!copy)
            return false;
        m_audioFileName = *copy;
    }
    // Audio the host sent is recorded over, never replaced by an empty file.
    if (readable)
        return m_player->OpenFile(m_audioFileName, &why) || failed(why);
    // A new recording takes its name exclusively: a file that appeared there since the task opened
    // is another recording, which this one must not replace.
    if (!fileExists()) {
        // Made adds the name to `made` so that an undo deletes it. Taken moves the recording to a
        // new work file. Failed goes on and leaves the outcome to CreateRecordingFile.
        switch (PrivateFile::reserve(m_audioFileName)) {
        case PrivateFile::Reserved::Made:
            made << m_audioFileName;
            break;
        case PrivateFile::Reserved::Taken:
            return recordInNewFile();
        case PrivateFile::Reserved::Failed:
            break;
        }
    }
    return m_player->CreateRecordingFile(m_audioFileName, &why) || failed(why);
}

// No value means the share gave no answer or no work file could be named. A source that could not
// be opened still returns the new, unwritten copy name, so the recording creates that file itself.
std::optional<QString> TwpAudioForm::copySharedAudio(const QString &source, const QString &caption,
                                                     QStringList &made) {
    // Read in a worker: the window keeps turning, and a share that does not answer is told once.
    const std::optional<std::optional<QByteArray>> read = FileWait::Watched(
        source,
        [source]() -> std::optional<QByteArray> {
            QFile f(source);
            if (!f.open(QIODevice::ReadOnly))
                return std::nullopt;
            return f.readAll();
        },
        ShareWaitMs);
    if (!read)
        return std::nullopt;
    const QString copy = newWorkFile(caption);
    if (copy.isEmpty())
        return std::nullopt;
    made << copy;
    // A file that is not there yet leaves the copy to the new recording.
    if (QString why; *read && !PrivateFile::save(copy, **read, &why)) {
        failed(AudioText::NotWritten(copy, why));
        return std::nullopt;
    }
    return copy;
}

// The current audio file and player file are remembered, so that a failure at either step restores
// them and deletes what ensureRecordingFile made. Recording starts at the slider's clamped
// position, and m_blink restarts the REC blink count.
void TwpAudioForm::btnRecordClick() {
    if (!m_player || !m_recordAllowed)
        return;
    const QString audioFile = m_audioFileName;
    const QString playerFile = m_player->FileName();
    QStringList made;
    if (!ensureRecordingFile(made)) {
        undoRecordStart(audioFile, playerFile, made);
        return;
    }
    m_blink = 0;
    if (QString why; !m_player->Record(clampToLength(m_pbPlayBack->value()), -1, &why)) {
        // No microphone, or none that records: the task stays as it was, without an empty
        // recording that Transmit would send.
        undoRecordStart(audioFile, playerFile, made);
        DeviceActionFailed(why);
        return;
    }
    m_recordImage->show();
    UpdateStatus();
    EnableButtons();
}

// The previous player file is reopened only when the player's file changed and could be closed.
// Every file made for this attempt is deleted, and the sound cache is cleared for the restored
// name.
void TwpAudioForm::undoRecordStart(const QString &audioFile, const QString &playerFile,
                                   const QStringList &made) {
    if (m_player->FileName() != playerFile && m_player->OpenFile(QString()) && !playerFile.isEmpty())
        m_player->OpenFile(playerFile);
    for (const QString &file : made)
        QFile::remove(file);
    m_audioFileName = audioFile;
    m_soundCheckedFor.clear();
    UpdateStatus();
    EnableButtons();
}

void TwpAudioForm::btnStopClick() {
    stopAndAsk();
}

// Position and length are read before Stop. When a recording ended before the end of the audio,
// the user is asked whether to keep the rest; No deletes from the stop point to the end. For
// example, with p = 20000 and l = 60000 the question names 40000 ms, and No removes 20000..end.
// The result is false only on a player failure.
bool TwpAudioForm::stopAndAsk() {
    if (!m_player)
        return true;
    const bool wasRecording = recording();
    const int p = m_player->Position();
    const int l = m_player->Length();
    QString why;
    if ((playing() || wasRecording) && !m_player->Stop(&why))
        return failed(why);
    if (wasRecording && p != l && p < l) {
        const UserMessages::Answer answer =
            m_messages.ask(UserMessages::Buttons::YesNo, QStringLiteral("Finished Inserting Audio"),
                           AudioCutQuestion(l - p));
        if (answer == UserMessages::Answer::No && !m_player->DeleteRange(p, -1, &why))
            return failed(why);
    }
    m_recordImage->hide();
    UpdateStatus();
    EnableButtons();
    if (fileExists())
        m_statusPanels[2]->setText(m_audioFileName);
    return true;
}

// Only a drag that began during playback plays from the point of release; the flag is cleared
// before anything else.
void TwpAudioForm::pbPlayBackReleased() {
    if (!m_trackDragging)
        return;
    m_trackDragging = false;
    if (!m_player)
        return;
    if (QString why; !m_player->Play(clampToLength(m_pbPlayBack->value()), -1, &why)) {
        DeviceActionFailed(why);
        return;
    }
    EnableButtons();
    UpdateStatus();
}

// The player's position callback. When the spoken range changed and is not empty, it is selected
// in the box, bounded to characterCount() - 1 because the document counts a final separator; a
// start of 10 and length of 5 selects 10..15. Then the slider follows the player unless it is
// being dragged, and every fifth tick while recording toggles REC.
void TwpAudioForm::OnPlaybackPosition(int textStart, int textLength) {
    if (textStart != m_lastSelStart || textLength != m_lastSelLength) {
        m_lastSelStart = textStart;
        m_lastSelLength = textLength;
        if (textLength != 0) {
            QTextCursor c = m_correctWpText->textCursor();
            c.setPosition(qBound(0, textStart, m_correctWpText->document()->characterCount() - 1));
            c.setPosition(
                qBound(0, textStart + textLength, m_correctWpText->document()->characterCount() - 1),
                QTextCursor::KeepAnchor);
            m_correctWpText->setTextCursor(c);
        }
    }
    if (!m_player)
        return;
    m_pbPlayBack->setMaximum(m_player->Length());
    if (!m_trackDragging)
        m_pbPlayBack->setValue(m_player->Position());
    m_correctWpText->setReadOnly(m_audioTaskKind == "CORRECT" && playing());
    if (recording()) {
        if (++m_blink >= 5) {
            m_blink = 0;
            m_recordImage->setVisible(!m_recordImage->isVisible());
        }
    }
    UpdateStatus();
    EnableButtons();
}

// Each author change checks the box again. It stays enabled only when the author's context allows
// recognition, that is, when it does not start with "no". Without a valid author the context is
// cleared and the box is disabled, though it stays checked.
void TwpAudioForm::AuthorListComboChange() {
    m_submitForRecogCheck->setChecked(true);
    const int i = m_authorListCombo->currentIndex();
    if (i >= 0 && i < m_audioAuthors.size()) {
        const QByteArray context = m_audioAuthors[i].Context;
        m_contextLabel->setText(HostText::toUnicode(context));
        m_submitForRecogCheck->setEnabled(AudioContextAllowsRecognition(context));
    } else {
        m_contextLabel->clear();
        m_submitForRecogCheck->setEnabled(false);
    }
}

// Disarms play-from-start so the batch start wins. It stops, sets the slider to the batch start,
// and plays; the play starts from the slider because the start is no longer armed.
void TwpAudioForm::BatchComboChange() {
    m_playFromStartPending = false;
    const int i = m_batchCombo->currentIndex();
    if (i < 0 || i >= m_audioBatches.size())
        return;
    ActionStop();
    m_pbPlayBack->setValue(clampToLength(m_audioBatches[i].Start));
    ActionPlayPause();
}

// The stage is ignored. The caption changes every 10% with zero to three dots in turn, and repaint
// draws it at once because the conversion runs without returning to the event loop in between.
bool TwpAudioForm::ConversionProgress(int, int percent) {
    m_convertProgressBar->setValue(percent);
    if (percent % 10 == 0) {
        m_convertCaption->setText(QStringLiteral("Convert to Standart Format") +
                                  QString(m_convertDots, QLatin1Char('.')));
        m_convertDots = (m_convertDots + 1) % 4;
        repaint();
    }
    return true;
}

// Fails with a message when the standard format cannot be found or has tag 0. The Restore object
// hides the conversion panel on every exit from the block, early return and exception included. On
// failure the message names the source and the reason, and the partial target is removed.
bool TwpAudioForm::convertToStandard(const QString &source, const QString &target, const QString &caption,
                                     const QString &failure) {
    TdeWaveFormat standard;
    if (!FindAcmFormat(QStringLiteral("GSM 6.10"), QStringLiteral("22.050 kHz, Mono"), standard) ||
        standard.FormatTag() == 0) {
        m_messages.error(caption, QStringLiteral("The standard dictation format is not available."));
        return false;
    }
    QString why;
    {
        const WaitCursor wait;
        m_pbPlayBack->hide();
        m_conversionPanel->show();
        m_convertDots = 0;
        struct Restore {
            TwpAudioForm *form;
            ~Restore() {
                form->m_conversionPanel->hide();
                form->m_pbPlayBack->show();
            }
        } restore{this};
        if (ConvertAudioFile(
                source, target, standard,
                [this](int stage, int percent) { return ConversionProgress(stage, percent); }, &why))
            return true;
    }
    m_messages.error(caption, failure + source + QStringLiteral("\r\n") + why);
    QFile::remove(target);
    return false;
}

// The source is opened first so that an open error has its own message. A header that cannot be
// read is rejected, MPEG or non-standard audio is converted, and standard audio is copied byte for
// byte; a read error and a write error each get their own reason.
bool TwpAudioForm::importFile(const QString &chosen, QString &target) {
    const QString caption = QStringLiteral("Import Audio");
    const QString failure = QStringLiteral("The audio file could not be imported:\r\n");
    QFile source(chosen);
    if (!source.open(QIODevice::ReadOnly)) {
        m_messages.error(caption, failure + chosen + QStringLiteral("\r\n") + source.errorString());
        return false;
    }
    TdeWaveFormat format;
    bool isMpeg = false;
    // A file of another kind (an Ogg, a text renamed .wav) never becomes the dictation.
    if (!ReadWaveFileFormat(chosen, format, isMpeg)) {
        m_messages.error(caption, AudioNotImportableText(chosen));
        return false;
    }
    if (isMpeg || !isStandardFormat(format))
        return convertToStandard(chosen, target, caption, failure);
    // Already in the dictation format: taken as it is.
    const QByteArray data = source.readAll();
    QString why;
    if (source.error() != QFileDevice::NoError)
        why = source.errorString();
    else if (PrivateFile::save(target, data, &why))
        return true;
    else
        why = AudioText::NotWritten(target, why);
    m_messages.error(caption, failure + chosen + QStringLiteral("\r\n") + why);
    return false;
}

// The dialog starts in the work folder, and an empty choice means cancel. Each import goes to a
// new work file, which is removed again on failure. After success the player lets go of its file
// so that the next Play opens the import through openPlayerFile, and AUDIOFILE gets the bare name.
void TwpAudioForm::LoadButtonClick() {
    const QString chosen = m_messages.openFileName(QStringLiteral("Load Audio"), m_workFolder,
                                                   QStringLiteral("Sound Files (*.wav *.mp3 *.WAV *.MP3)"));
    if (chosen.isEmpty())
        return;
    // Cleared so that imported audio plays from the slider, not from AUDIOSTARTPOS.
    m_playFromStartPending = false;
    AudioFilePositions() = {};
    // The import always works on a copy: the user's own file is never recorded over or sent.
    // It goes to a name of its own: an import never replaces an earlier recording.
    QString target = newWorkFile(QStringLiteral("Import Audio"));
    if (target.isEmpty())
        return;
    if (!importFile(chosen, target)) {
        QFile::remove(target);
        return;
    }
    if (QString why; m_player && !m_player->OpenFile(QString(), &why)) {
        DeviceActionFailed(why);
        return;
    }
    m_task.AudioReportRecord.SetValue("AUDIOFILE", QFileInfo(target).fileName().toLatin1());
    m_audioFileName = target;
    m_soundCheckedFor.clear();
    EnableButtons();
    UpdateStatus();
}

// The checks run in this order: an open task, a lab reference (otherwise a beep and focus),
// confirmation when no author is given, a sender, audio for kinds other than CORRECT, ending a
// recording, and sound in the audio. Only then are the task's fields written. CORRECT sends its
// text without audio.
void TwpAudioForm::TransmitButtonClick() {
    if (!m_taskOpen)
        return;
    if (m_labReferenceEdit->text().isEmpty()) {
        m_labReferenceEdit->setEnabled(true);
        m_labReferenceEdit->setFocus();
        QApplication::beep();
        return;
    }
    if (m_authorListCombo->currentText().isEmpty() &&
        !m_messages.yesNo(
            QStringLiteral("Audio File Transmit: No Author specified"),
            QStringLiteral("Are you sure you want to transmit without \r\n specifying an Author?"))) {
        m_authorListCombo->setFocus();
        return;
    }
    if (!AudioHostSend)
        return;
    const bool correct = m_audioTaskKind == "CORRECT";
    if (!correct && !fileExists())
        return;
    // A recording still running is ended (and saved) before it is sent.
    if (recording() && !stopAndAsk())
        return;
    if (!correct && !holdsAudio()) {
        m_messages.warning(QStringLiteral("Audio File Transmit"), AudioNoSoundText());
        return;
    }
    TReportRecord &r = m_task.AudioReportRecord;
    r.SetValue("ReqCode", HostText::userText(HostText::fromUnicode(m_labReferenceEdit->text().trimmed())));
    if (!m_procedureCodeEdit->text().isEmpty())
        r.SetValue("ProcCode", HostText::userText(HostText::fromUnicode(m_procedureCodeEdit->text())));
    // UNKNOWN is used when both the edit and the task's own ProcCode are empty.
    if (r.GetProcCode().isEmpty())
        r.SetValue("ProcCode", "UNKNOWN");
    r.SetValue("AUDIODESCRIPTION", HostText::userText(HostText::fromUnicode(m_audioDescriptionEdit->text())));
    const int author = m_authorListCombo->currentIndex();
    // The listed author is used only while the combo text still equals that author's name; for
    // example, codes A1 and B2 with name X give "A1;X;B2". A typed name gives ";name;" and is
    // never submitted for recognition.
    if (author >= 0 && author < m_audioAuthors.size() &&
        m_authorListCombo->currentText() == HostText::toUnicode(m_audioAuthors[author].DisplayName)) {
        const TAudioAuthor &a = m_audioAuthors[author];
        r.SetValue("AUTHOR", a.FirstCode + ';' + a.DisplayName + ';' + a.SecondCode);
        r.SetValue("CONTEXT",
                   m_submitForRecogCheck->isChecked() ? a.Context : QByteArray("Not For Recognition"));
    } else {
        r.SetValue("AUTHOR",
                   ';' + HostText::userText(HostText::fromUnicode(m_authorListCombo->currentText())) + ';');
        r.SetValue("CONTEXT", "Not For Recognition");
    }
    QString audioFile = m_audioFileName;
    if (correct) {
        r.SetValue("AUDIOFILE", QByteArray());
        audioFile.clear();
        r.SetValue("CORRECTEDTEXT", AudioCorrectedText(m_correctWpText->toPlainText()));
    } else if (QString why; m_recordAllowed && m_player && !m_player->FileName().isEmpty() &&
                            !m_player->SaveRecording(&why)) {
        DeviceActionFailed(why);
        return;
    }
    // The format of the audio actually sent, not of an earlier task's import.
    m_audioFormatText =
        audioFile.isEmpty() || !isStandardFormat(audioFile) ? QByteArray() : kStandardFormatText;
    r.SetValue("AUDIOFORMAT", m_audioFormatText);
    if (QString why; m_player && (playing() || recording()) && !m_player->Stop(&why)) {
        DeviceActionFailed(why);
        return;
    }
    // The recording as it goes: once the host has filed it, cleaning may remove this file, but not
    // a file recorded over since.
    const HostAudioList::TEntry stamp = audioFile.isEmpty() || !inWorkFolder(audioFile)
                                            ? HostAudioList::TEntry{}
                                            : HostAudioList::EntryOf(QFileInfo(audioFile));
    bool sent = false;
    {
        // Building the upload reads and encodes the whole recording.
        const WaitCursor wait;
        sent = AudioHostSend.Transmit(m_task, audioFile);
    }
    if (!sent)
        return; // refused: the task stays open, and closing it sends the ESC
    // After a successful send, closing sends no ESC, and the task is held for ReopenAudioTask or
    // TransferAcknowledged. A CORRECT task also drops its audio name and keeps both texts. The box
    // is cleared without a change signal.
    m_noEscapeOnClose = true;
    m_sent = TSentTask{m_task.State(), m_audioFileName, stamp, QString(), QString()};
    if (correct) {
        m_audioFileName.clear();
        m_sent->Correction = m_correctWpText->toPlainText();
        m_sent->ReceivedText = m_audioReceivedText;
    }
    const QSignalBlocker block(m_correctWpText);
    m_correctWpText->clear();
    m_audioReceivedText.clear();
}

void TwpAudioForm::exitButtonClick() {
    setWindowTitle(QStringLiteral("Quillory:"));
    close();
}

// Saves the position, and when DONTESCAPE is "1" suppresses the ESC before FormClose; the close is
// always accepted.
void TwpAudioForm::closeEvent(QCloseEvent *event) {
    if (m_taskOpen) {
        SaveWindowPosition();
        if (value("DONTESCAPE") == "1")
            m_noEscapeOnClose = true;
        FormClose();
    }
    event->accept();
}

// m_closing stops re-entry while it runs, and m_taskOpen makes it act once per task. The player is
// stopped if needed, made to let go of its file, and then destroyed, so the next task gets a fresh
// one.
void TwpAudioForm::FormClose() {
    // Once per task, however the window closes (and re-entered through its own hide).
    if (m_closing || !m_taskOpen)
        return;
    m_closing = true;
    m_taskOpen = false;
    // A failure here is not told: the ESC and the release of the player still happen.
    if (m_player && ((!playing() && !recording()) || m_player->Stop()))
        m_player->OpenFile(QString());
    // The ESC goes at most once per task, and never after a successful Transmit or with
    // DONTESCAPE.
    if (!m_noEscapeOnClose && !m_escapeSent && AudioHostSend) {
        m_escapeSent = true;
        AudioHostSend.Escape();
    }
    m_player.reset();
    m_closing = false;
}

// Device actions apply only to a visible window with an open task and a player.
bool TwpAudioForm::DeviceActionsAllowed() const {
    return isVisible() && m_taskOpen && m_player;
}

// Each device action below checks its matching button, so a device obeys the same enabling as a
// click; play and pause check none, because those two buttons swap places.
void TwpAudioForm::ActionQuit() {
    if (DeviceActionsAllowed())
        close();
}

void TwpAudioForm::ActionLoad() {
    if (DeviceActionsAllowed() && m_loadButton->isEnabled())
        guarded([this] { LoadButtonClick(); });
}

void TwpAudioForm::ActionTransmit() {
    if (DeviceActionsAllowed() && m_transmitButton->isEnabled())
        guarded([this] { TransmitButtonClick(); });
}

void TwpAudioForm::ActionRecord() {
    if (DeviceActionsAllowed() && m_btnRecord->isEnabled())
        guarded([this] { btnRecordClick(); });
}

void TwpAudioForm::ActionPlayPause() {
    if (DeviceActionsAllowed())
        guarded([this] { DeAudioPlayPause(); });
}

void TwpAudioForm::ActionForward() {
    if (DeviceActionsAllowed() && m_btnFFwd->isEnabled())
        guarded([this] { btnRewindClick(m_btnFFwd); });
}

void TwpAudioForm::ActionRewind() {
    if (DeviceActionsAllowed() && m_btnRewind->isEnabled())
        guarded([this] { btnRewindClick(m_btnRewind); });
}

void TwpAudioForm::ActionStop() {
    if (DeviceActionsAllowed() && m_btnStop->isEnabled())
        guarded([this] { btnStopClick(); });
}

bool TwpAudioForm::PlayFrom(int milliseconds) {
    return positionPlayer(milliseconds, true);
}

bool TwpAudioForm::MovePlayerTo(int milliseconds) {
    return positionPlayer(milliseconds, false);
}

// Play starts playback, and anything else only seeks. A move is refused during a recording, while
// a play is not. The slider maximum is raised and play-from-start disarmed; the result is true
// only when the player accepted.
bool TwpAudioForm::positionPlayer(int milliseconds, bool play) {
    // A recording under way is the user's: the editor does not stop it.
    if (!DeviceActionsAllowed() || (!play && recording()))
        return false;
    bool done = false;
    guarded([this, milliseconds, play, &done] {
        if (openPlayerFile() != PlayerFile::Open)
            return;
        m_pbPlayBack->setMaximum(qMax(m_pbPlayBack->maximum(), m_player->Length()));
        const int at = clampToLength(milliseconds);
        m_pbPlayBack->setValue(at);
        m_playFromStartPending = false;
        if (QString why; play ? !m_player->Play(at, -1, &why) : !m_player->Seek(at, &why)) {
            DeviceActionFailed(why);
            return;
        }
        EnableButtons();
        UpdateStatus();
        done = true;
    });
    return done;
}

// Returns -1 without a player; otherwise the player's own mapping of a text position to a time.
int TwpAudioForm::GetTimePosBySelPos(int position) const {
    if (!m_player)
        return -1;
    return m_player->TimeOfTextPos(position);
}

// Pauses when playing, and otherwise plays from the cursor through playFromTrack, with the box as
// sender.
void TwpAudioForm::CorrectWpTextDblClick() {
    if (openPlayerFile() != PlayerFile::Open)
        return;
    if (QString why; playing()) {
        if (!m_player->Pause(&why)) {
            DeviceActionFailed(why);
            return;
        }
    } else if (!playFromTrack(m_correctWpText)) {
        return;
    }
    EnableButtons();
}

void TwpAudioForm::CorrectWpTextKey(int key) {
    switch (m_keys.KeyUp(key, playing())) {
    case TAudioKeyCounter::Action::PlayPause:
        DeAudioPlayPause();
        break;
    case TAudioKeyCounter::Action::StepBack:
        btnRewindClick(m_btnRewind);
        break;
    case TAudioKeyCounter::Action::Stop:
        // eventFilter sends keys here only while a player exists, so m_player is set.
        if (QString why; !m_player->Stop(&why)) {
            DeviceActionFailed(why);
            return;
        }
        EnableButtons();
        break;
    case TAudioKeyCounter::Action::None:
        break;
    }
}

// Acts only with an open task and a player. A double click is deferred until the box has moved its
// cursor, so playback starts from the clicked word. A left press during playback pauses it, and
// non-repeated key releases feed the Shift/Ctrl counter. Every event still goes on to the box.
bool TwpAudioForm::eventFilter(QObject *watched, QEvent *event) {
    if (!m_taskOpen || !m_player)
        return QWidget::eventFilter(watched, event);
    if (watched == m_correctWpText->viewport()) {
        if (event->type() == QEvent::MouseButtonDblClick &&
            static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton)
            QTimer::singleShot(0, this, [this] { guarded([this] { CorrectWpTextDblClick(); }); });
        else if (event->type() == QEvent::MouseButtonPress &&
                 static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton && playing())
            guarded([this] { PlaybackPause(); });
    } else if (watched == m_correctWpText && event->type() == QEvent::KeyRelease) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (!key->isAutoRepeat()) {
            const int code = key->key();
            guarded([this, code] { CorrectWpTextKey(code); });
        }
    }
    return QWidget::eventFilter(watched, event);
}

// The window is centred on the primary screen by default. A saved place is used only when both
// values parse, and it is clamped into the available area of the screen under it, or of the
// primary screen. For example, an area 1920 wide and a window 800 wide turn a saved left of 1500
// into 1119.
void TwpAudioForm::LoadWindowPosition() {
    const TRegistry reg(kOrvaSettingsKey);
    bool topOk = false;
    bool leftOk = false;
    const int top = reg.ReadString(QStringLiteral("AUDIOtop")).toInt(&topOk);
    const int left = reg.ReadString(QStringLiteral("AUDIOLeft")).toInt(&leftOk);
    QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QSize size = frameGeometry().size().expandedTo(sizeHint());
    QPoint place((screen->geometry().width() - size.width()) / 2,
                 (screen->geometry().height() - size.height()) / 2);
    if (topOk && leftOk) {
        // A saved place on a screen that is no longer there would hide the window.
        const QPoint saved(left, top);
        QScreen *on = QGuiApplication::screenAt(saved);
        const QRect area = (on ? on : screen)->availableGeometry();
        place = QPoint(qBound(area.left(), left, qMax(area.left(), area.right() - size.width())),
                       qBound(area.top(), top, qMax(area.top(), area.bottom() - size.height())));
    }
    move(place);
}

// Writes the window's current left and top and flushes them, so that LoadWindowPosition can read
// them for the next task.
void TwpAudioForm::SaveWindowPosition() {
    TRegistry reg(kOrvaSettingsKey);
    reg.WriteString(QStringLiteral("AUDIOLeft"), QString::number(x()));
    reg.WriteString(QStringLiteral("AUDIOtop"), QString::number(y()));
    reg.Flush();
}
