// Main window: start-up order, the setup file and the registry, and the wiring of its parts: the window
// shapes, the request box, the terminal's keys and tools, the menus, the editor and dictation windows,
// the connection and the receive pipeline.
#include "app/TOrvaMainForm.h"

#include "app/ConnectionController.h"
#include "app/DialogMessages.h"
#include "app/EditorAndDictation.h"
#include "app/MainBarMenu.h"
#include "app/MainFormSinks.h"
#include "app/MainWindowLogic.h"
#include "app/MainWindowShapes.h"
#include "app/RequestBox.h"
#include "app/RequestImagePanel.h"
#include "app/SettingsHost.h"
#include "app/TerminalKeys.h"
#include "app/TerminalTools.h"
#include "app/export/ItemTransfer.h"
#include "app/pipeline/ReceivePipeline.h"
#include "app/settingsform/TTextAttForm.h"
#include "common/FileWait.h"
#include "common/HostText.h"
#include "common/LocalPath.h"
#include "common/Trace.h"
#include "dictation/keys/TDictationKeyTarget.h"
#include "editor/report/HostUpload.h"
#include "editor/wpform/TWPForm.h"
#include "hostforms/forms/TWinpickFrm.h"
#include "imaging/core/DLL96V1.h"
#include "imaging/core/DllSP96.h"
#include "imaging/detached/TDetachedImageForm.h"
#include "imaging/detachedkeys/TImageKeyTarget.h"
#include "imaging/media/MediaBackend.h"
#include "platform/print/CupsSpooler.h"
#include "platform/print/RawPrintQueue.h"
#include "platform/settings/TRegistry.h"
#include "platform/shell/TfrmHelpAbout.h"
#include "platform/telnet/TTelnet.h"
#include "terminal/widget/TVtTerminalEx.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardPaths>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
// Fallback default text colour: used when the registry key is missing and as the default when the
// key has no ForeColor value.
constexpr std::uint32_t kDefaultFore = 0xFFFFFF;
// Fallback default background colour, used the same way as kDefaultFore for BackColor.
constexpr std::uint32_t kDefaultBack = 0xFF0000;
// FontupbuttonClick steps up only while the size is below this, so 29 becomes 30 and 30 stays 30.
constexpr int kMaxFontSize = 30;
// FontDownbuttonClick steps down only from this size upward, so 8 becomes 7 and 7 is the smallest
// the button reaches.
constexpr int kMinFontSizeToShrink = 8;
} // namespace

// Injected messages and link replace the dialog boxes and the telnet link, so the window can run
// against other sinks; without them the form builds its own.
TOrvaMainForm::TOrvaMainForm(const QStringList &arguments, HostLink *link,
                             std::unique_ptr<UserMessages> messages)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint),
      m_messages(messages ? std::move(messages) : std::make_unique<DialogMessages>(this)),
      m_telnet(link ? link : new TTelnet(this)), m_shapes(std::make_unique<MainWindowShapes>(*this, m_ui)),
      m_arguments(arguments) {
    setWindowTitle(QStringLiteral("OrvaVT"));
    // Reparenting an injected link puts it under the form, so Qt deletes it with the window as it
    // does a link the form made itself.
    m_telnet->setParent(this);
    m_telnet->setObjectName(QStringLiteral("Telnet1"));
    m_telnet->setTermType("vt400");
    // The send queue is built before the editors because EditorAndDictation keeps a reference to
    // it.
    m_sendQueue = std::make_unique<HostSendQueue>(*m_telnet);
    m_editors = new EditorAndDictation(*this, m_ui, m_settings, *m_sendQueue, *m_messages);
    // The raw print queue owns its CUPS spooler; jobs the host sends for raw printing go through
    // it.
    m_rawPrint = new RawPrintQueue(std::make_unique<CupsSpooler>(), this);
    m_rawPrint->setObjectName(QStringLiteral("RawPrint"));
    m_rawPrint->setDocumentTitle(QStringLiteral("Orva VT Raw Print"));
    connect(m_rawPrint, &RawPrintQueue::jobFailed, this, [this](const QString &reason) {
        // Not while a block is on its way to the screen: the posted box waits for the block's end.
        UserMessages &messages = m_sinks ? m_sinks->Messages() : *m_messages;
        messages.warning(QStringLiteral("Orva"),
                         QStringLiteral("The host sent a print job, but it could not be printed.\n") +
                             reason);
    });
    // The connection controller shares the link and the message sink; wireConnection later ties
    // its signals to the window.
    m_connection = new ConnectionController(*m_telnet, *m_messages, this);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // setupUi must come before the image panel is built, since the panel is handed
    // m_ui.imageNameListBox.
    m_ui.setupUi(this);
    m_ui.viewPanel = new RequestImagePanel(*m_ui.imageNameListBox, *m_messages, this);
    // The image area starts hidden; the terminal panel takes the space below the menu panel until
    // an image view is asked for.
    m_ui.viewPanel->hide();
    layout->addWidget(m_ui.menuPanel);
    layout->addWidget(m_ui.vtPanel, 1);
    layout->addWidget(m_ui.viewPanel, 1);
    // Order matters: buildImageArea creates the request box, keys and tools that later clicks
    // reach, and wireConnection needs m_connection, built above.
    connectButtons();
    buildImageArea();
    wireConnection();

    // Every block the link receives goes through Telnet1Receive, which picks the pipeline or the
    // bare terminal.
    connect(m_telnet, &HostLink::OnReceive, this, &TOrvaMainForm::Telnet1Receive);
    connect(m_telnet, &HostLink::OnSend, this, [this] {
        // OnSend is dropped until FormCreate has built the pipeline.
        if (m_pipeline) {
            m_pipeline->Telnet1Send();
        }
    });
    // A typed character goes to the host as one byte; keys without one only through the key map.
    connect(m_ui.terminal, &TVtTerminalEx::typed, this, [this](const QByteArray &bytes) {
        // Typed bytes are dropped, not queued, while the link is down.
        if (m_telnet->IsConnected()) {
            m_telnet->Send(bytes);
        }
    });
    // A rotate, deskew or effect that fails says so, whichever window asked for it.
    orva::imaging::SetEffectsFailureNotice([form = QPointer<TOrvaMainForm>(this)](const QString &text) {
        if (form) {
            form->m_messages->error(QStringLiteral("Image Effects"), text);
        }
    });
    // A fault inside the image-I/O library: the plain box under the program's name.
    orva::imaging::SetLibraryFaultNotice([form = QPointer<TOrvaMainForm>(this)](const QString &text) {
        if (form) {
            form->m_messages->error(QCoreApplication::applicationName(), text);
        }
    });
}

TOrvaMainForm::~TOrvaMainForm() {
    // FileWait's messages and write watch are only set once FormCreate has built m_sinks, so they
    // are reset only then; the posted-box sink dies with the form.
    if (m_sinks) {
        FileWait::SetMessages(nullptr);
        FileWait::WatchWrites(0);
    }
}

// Ties the connection controller's signals to the window: caption, link lights, window shape,
// settings, terminal reset, registry write and send queue.
void TOrvaMainForm::wireConnection() {
    ConnectionController *c = m_connection;
    connect(c, &ConnectionController::captionChanged, m_ui.imageLabel, &QLabel::setText);
    connect(c, &ConnectionController::linkLightChanged, this, [this](bool on) {
        // Exactly one of the two link lights is visible at a time.
        m_ui.linkLight->setVisible(on);
        m_ui.noLinkLight->setVisible(!on);
    });
    connect(c, &ConnectionController::sizeToTerminal, this, &TOrvaMainForm::SizeToTerminal);
    connect(c, &ConnectionController::collapseToMenuBar, this, &TOrvaMainForm::CollapseToMenuBar);
    connect(c, &ConnectionController::settingsRequested, this, &TOrvaMainForm::AdvancedbuttonClick);
    connect(c, &ConnectionController::connecting, this, [this] {
        if (m_pipeline) {
            // Each new connection restarts the pipeline, clears the screen and tells the host the
            // terminal's current columns and rows.
            m_pipeline->connectionStarted();
        }
        m_ui.terminal->ClearAll();
        m_telnet->setWindowSize(m_ui.terminal->Columns(), m_ui.terminal->Rows());
    });
    // Every disconnect saves colours, font, place and options to the registry; closeEvent relies
    // on this when the link is up.
    connect(c, &ConnectionController::disconnected, this, &TOrvaMainForm::WriteRegistrySettings);
    // A dropped link ends the send queue's transfer, which can fire onTransferLost below.
    connect(c, &ConnectionController::linkClosed, this, [this] { m_sendQueue->LinkDropped(); });
    connect(c, &ConnectionController::terminalText, this,
            [this](const QByteArray &text) { m_ui.terminal->WriteString(text); });
}

void TOrvaMainForm::connectButtons() {
    connect(m_ui.exitButton, &QPushButton::clicked, this, &TOrvaMainForm::ExitButtonClick);
    connect(m_ui.formButton, &QPushButton::clicked, this, &TOrvaMainForm::FormButtonClick);
    connect(m_ui.minimiseSpeed, &QToolButton::clicked, this, &TOrvaMainForm::MinimiseSpeedClick);
    connect(m_ui.closeSpeed, &QToolButton::clicked, this, &TOrvaMainForm::CloseSpeedClick);
    // Tool buttons are looked up by object name and bound to member slots, so a renamed button in
    // the form file must be renamed here too.
    const struct {
        const char *name;
        void (TOrvaMainForm::*click)();
    } buttons[] = {
        {"Fontupbutton", &TOrvaMainForm::FontupbuttonClick},
        {"FontDownbutton", &TOrvaMainForm::FontDownbuttonClick},
        {"Forecolour", &TOrvaMainForm::ForecolourClick},
        {"backcolour", &TOrvaMainForm::backcolourClick},
        {"Advancedbutton", &TOrvaMainForm::AdvancedbuttonClick},
        {"FileCapturebutton", &TOrvaMainForm::FileCapturebuttonClick},
        {"PrintTextButton", &TOrvaMainForm::PrintTextButtonClick},
        {"ToolButton5", &TOrvaMainForm::ShowExportForm},
        {"ToolButton6", &TOrvaMainForm::ShowImportForm},
        {"WPEditButton", &TOrvaMainForm::WPEditButtonClick},
        {"SHowAudioBtn", &TOrvaMainForm::ShowDictationWindow},
        {"ImageDisplayOptionToolBtn", &TOrvaMainForm::ImageDisplayOptionToolBtnClick},
        {"SmartMouse", &TOrvaMainForm::SmartMouseClick},
        {"ResetPendraBtn", &TOrvaMainForm::ResetPendraBtnClick},
        {"ToolButton11", &TOrvaMainForm::ShowHostForms},
    };
    for (const auto &b : buttons) {
        connect(m_ui.toolButton(QString::fromLatin1(b.name)), &QToolButton::clicked, this, b.click);
    }
    // The queue reports its send position straight into the document progress bar.
    m_sendQueue->onProgress = [this](int position) { m_ui.docProgressBar->setValue(position); };
    m_sendQueue->onTransferLost = [this](bool audio) {
        // The transfer panel is hidden at once; the failure notice is posted to the event loop so
        // the editor's handling runs outside the queue's callback.
        m_ui.transferPanel->hide();
        QTimer::singleShot(0, this, [this, audio] {
            // A lost dictation goes to the dictation window and a lost report to the editor, each
            // with its own request to resend.
            if (audio) {
                m_editors->DictationTransferFailed(
                    QStringLiteral("The link to the host was lost while the dictation was "
                                   "being sent. Please transmit it again when the link is back."));
                return;
            }
            m_editors->ReportTransferFailed(
                QStringLiteral("The link to the host was lost while the report was being sent. "
                               "Please Re-save when the link is back."));
        });
    };
}

void TOrvaMainForm::AdvancedbuttonClick() {
    // The settings window is built once, on first use; later clicks only show it, raise it and
    // give it focus.
    if (!m_textAttForm) {
        // SettingsHost gets the window's own setup name, previous name, font name and size fields,
        // so edits there change the window, and the callback reapplies the font.
        m_settingsHost = std::make_unique<SettingsHost>(
            *this, m_ui, *m_connection, *m_telnet,
            SettingsHost::WindowFields{m_setupFileName, m_previousSetupFileName, m_fontName, m_fontSize},
            [this] { applyTerminalFont(); });
        m_textAttForm = new TTextAttForm(*m_settingsHost, *m_messages, this);
        // Sized to its pages before the first show: under X11 it otherwise opened as a sliver.
        m_textAttForm->adjustSize();
    }
    m_textAttForm->show();
    m_textAttForm->raise();
    m_textAttForm->activateWindow();
}

void TOrvaMainForm::About1Click() {
    // value(0) yields an empty source when the setup file lists none, so the about box still
    // opens.
    HelpAbout::Show(this, HelpAbout::MainWindowLines(m_settings.ImageSources.value(0),
                                                     HostText::toUnicode(m_connection->HostName()),
                                                     m_setupFileName));
}

// ---- start-up ---------------------------------------------------------------------------------

bool TOrvaMainForm::FormCreate() {
    // With no previous setup name, a setup file that cannot be read at start-up makes
    // ReadSetupFile report it missing and fail, rather than fall back.
    m_previousSetupFileName.clear();
    m_keys->Map().FillKeyNameTable();
    // Smart mouse and detached images start off; readRegistry turns them on when the registry says
    // so.
    m_tools->SetSmartMouse(false);
    m_requestBox->SetDetachedImages(false);

    m_programDir = QCoreApplication::applicationDirPath();
    // The program folder always ends with a slash before the setup path and SetupFile::Parse build
    // paths from it.
    if (!m_programDir.endsWith(QLatin1Char('/'))) {
        m_programDir += QLatin1Char('/');
    }
    m_setupFileName = MainWindowLogic::SetupFilePath(
        m_arguments, m_programDir, QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation));

    m_shapes->ResetWidth();
    // A failed read returns before sinks, pipeline or registry exist, so nothing below runs and
    // the destructor leaves FileWait alone.
    if (!ReadSetupFile()) {
        return false;
    }

    // The sinks come after the setup read and before the pipeline, which sends everything through
    // them.
    m_sinks = std::make_unique<MainFormSinks>(*this, MainFormSinks::Parts{m_ui, *m_telnet, *m_sendQueue,
                                                                          *m_rawPrint, *m_tools, *m_editors,
                                                                          m_settings, *m_messages});
    // A file that did not answer is told through the posted boxes: the wait may have run inside the
    // handling of the host's bytes.
    FileWait::SetMessages(&m_sinks->Messages());
    // A save (a template, a marks file, the setup file) never holds the window on a dead share.
    FileWait::WatchWrites();
    // On the first read m_pipeline was still null, so ReadSetupFile skipped its pipeline update;
    // the pipeline gets the same settings and the key map's swap intercepts here.
    PipelineSettings pipelineSettings = PipelineSettings::fromSetup(m_settings, m_settings.CaptureDirectory);
    pipelineSettings.SwapIntercepts = m_keys->Map().SwapIntercepts();
    m_pipeline = std::make_unique<ReceivePipeline>(*m_sinks, std::move(pipelineSettings));
    LayoutMenuBar();
    m_ui.viewPanel->UpdateImageControls(RequestImagePanel::ShowZoomToolBar |
                                        RequestImagePanel::EnableImagePrint);
    // The registry is read after the setup file, so a stored FontSize overrides the size of 10
    // that ReadSetupFile sets on desktops 799 pixels wide or less.
    readRegistry();
    // The font goes on before the window is sized, because SizeToTerminal works from the
    // terminal's rows and columns at that font.
    applyTerminalFont();
    SizeToTerminal();
    m_ui.reqNum->clear();
    if (TVtVT100EmulatorEx *emulator = m_ui.terminal->EmulatorEx()) {
        // The emulator starts with application cursor keys and keypad, and ANSI mode on.
        emulator->SetCursorKeyAppMode(true);
        emulator->SetKeypadAppMode(true);
        emulator->SetAnsiMode(true);
    }
    // At start-up the character set is loaded here; ReadSetupFile loads it itself only after
    // m_created is set.
    loadCharSetTable();
    m_ui.terminal->setSmartMouseClicks(m_tools->SmartMouse());
    // From now on ReadSetupFile treats calls as re-reads: it keeps the window position, reloads
    // the character set and passes true to CheckImageServer.
    m_created = true;
    return true;
}

void TOrvaMainForm::loadCharSetTable() {
    if (TVtVT100EmulatorEx *emulator = m_ui.terminal->EmulatorEx()) {
        // A GraphicsFontResource of 1 picks one resource table; any other value picks the other.
        emulator->CharSetMapping().LoadFromRes(m_settings.GraphicsFontResource == 1
                                                   ? QStringLiteral("VT100CharSet_LUCON")
                                                   : QStringLiteral("VTCharSet100"));
    }
}

void TOrvaMainForm::FocusTerminal() {
    m_ui.terminal->setFocus();
}

void TOrvaMainForm::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // The connection controller gets its start when the window is first shown, after FormCreate
    // has set host and setup file.
    m_connection->FormShow();
}

bool TOrvaMainForm::ReadSetupFile() {
    QFile file(m_setupFileName);
    // An unreadable file falls back once to the previous setup file; std::exchange clears that
    // name, so if the fallback fails too the second call reports the file missing and returns
    // false.
    if (!file.open(QIODevice::ReadOnly)) {
        if (!m_previousSetupFileName.isEmpty()) {
            m_messages->error(QStringLiteral("Setup File Error"),
                              QStringLiteral("Unable to read ") + m_setupFileName + QStringLiteral(".\n\r") +
                                  QStringLiteral("Orva will reload default"));
            m_setupFileName = std::exchange(m_previousSetupFileName, QString());
            return ReadSetupFile();
        }
        m_messages->error(QStringLiteral("Setup File Error"),
                          QStringLiteral("The Setup file ") + m_setupFileName +
                              QStringLiteral(" is missing.\n\r") + QStringLiteral("Orva will close"));
        return false;
    }
    // Parse takes the program folder for relative paths; all later steps read from the new
    // m_settings.
    m_settings = SetupFile::Parse(file.readAll(), m_programDir);
    // A re-read replaces the key map and the swap intercepts the pipeline applies.
    const QStringList problems = m_settings.Problems + m_keys->Map().Load(m_settings);
    for (const QString &problem : problems) {
        qCWarning(orvaSetup).noquote() << m_setupFileName + QStringLiteral(": ") + problem;
    }
    // Only a re-read reaches this: the pipeline exists then and needs the new settings and
    // intercepts.
    if (m_pipeline) {
        PipelineSettings pipelineSettings =
            PipelineSettings::fromSetup(m_settings, m_settings.CaptureDirectory);
        pipelineSettings.SwapIntercepts = m_keys->Map().SwapIntercepts();
        m_pipeline->setSettings(std::move(pipelineSettings));
    }
    reportUnmappedPaths();
    // Unmapped paths are reported from the parsed settings before the new path map goes into
    // LocalPath.
    LocalPath::SetPathMap(m_settings.PathMap);
    // Scans go under the setup file's folder; without one the viewer refuses to scan.
    orva::imaging::SetScanDirectory(m_settings.ScanDirectory);
    // Only what the media backend here can open goes to the player (and into the open dialog's filter).
    orva::imaging::SetMciExtensions(orva::imaging::PlayableMciExtensions(m_settings.MciExtensions));
    m_rawPrint->setPrinterName(m_settings.PrinterName);
    m_ui.viewPanel->setSettings(m_settings);
    m_connection->setSetupFileName(m_setupFileName);
    // Images count as configured only when the first image source is non-empty; the same test
    // hides the request controls below.
    m_connection->setImagesConfigured(!m_settings.ImageSources.value(0).isEmpty());
    m_connection->setHost(m_settings.HostName, m_settings.HostPort);

    if (!m_created) {
        // The window position is reset only on the first read, so a re-read setup file leaves the
        // window where the user put it.
        m_shapes->ResetPosition();
    }
    m_shapes->ResetWidth();
    applySettingsToTerminal();
    if (m_created) {
        loadCharSetTable();
    }
    // Narrow desktops get size 10; on start-up a FontSize in the registry still overrides it.
    if (m_shapes->Desktop().width() <= 799) {
        m_fontSize = 10;
    }

    const bool hasSource = !m_settings.ImageSources.value(0).isEmpty();
    // Without a first image source, the request box, name list and the form and exit buttons are
    // hidden.
    m_ui.formButton->setVisible(hasSource);
    m_ui.exitButton->setVisible(hasSource);
    m_ui.reqNum->setVisible(hasSource);
    m_ui.imageNameListBox->setVisible(hasSource);

    // The image server is only checked while not connected; a failed check makes the read fail,
    // which at start-up stops FormCreate.
    if (!m_telnet->IsConnected() && !CheckImageServer()) {
        return false;
    }
    return true;
}

// A Windows path that no pathmap line translates would name a place nobody meant; it is said once,
// when the setup file is read.
void TOrvaMainForm::reportUnmappedPaths() {
    // Each unmapped path is traced, then all are shown in one warning together with the folder
    // used in their place.
    if (m_settings.UnmappedPaths.isEmpty()) {
        return;
    }
    for (const QString &line : m_settings.UnmappedPaths) {
        ORVA_TRACE(QStringLiteral("setup path not mapped"), line);
    }
    m_messages->warning(QStringLiteral("Setup File"),
                        QStringLiteral("No pathmap line in ") + m_setupFileName +
                            QStringLiteral(" translates these Windows paths:\r\n") +
                            m_settings.UnmappedPaths.join(QStringLiteral("\r\n")) +
                            QStringLiteral("\r\n\r\nAdd a line such as \"pathmap = \\\\server\\share => "
                                           "/mnt/share\" for each. Until then work files are kept in ") +
                            m_settings.ResultDirectory);
}

void TOrvaMainForm::applySettingsToTerminal() {
    // An empty colour setting keeps the terminal's current text for that colour, so the setup file
    // may leave any of the three unset.
    const QByteArray fore =
        m_settings.ForegroundColors.isEmpty() ? m_ui.terminal->foreColorText() : m_settings.ForegroundColors;
    const QByteArray back =
        m_settings.BackgroundColors.isEmpty() ? m_ui.terminal->backColorText() : m_settings.BackgroundColors;
    const QByteArray bold = m_settings.BoldForegroundColors.isEmpty() ? m_ui.terminal->boldColorText()
                                                                      : m_settings.BoldForegroundColors;
    m_ui.terminal->setColorTexts(fore, back, bold);
    // Scrollback is always sized to 500 rows, but turned on only when ScrollLines is non-zero.
    m_ui.terminal->setScrollbackRows(500);
    m_ui.terminal->setScrollback(m_settings.ScrollLines != 0);
    if (TVtVT100EmulatorEx *emulator = m_ui.terminal->EmulatorEx()) {
        // IgnoreGraphicsFont is the inverse of UseGraphicsFont.
        emulator->IgnoreGraphicsFont = !m_settings.UseGraphicsFont;
    }
}

bool TOrvaMainForm::CheckImageServer() {
    // m_created tells the request box whether this is the start-up check or one after a re-read.
    return m_requestBox->CheckImageServer(m_created);
}

void TOrvaMainForm::readRegistry() {
    const TRegistry reg(kOrvaSettingsKey);
    // With no key, colours, font and window place go back to the built-in defaults and the smart
    // mouse and detached images keep FormCreate's off state.
    if (reg.KeyExists()) {
        m_ui.terminal->SetDefForeColor(
            static_cast<std::uint32_t>(reg.ReadInteger(QStringLiteral("ForeColor"), kDefaultFore)));
        m_ui.terminal->SetDefBackColor(
            static_cast<std::uint32_t>(reg.ReadInteger(QStringLiteral("BackColor"), kDefaultBack)));
        m_fontName = reg.ReadString(QStringLiteral("FontName"));
        // A key with an empty FontName still gets a named font.
        if (m_fontName.isEmpty()) {
            m_fontName = QStringLiteral("OrvaVT Courier New");
        }
        // A missing FontSize keeps the current size, which ReadSetupFile may have set to 10.
        m_fontSize = reg.ReadInteger(QStringLiteral("FontSize"), m_fontSize);
        m_shapes->ReadPlace(reg);
        m_invertDetachedPrint = reg.ReadBool(QStringLiteral("InvertDetachedImagePrint"), false);
        m_tools->SetSmartMouse(reg.ReadBool(QStringLiteral("SmartMouseEnabled"), false));
        m_requestBox->SetDetachedImages(reg.ReadBool(QStringLiteral("DetachedImageDefault"), false));
    } else {
        m_ui.terminal->SetDefForeColor(kDefaultFore);
        m_ui.terminal->SetDefBackColor(kDefaultBack);
        m_shapes->ResetWidth();
        m_shapes->ResetPosition();
        m_fontName = QStringLiteral("Orva VT");
        m_fontSize = 12;
    }
    // The detached-image button is checked to match whichever state was read.
    m_ui.toolButton(QStringLiteral("ImageDisplayOptionToolBtn"))->setChecked(m_requestBox->DetachedImages());
}

void TOrvaMainForm::WriteRegistrySettings() {
    TRegistry reg(kOrvaSettingsKey);
    reg.WriteInteger(QStringLiteral("ForeColor"), static_cast<int>(m_ui.terminal->DefForeColor()));
    reg.WriteInteger(QStringLiteral("BackColor"), static_cast<int>(m_ui.terminal->DefBackColor()));
    reg.WriteString(QStringLiteral("FontName"), m_fontName);
    reg.WriteInteger(QStringLiteral("FontSize"), m_fontSize);
    m_shapes->WritePlace(reg);
    reg.WriteBool(QStringLiteral("SmartMouseEnabled"), m_tools->SmartMouse());
    reg.WriteBool(QStringLiteral("InvertDetachedImagePrint"), m_invertDetachedPrint);
    reg.WriteBool(QStringLiteral("DetachedImageDefault"), m_requestBox->DetachedImages());
    // A failed flush is only traced; the user is not told.
    if (!reg.Flush()) {
        ORVA_TRACE(QStringLiteral("registry write"), QStringLiteral("failed"));
    }
}

void TOrvaMainForm::applyTerminalFont() {
    QFont font(m_fontName);
    font.setPointSize(m_fontSize);
    // The default foreground is saved before setTerminalFont and set back after it.
    const std::uint32_t fore = m_ui.terminal->DefForeColor();
    m_ui.terminal->setTerminalFont(font);
    m_ui.terminal->SetDefForeColor(fore);
    // A new font changes the terminal's columns and rows, so the host is sent the new window size.
    m_telnet->setWindowSize(m_ui.terminal->Columns(), m_ui.terminal->Rows());
}

// ---- link ---------------------------------------------------------------------------------------

void TOrvaMainForm::Telnet1Receive() {
    const QByteArray block = m_telnet->Receive();
    // Empty reads are ignored; before FormCreate builds the pipeline, blocks go straight to the
    // screen with no handling of their contents.
    if (block.isEmpty()) {
        return;
    }
    if (m_pipeline) {
        m_pipeline->process(block);
    } else {
        m_ui.terminal->WriteString(block);
    }
}

EditorFolders TOrvaMainForm::editorFolders() const {
    // Built afresh on every call, so an editor opened after a re-read sees the new folders and
    // host.
    EditorFolders folders;
    folders.TemplateDirectory = m_settings.TemplateDirectory;
    folders.AbbreviationDirectory = m_settings.AbbreviationDirectory;
    folders.ResultDirectory = m_settings.ResultDirectory;
    folders.ImageSources = m_settings.ImageSources;
    folders.ProgramDirectory = m_programDir;
    folders.ShowWarnings = m_settings.ShowWarnings;
    folders.CustomDictionary = m_settings.CustomDictionary;
    folders.PrimaryHost = HostText::toUnicode(m_settings.HostName);
    folders.ConfigurationFile = m_setupFileName;
    return folders;
}

void TOrvaMainForm::ShowReportEditor(const QByteArray &reportMessage) {
    m_editors->ShowEditor(reportMessage, editorFolders());
}

void TOrvaMainForm::WPEditButtonClick() {
    if (m_sinks) {
        // The busy cursor is cleared before the editor opens; m_sinks is null until FormCreate has
        // run.
        m_sinks->SetBusyCursor(false);
    }
    m_editors->WPEditButtonClick(editorFolders());
}

void TOrvaMainForm::ShowHostForms() {
    // The host forms window shows only when the sinks exist and have one.
    if (m_sinks && m_sinks->HostForms()) {
        m_sinks->HostForms()->show();
        m_sinks->HostForms()->raise();
    }
}

void TOrvaMainForm::SetDictationFactories(TwpAudioForm::PlayerFactory players,
                                          TDictationDevices::BackendFactory backends) {
    m_editors->SetDictationFactories(std::move(players), std::move(backends));
}

TwpAudioForm *TOrvaMainForm::AudioForm() const {
    return m_editors->AudioForm();
}

void TOrvaMainForm::OpenDictationTask(const QByteArray &reportMessage) {
    m_editors->OpenDictationTask(reportMessage);
}

void TOrvaMainForm::ShowDictationWindow() {
    m_editors->ShowDictationWindow();
}

bool TOrvaMainForm::SetDictationPlayPosition(int milliseconds) {
    return m_editors->SetDictationPlayPosition(milliseconds);
}

// ---- window shapes ------------------------------------------------------------------------------

void TOrvaMainForm::LayoutMenuBar() {
    m_shapes->LayoutMenuBar();
}

void TOrvaMainForm::SizeToTerminal() {
    m_shapes->SizeToTerminal();
}

void TOrvaMainForm::CollapseToMenuBar() {
    m_shapes->CollapseToMenuBar();
}

void TOrvaMainForm::ExpandToWorkArea() {
    m_shapes->ExpandToWorkArea();
}

void TOrvaMainForm::ShowTerminal() {
    m_shapes->ShowTerminal(m_requestBox->LastRequestFromReqNum());
}

void TOrvaMainForm::ExitButtonClick() {
    // Connected, the window takes terminal size; not connected, it collapses to the menu bar.
    // Either way the terminal is then shown with the last request number.
    if (m_telnet->IsConnected()) {
        SizeToTerminal();
    } else {
        CollapseToMenuBar();
    }
    ShowTerminal();
}

bool TOrvaMainForm::eventFilter(QObject *watched, QEvent *event) {
    // A left release on the no-link light acts as its click and is consumed.
    if (watched == m_ui.noLinkLight && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        NoLinkLightClick();
        return true;
    }
    // Menu bar dragging is tried next; other events go on to the base filter.
    if (m_shapes->MenuBarDrag(watched, event)) {
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// ---- keys in the terminal ---------------------------------------------------------------------------

void TOrvaMainForm::VtTerminal1KeyDown(int &key, int shift) {
    m_keys->VtTerminal1KeyDown(key, shift);
}

int TOrvaMainForm::MapKeyPress(int key, int shift) {
    return m_keys->MapKeyPress(key, shift);
}

void TOrvaMainForm::doImageKey(int code) {
    m_keys->doImageKey(code);
}

void TOrvaMainForm::SetImageKeyTarget(std::unique_ptr<orva::imaging::TImageKeyTarget> target) {
    m_keys->SetImageKeyTarget(std::move(target));
}

void TOrvaMainForm::SetDictationKeyTarget(std::unique_ptr<TDictationKeyTarget> target) {
    m_keys->SetDictationKeyTarget(std::move(target));
}

void TOrvaMainForm::EndSelectionHold() {
    m_keys->EndSelectionHold();
}

// ---- request images ---------------------------------------------------------------------------------

void TOrvaMainForm::buildImageArea() {
    // The request box comes first because the main bar menu and the keys both take it; the keys
    // also take the dictation window's keys, so m_editors must already exist.
    m_requestBox = new RequestBox(*this, m_ui, m_settings, *m_telnet, *m_messages);
    m_mainBarMenu = new MainBarMenu(*this, m_ui, *m_shapes, *m_requestBox, *m_connection, m_settings,
                                    *m_telnet, *m_messages);
    m_keys = new TerminalKeys(*this, m_ui, *m_telnet, *m_messages, *m_requestBox,
                              m_editors->DictationWindowKeys());
    // Escape in the image area takes the same path as the exit button.
    connect(m_ui.viewPanel, &RequestImagePanel::exitRequested, this, &TOrvaMainForm::ExitButtonClick);

    // The tools take the program folder, which is empty until FormCreate sets m_programDir.
    m_tools = new TerminalTools(*this, m_ui, m_settings, *m_telnet, *m_messages, m_programDir);
}

void TOrvaMainForm::RowseekTimerTimer() {
    m_requestBox->RowseekTimerTimer();
}

void TOrvaMainForm::ReqNumKeyPress() {
    m_requestBox->ReqNumKeyPress();
}

void TOrvaMainForm::FormButtonClick() {
    m_requestBox->FormButtonClick();
}

void TOrvaMainForm::ShowRequestImages() {
    m_requestBox->ShowRequestImages();
}

void TOrvaMainForm::ShowInDetachedWindow(const QByteArray &listText) {
    m_requestBox->ShowInDetachedWindow(listText);
}

bool TOrvaMainForm::LoadRequestImages() {
    return m_requestBox->LoadRequestImages();
}

void TOrvaMainForm::ViewImageClick() {
    m_requestBox->ViewImageClick();
}

void TOrvaMainForm::ResetImagePosition1Click() {
    m_requestBox->ResetImagePosition1Click();
}

ImageList::TImageListSettings TOrvaMainForm::ImageListSettings() const {
    return m_ui.viewPanel->ListSettings();
}

void TOrvaMainForm::SetCurrentImageSource(const QString &source) {
    m_ui.viewPanel->SetCurrentImageSource(source);
}

// ---- capture, screen print, export and import, clipboard, smart mouse ---------------------------

void TOrvaMainForm::FileCapturebuttonClick() {
    m_tools->FileCapturebuttonClick();
}

void TOrvaMainForm::PrintTextButtonClick() {
    m_tools->PrintTextButtonClick();
}

bool TOrvaMainForm::PrintScreenText(QPrinter &printer) {
    return m_tools->PrintScreenText(printer);
}

void TOrvaMainForm::ShowExportForm() {
    m_tools->ShowExportForm();
}

void TOrvaMainForm::ShowImportForm() {
    m_tools->ShowImportForm();
}

void TOrvaMainForm::CopyClick() {
    m_tools->CopyClick();
}

void TOrvaMainForm::PasteClick() {
    m_tools->PasteClick();
}

void TOrvaMainForm::VtTerminal1SmartMouseClick(int, int, const QByteArray &text) {
    m_tools->VtTerminal1SmartMouseClick(text);
}

void TOrvaMainForm::ForecolourClick() {
    m_tools->ForecolourClick();
}

void TOrvaMainForm::backcolourClick() {
    m_tools->backcolourClick();
}

void TOrvaMainForm::setKeyDownPath(KeyDownPath path) {
    m_tools->SetKeyDownPath(std::move(path));
}

// ---- menu and buttons ---------------------------------------------------------------------------

void TOrvaMainForm::MainBarPopUpPopup() {
    m_mainBarMenu->MainBarPopUpPopup();
}

void TOrvaMainForm::LoginStateClick() {
    m_mainBarMenu->LoginStateClick();
}

void TOrvaMainForm::LoginAsClick() {
    m_mainBarMenu->LoginAsClick();
}

void TOrvaMainForm::LogontoNewsystem1Click() {
    m_mainBarMenu->LogontoNewsystem1Click();
}

void TOrvaMainForm::NoLinkLightClick() {
    m_mainBarMenu->NoLinkLightClick();
}

void TOrvaMainForm::MinimiseSpeedClick() {
    showMinimized();
}

void TOrvaMainForm::CloseSpeedClick() {
    // The link is closed before close(), which then runs closeEvent.
    m_connection->Disconnect();
    close();
}

void TOrvaMainForm::setFontSize(int size) {
    // Every change reapplies the font and resizes the window to the new terminal size.
    m_fontSize = size;
    applyTerminalFont();
    SizeToTerminal();
}

void TOrvaMainForm::FontupbuttonClick() {
    if (m_fontSize < kMaxFontSize) {
        setFontSize(m_fontSize + 1);
    }
}

void TOrvaMainForm::FontDownbuttonClick() {
    if (m_fontSize >= kMinFontSizeToShrink) {
        setFontSize(m_fontSize - 1);
    }
}

void TOrvaMainForm::ImageDisplayOptionToolBtnClick() {
    // Toggles where request images open and keeps the tool button's check mark in step.
    m_requestBox->SetDetachedImages(!m_requestBox->DetachedImages());
    m_ui.toolButton(QStringLiteral("ImageDisplayOptionToolBtn"))->setChecked(m_requestBox->DetachedImages());
}

void TOrvaMainForm::SmartMouseClick() {
    // Only the tools' flag flips here; FormCreate passes it to the terminal's smart mouse clicks.
    m_tools->SetSmartMouse(!m_tools->SmartMouse());
}

void TOrvaMainForm::ResetPendraBtnClick() {
    // The result transfer ends here. An export or import ends through its own Cancel, which takes the
    // host's line editor out of insert mode; a host print job goes on to its end and prints whole.
    if (ItemTransfer *transfer = m_tools->Transfer(); transfer && transfer->Active()) {
        transfer->Cancel();
    }
    if (m_sinks) {
        // Each step is guarded by m_sinks, which is null before FormCreate has run.
        m_sinks->ClearSendQueue();
        m_sinks->SetResultTransferActive(false);
        m_sinks->SetAudioTransfer(false);
        m_sinks->HideTransferPanel();
        m_sinks->SetBusyCursor(false);
    }
}

// ---- closing ------------------------------------------------------------------------------------

void TOrvaMainForm::CleanWorkFiles() {
    // Work files are cleaned in the local form of the result folder; the recordings still waiting
    // come back and are listed in one warning.
    const QString folder = LocalPath::toLocalPath(m_settings.ResultDirectory);
    const QFileInfoList waiting = MainWindowLogic::CleanWorkFiles(folder, QDateTime::currentDateTime());
    if (!waiting.isEmpty()) {
        m_messages->warning(QStringLiteral("Orva"), MainWindowLogic::WaitingRecordingsText(folder, waiting));
    }
}

void TOrvaMainForm::closeEvent(QCloseEvent *event) {
    // A recording under way is stopped and saved, and the host told, while the link is still up.
    m_editors->CloseDictationTask();
    CleanWorkFiles();
    // The print server gets a few seconds for the host's jobs; the user hears of any it did not take.
    if (const int notPrinted = m_rawPrint->Finish()) {
        m_messages->warning(QStringLiteral("Orva"), RawPrintQueue::NotPrintedText(notPrinted));
    }
    // The link state is read before FormClose, which may end the link.
    const bool connected = m_telnet->IsConnected();
    m_connection->FormClose();
    // Disconnecting writes the registry; changes made while not connected are kept too.
    if (!connected) {
        WriteRegistrySettings();
    }
    // The close always goes ahead, whether or not jobs went unprinted.
    event->accept();
}
