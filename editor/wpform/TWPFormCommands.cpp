// The menus, tool buttons and keys of the results editor around the document: formatting, indents,
// pictures, tables, symbols, dates, zoom, printing, templates, abbreviation lists, recovery and the
// window's place.
#include "editor/wpform/EditorCommands.h"
#include "editor/wpform/TWPForm.h"

#include "common/GDFileManip.h"
#include "common/HostText.h"
#include "common/LocalPath.h"
#include "common/PrinterLookup.h"
#include "editor/spell/TSpellForm.h"
#include "platform/modal/ModalDialog.h"
#include "platform/richtext/TWpTextControl.h"
#include "platform/settings/TRegistry.h"
#include "platform/shell/TfrmHelpAbout.h"

#include <QActionGroup>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPrintDialog>
#include <QPrinter>
#include <QToolBar>
#include <QVBoxLayout>
#include <exception>

using orva::richtext::TWpTextControl;

namespace {

// The character that marks where the cursor starts in a template. InsertCursorStartMarker deletes
// every copy it finds in the main text before it inserts one, so repeated use moves the mark
// instead of adding another.
constexpr char16_t kCursorStartMark = 0x00A5;
// InsertSymbol switches to this font only for the one inserted character, then puts the previous
// font back.
const QString kSymbolFont = QStringLiteral("Times New Roman");
const QString kTableCaption = QStringLiteral("Insert Table");

// Wraps LocalPath::toLocalPath, so the paths that dialogs, folder settings and callers give are
// turned into local ones before files are opened, shown or remembered.
QString local(const QString &path) {
    return LocalPath::toLocalPath(path);
}

} // namespace

// Builds an action owned by the form, names it so findChild can look it up later, and wires run
// behind an exception guard. The action is returned so callers can keep it for enabling, checking
// or a toolbar. With a null menu the action is reachable only through its shortcut or a toolbar.
QAction *TWPForm::command(QMenu *menu, const char *name, const QString &text,
                          const std::function<void()> &run, const QKeySequence &shortcut) {
    auto *a = new QAction(text, this);
    a->setObjectName(QLatin1String(name));
    if (!shortcut.isEmpty()) {
        a->setShortcut(shortcut);
        // WidgetWithChildrenShortcut makes the key work while focus is in any child of the form,
        // such as the document, the bars or the lists, and not only on the form itself.
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    }
    // run is copied into the lambda, so the std::function given by the caller need not outlive
    // this call. Only std::exception is caught, and its text is shown through m_messages.
    connect(a, &QAction::triggered, this, [this, run] {
        // A command's failure is shown; it never reaches the event loop.
        try {
            run();
        } catch (const std::exception &e) {
            m_messages.error(QStringLiteral("Error condition detected"), QString::fromLocal8Bit(e.what()));
        }
    });
    if (menu)
        menu->addAction(a);
    // The action is also added to the form itself, which keeps its shortcut active when the action
    // sits in no menu or in a menu that is closed.
    addAction(a);
    return a;
}

// Builds the menu bar, the menus, the toolbar and the document's signal hookups. It needs
// m_resultBox, m_save1 and m_saveAs1 to exist already, and it needs the form's layout to be a
// QVBoxLayout. Many lambdas capture the raw box pointer, so they rely on the result box living as
// long as the form.
void TWPForm::createCommands(QToolBar *bar) {
    auto *menus = new QMenuBar(this);
    menus->setObjectName(QStringLiteral("MainMenu1"));
    // The menu bar goes in the vertical layout's menu-bar slot, above every other widget in that
    // layout.
    static_cast<QVBoxLayout *>(layout())->setMenuBar(menus);
    TWpTextControl *box = m_resultBox;

    QMenu *file = menus->addMenu(QStringLiteral("&File"));
    m_openAction = command(file, "Open1", QStringLiteral("&Open..."), [this] { openTemplateDialog(); });
    // The save actions come from outside this function, so they are connected directly here. Their
    // handlers therefore run without the exception guard that command adds.
    file->addAction(m_save1);
    file->addAction(m_saveAs1);
    connect(m_save1, &QAction::triggered, this, [this] { saveTemplateCommand(); });
    connect(m_saveAs1, &QAction::triggered, this, [this] { saveTemplateAsDialog(); });
    m_recoverAction = command(file, "RecoverLast1", QStringLiteral("&Recover Last"), [this] {
        // The recovery file is checked again at click time, because it may be gone since
        // updateFileMenu enabled the item.
        if (QFile::exists(RecoveryFilePath()))
            RecoverLast(RecoveryFilePath());
    });
    file->addSeparator();
    command(file, "Print1", QStringLiteral("&Print..."), [this] { PrintReport(); });
    command(
        file, "aSpellCheck", QStringLiteral("&Spelling..."), [this] { SpellCheckButtonClick(); },
        QKeySequence(Qt::Key_F7));
    file->addSeparator();
    command(file, "Close1", QStringLiteral("&Close"), [this] { CloseTemplate(); });
    command(file, "Exit1", QStringLiteral("E&xit"), [this] { ExitEditor(); });
    // Each aboutToShow hookup works out enabled and visible states just before the menu opens,
    // rather than keeping them up to date all the time.
    connect(file, &QMenu::aboutToShow, this, [this] { updateFileMenu(); });

    QMenu *edit = menus->addMenu(QStringLiteral("&Edit"));
    m_cutAction = command(edit, "Cut1", QStringLiteral("Cu&t"),
                          [box] { box->ClipboardCommand(orva::richtext::ClipboardCut); });
    command(edit, "Copy1", QStringLiteral("&Copy"),
            [box] { box->ClipboardCommand(orva::richtext::ClipboardCopy); });
    m_pasteAction = command(edit, "Paste1", QStringLiteral("&Paste"),
                            [box] { box->ClipboardCommand(orva::richtext::ClipboardPaste); });
    command(edit, "SelectAll1", QStringLiteral("Select &All"), [box] {
        // Select All first switches to the main part, so the selection covers the body text and
        // not a header or footer. The length is the whole text size.
        box->ActivateHeaderFooter(orva::richtext::PartMain);
        box->setSelStart(0);
        box->setSelLength(box->Text().size());
    });
    command(edit, "Undo1", QStringLiteral("&Undo"), [box] { box->Undo(); });
    command(edit, "Redo1", QStringLiteral("&Redo"), [box] { box->Redo(); });
    command(edit, "Find1", QStringLiteral("&Find..."),
            [box] { box->FindDialog(orva::richtext::TWpFindMode::Find); });
    command(edit, "Replace1", QStringLiteral("R&eplace..."),
            [box] { box->FindDialog(orva::richtext::TWpFindMode::Replace); });
    m_deleteFieldAction = command(edit, "DeleteField1", QStringLiteral("&Delete Field"), [box] {
        const int id = box->FieldAtInputPos();
        // FieldAtInputPos gives 0 when the cursor is in no field. The command then does nothing,
        // which matches the item that updateEditMenu disables.
        if (id == 0)
            return;
        box->setFieldCurrent(id);
        box->DeleteField(-1);
    });
    command(edit, "aShowAll", QStringLiteral("Show &All"),
            [box] { box->setControlChars(!box->ControlChars()); });
    command(edit, "Clear1", QStringLiteral("Cle&ar"), [this] { ClearText(); });
    connect(edit, &QMenu::aboutToShow, this, [this] { updateEditMenu(); });
    m_editorMenu = edit;

    QMenu *format = menus->addMenu(QStringLiteral("F&ormat"));
    // Each style command reads the current state back from the box and sets its opposite, so using
    // it twice turns the style on and then off again.
    command(format, "BoldButton", QStringLiteral("&Bold"), [box] { box->setFontBold(!box->FontBold()); });
    command(format, "ItalicButton", QStringLiteral("&Italics"),
            [box] { box->setFontItalic(!box->FontItalic()); });
    command(format, "UnderlineButton", QStringLiteral("&Underline"),
            [box] { box->setFontUnderline(!box->FontUnderline()); });
    command(format, "StrikeoutButton", QStringLiteral("&Strikeout"),
            [box] { box->setFontStrikethru(!box->FontStrikethru()); });
    // Superscript and subscript go through scriptStep, which changes size and baseline together.
    // Baseline only resets the baseline to 0 and leaves the size as it is.
    command(format, "SuperScriptButton", QStringLiteral("Su&perScript"), [this] { scriptStep(true); });
    command(format, "SubScriptButton", QStringLiteral("Su&bscript"), [this] { scriptStep(false); });
    command(format, "BaselineButton", QStringLiteral("Base&line"), [box] { box->setBaseLine(0); });
    // The alignment values follow the captions: Left sends 0, Right sends 1 and Centre sends 2.
    command(format, "LeftJustify", QStringLiteral("&Left"), [box] { box->setAlignment(0); });
    command(format, "CentreJustify", QStringLiteral("&Centre"), [box] { box->setAlignment(2); });
    command(format, "RightJustify", QStringLiteral("&Right"), [box] { box->setAlignment(1); });
    format->addSeparator();
    // Turns a getter and setter pair into a command that passes the current indent and a direction
    // to IndentStep and writes back the result. Six commands share this one path for the
    // first-line, left (hanging) and right indents.
    auto indent = [box](int (TWpTextControl::*get)() const, void (TWpTextControl::*set)(int), bool add) {
        return [box, get, set, add] { (box->*set)(IndentStep((box->*get)(), add)); };
    };
    command(format, "AddIndent", QStringLiteral("Add Indent"),
            indent(&TWpTextControl::IndentFL, &TWpTextControl::setIndentFL, true));
    command(format, "BackIndent", QStringLiteral("Back Indent"),
            indent(&TWpTextControl::IndentFL, &TWpTextControl::setIndentFL, false));
    command(format, "AddHangingIndent", QStringLiteral("Add Hanging Indent"),
            indent(&TWpTextControl::IndentL, &TWpTextControl::setIndentL, true));
    command(format, "BackHangingIndent", QStringLiteral("Back Hanging Indent"),
            indent(&TWpTextControl::IndentL, &TWpTextControl::setIndentL, false));
    command(format, "AddRightIndent", QStringLiteral("Add Right Indent"),
            indent(&TWpTextControl::IndentR, &TWpTextControl::setIndentR, true));
    command(format, "backRightIndent", QStringLiteral("Back Right Indent"),
            indent(&TWpTextControl::IndentR, &TWpTextControl::setIndentR, false));
    format->addSeparator();
    command(format, "ColourButton", QStringLiteral("C&olour..."), [box] { box->ColorDialog(); });
    command(format, "Font1", QStringLiteral("&Font..."), [box] { box->FontDialog(); });
    command(format, "Tabs1", QStringLiteral("&Tabs..."), [box] { box->TabDialog(); });
    command(format, "Bullets1", QStringLiteral("B&ullets..."), [box] { box->BulletDialog(); });

    QMenu *insert = menus->addMenu(QStringLiteral("&Insert"));
    command(insert, "Picture1", QStringLiteral("&Picture..."), [this] { insertPictureDialog(); });
    QMenu *symbols = insert->addMenu(QStringLiteral("&Symbol"));
    const struct {
        const char *name;
        const char *caption;
        int code;
    } symbolItems[] = {
        {"Quarter1", "&Quarter", 0xBC},
        {"Half1", "&Half", 0xBD},
        {"Threequarters1", "&Three quarters", 0xBE},
        {"Degree1", "&Degree", 0xB0},
        {"PlusMinus1", "&Plus/Minus", 0xB1},
        {"Micro1", "&Micro", 0xB5},
        {"Pound1", "Pou&nd", 0xA3},
    };
    // The code is captured by value for each action, so every symbol item inserts its own
    // character.
    for (const auto &s : symbolItems)
        command(symbols, s.name, QString::fromLatin1(s.caption),
                [this, code = s.code] { InsertSymbol(code); });
    QMenu *dates = insert->addMenu(QStringLiteral("&Date and Time"));
    dates->setObjectName(QStringLiteral("DateandTime1"));
    // Six date items are made with an empty run. updateDateItems fills in their labels now and
    // again each time the submenu opens, so an item inserts a time taken when the menu last
    // opened.
    for (int tag = 1; tag <= 6; ++tag) {
        QAction *a = command(dates, "", QString(), {});
        a->setObjectName(QStringLiteral("DateItem%1").arg(tag));
        a->setData(tag);
        // The handler added by command is removed. Calling its empty std::function would throw
        // std::bad_function_call, which the guard would catch and show as an error on every click.
        disconnect(a, &QAction::triggered, this, nullptr);
        // Inserts the label as the menu shows it, with the '&' characters stripped out of the
        // escaped text that updateDateItems set.
        connect(a, &QAction::triggered, this, [this, a] { m_resultBox->setSelText(a->text().remove('&')); });
    }
    connect(dates, &QMenu::aboutToShow, this, [this] { updateDateItems(); });
    // Fills the date labels once at start-up, so the items have text before the submenu is first
    // opened.
    updateDateItems();
    m_cursorMarkAction = command(insert, "CursorStartMarker1", QStringLiteral("&Cursor Start Marker"),
                                 [this] { InsertCursorStartMarker(); });
    command(insert, "InsertAudio1", QStringLiteral("Insert &Audio..."), [this] { InsertAudioPlaceholder(); });
    command(insert, "TableDownMarker1", QStringLiteral("Abbreviation Table &Down marker"),
            [box] { box->setSelText(QString(QChar(0xAC))); });
    command(insert, "TableNextMarker1", QStringLiteral("Abbreviation Table &Next marker"),
            [box] { box->setSelText(QString(QChar(0xAD))); });
    command(insert, "TableBlankMarker1", QStringLiteral("Abbreviation Table &Blank Cell Marker"),
            [box] { box->setSelText(QString(QChar(0xAB))); });
    connect(insert, &QMenu::aboutToShow, this, [this] { updateInsertMenu(); });

    QMenu *table = menus->addMenu(QStringLiteral("T&able"));
    // The Table menu doubles as the context menu whenever the click lands inside a table.
    m_tablePopup = table;
    command(table, "Table1", QStringLiteral("&Table..."), [this] { InsertTableAsked(); });
    command(table, "Row1", QStringLiteral("Insert &Row"), [box] { box->InsertRow(); });
    command(table, "Column1", QStringLiteral("Insert &Column"), [box] { box->InsertColumn(); });
    command(table, "delrow", QStringLiteral("&Delete Row"), [box] { box->DeleteRow(); });
    command(table, "DelColumn", QStringLiteral("D&elete Column"), [box] { box->DeleteColumn(); });
    command(table, "Properties1", QStringLiteral("&Properties..."), [box] { box->TablePropertiesDialog(); });

    QMenu *abbreviations = menus->addMenu(QStringLiteral("A&bbreviations"));
    // The three Add items pass modes 1 to 3, in caption order. They are kept so
    // updateAbbreviationMenu can enable them only while an abbreviation list is loaded.
    m_addAbbreviationActions = {
        command(abbreviations, "Addabbreviation1", QStringLiteral("&Add"),
                [this] { Addabbreviation1Click(1); }),
        command(abbreviations, "AddwithTextFormatting1", QStringLiteral("Add with &Text Formatting"),
                [this] { Addabbreviation1Click(2); }),
        command(abbreviations, "AddwithFullFormatting1", QStringLiteral("Add with &Full Formatting"),
                [this] { Addabbreviation1Click(3); }),
    };
    command(abbreviations, "LoadFile1", QStringLiteral("&Load File..."),
            [this] { loadAbbreviationFileDialog(); });
    command(abbreviations, "Show1", QStringLiteral("&Show"), [this] { showAbbreviationList(); });
    command(abbreviations, "Expand1", QStringLiteral("&Expand"), [this] { ExpandAbbreviation(false); });
    connect(abbreviations, &QMenu::aboutToShow, this, [this] { updateAbbreviationMenu(); });

    QMenu *zoom = menus->addMenu(QStringLiteral("&Zoom"));
    const struct {
        const char *name;
        const char *caption;
        int tag;
    } zooms[] = {{"Zoom50", "&50%", 50},
                 {"Zoom75", "&75%", 75},
                 {"Zoom100", "&100%", 100},
                 {"Zoom150", "15&0%", 150},
                 {"Zoom200", "&200%", 200},
                 {"ZoomPageWidth", "&Page Width", ZoomPageWidth},
                 {"ZoomCentred", "&Centred 90%", ZoomCentred90}};
    // A QActionGroup is exclusive by default, so exactly one zoom item shows a check. Each tag is
    // stored as the action's data and passed to SetZoom. ZoomPageWidth and ZoomCentred90 are
    // special tags rather than percentages.
    m_zoomActions = new QActionGroup(this);
    for (const auto &z : zooms) {
        QAction *a =
            command(zoom, z.name, QString::fromLatin1(z.caption), [this, tag = z.tag] { SetZoom(tag); });
        a->setCheckable(true);
        a->setData(z.tag);
        m_zoomActions->addAction(a);
    }

    // F10 and ESC act from every part of the window (the bars, the lists), not only the document:
    // right after a report opens the user must be able to return or leave it with a key.
    command(
        nullptr, "aReturnReport", QStringLiteral("Return Report"), [this] { returnKey(); },
        QKeySequence(Qt::Key_F10));
    // With a null menu this command lives only as a form-wide key, so ESC leaves the report from
    // anywhere in the window.
    command(
        nullptr, "aLeaveReport", QStringLiteral("Leave Report"), [this] { LeaveReport(); },
        QKeySequence(Qt::Key_Escape));

    QMenu *help = menus->addMenu(QStringLiteral("&Help"));
    command(help, "About1", QStringLiteral("&About..."), [this] { AboutBox(); });

    // The toolbar reuses the menu actions by object name. Each name here must match one given to
    // command above, or findChild returns null.
    for (const char *name :
         {"BoldButton", "ItalicButton", "UnderlineButton", "SuperScriptButton", "SubScriptButton",
          "LeftJustify", "CentreJustify", "RightJustify", "Print1", "aSpellCheck", "Picture1", "Table1"})
        bar->addAction(findChild<QAction *>(QLatin1String(name)));
    // These commands have no menu. They exist only as toolbar buttons.
    auto *abbreviationButton = command(nullptr, "AbbreviationButton", QStringLiteral("Abbreviations"),
                                       [this] { showAbbreviationList(); });
    bar->addAction(abbreviationButton);
    bar->addAction(command(nullptr, "ToolButton13", QStringLiteral("Enlarge Picture"), [box] {
        // Enlarge Picture works only when an object is current (a non-zero id). It raises the
        // horizontal scale by 10 and leaves the vertical scale unchanged.
        if (box->ObjectCurrent() != 0)
            box->setObjectScaleX(box->ObjectScaleX() + 10);
    }));

    // The hint label is appended at the bottom of the layout. It is set when an object is clicked,
    // and nothing here clears it.
    m_statusHint = new QLabel(this);
    m_statusHint->setObjectName(QStringLiteral("StatusHint"));
    layout()->addWidget(m_statusHint);
    connect(box, &TWpTextControl::OnObjectClicked, this, [this](int) {
        m_statusHint->setText(QStringLiteral("Hold ALT to move or resize your Image (or object)"));
    });
    connect(box, &TWpTextControl::OnObjectDeleted, this, [this](int id) {
        // A deleted object keeps its record in m_pictureList, but that record's FileName is
        // cleared. The record is found by ObjectId.
        for (TImageRecord &r : m_pictureList)
            if (r.ObjectId == id)
                r.FileName.clear();
    });
    connect(box, &TWpTextControl::OnTableCreated, this, [this](int id) { m_tableList.created(id); });
    connect(box, &TWpTextControl::OnTableDeleted, this, [this](int id) { m_tableList.deleted(id); });
    // A right click asks ContextMenuFor for a menu that depends on the click position. The point
    // is mapped from the editor to the screen so the popup opens where the click was.
    box->editor()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(box->editor(), &QWidget::customContextMenuRequested, this,
            [this](const QPoint &at) { ContextMenuFor(at)->popup(m_resultBox->editor()->mapToGlobal(at)); });
}

// Picks the menu from the text under the click point, not from the current cursor. Inside a table
// it returns the Table menu. Anywhere else it returns the Edit menu, with its states refreshed
// first.
QMenu *TWPForm::ContextMenuFor(const QPoint &viewportPos) {
    const QTextCursor c = m_resultBox->editor()->cursorForPosition(viewportPos);
    if (c.currentTable())
        return m_tablePopup;
    updateEditMenu();
    return m_editorMenu;
}

void TWPForm::updateFileMenu() {
    // Recover is offered only while a report is open, not while a template is being edited, and
    // only if the recovery file exists.
    m_recoverAction->setEnabled(m_reportOpen && !m_templateEditing && QFile::exists(RecoveryFilePath()));
    // The template commands (Open, Save, Save As) are enabled in template editing, or when the
    // request code value reads "editing".
    const bool templates = m_templateEditing || value("ReqCode") == "editing";
    m_openAction->setEnabled(templates);
    m_save1->setEnabled(templates);
    m_saveAs1->setEnabled(templates);
}

void TWPForm::updateEditMenu() {
    m_cutAction->setEnabled(m_resultBox->CanCopy());
    m_pasteAction->setEnabled(m_resultBox->CanPaste());
    m_deleteFieldAction->setEnabled(m_resultBox->FieldAtInputPos() != 0);
}

void TWPForm::updateInsertMenu() {
    // The cursor start marker is offered only under the same template-editing condition that
    // updateFileMenu uses.
    m_cursorMarkAction->setVisible(m_templateEditing || value("ReqCode") == "editing");
}

void TWPForm::updateAbbreviationMenu() {
    // m_abbreviationList also holds the '/' lines that LoadAbbreviationFile keeps, so these items
    // can be enabled even when no file has been loaded.
    for (QAction *a : std::as_const(m_addAbbreviationActions))
        a->setEnabled(!m_abbreviationList.isEmpty());
}

void TWPForm::updateDateItems() {
    // One moment is read for all six items, so they agree with each other. Each '&' is doubled so
    // Qt does not take it as a mnemonic marker.
    const QDateTime now = QDateTime::currentDateTime();
    for (int tag = 1; tag <= 6; ++tag)
        if (auto *a = findChild<QAction *>(QStringLiteral("DateItem%1").arg(tag)))
            a->setText(DateItemText(tag, now, QLocale()).replace('&', QStringLiteral("&&")));
}

void TWPForm::scriptStep(bool up) {
    // Reads size and baseline as one state and writes both results. A superscript or subscript
    // step can therefore change the size as well as the baseline.
    const ScriptState now{m_resultBox->FontSize(), m_resultBox->BaseLine()};
    const ScriptState next = up ? SuperScriptStep(now) : SubScriptStep(now);
    m_resultBox->setFontSize(next.size);
    m_resultBox->setBaseLine(next.baseLine);
}

void TWPForm::ClearText() {
    // Clearing is confirmed first. The main part is activated so the body is emptied, and not a
    // header or footer that has focus.
    if (!m_messages.yesNo(
            QStringLiteral("Warning!"),
            QStringLiteral("This option clears the result text and can't be undone!\r\nAre your sure?")))
        return;
    m_resultBox->ActivateHeaderFooter(orva::richtext::PartMain);
    m_resultBox->setText(QString());
}

void TWPForm::InsertSymbol(int code) {
    // The previous font name is restored after the insert, so text typed afterwards keeps the font
    // it had. The code is used as a single UTF-16 unit.
    const QString previous = m_resultBox->FontName();
    m_resultBox->setFontName(kSymbolFont);
    m_resultBox->setSelText(QString(QChar(code)));
    m_resultBox->setFontName(previous);
}

void TWPForm::InsertCursorStartMarker() {
    m_resultBox->ActivateHeaderFooter(orva::richtext::PartMain);
    // The caret is remembered before any mark is removed, then shifted left once for each mark
    // removed before it. Example: caret at 10, marks at 3 and 15. Removing the mark at 3 moves the
    // caret to 9. The other mark, now at 14, lies after the caret, so the new mark goes in at 9,
    // the same place in the text.
    int at = m_resultBox->SelStart();
    const QString mark{QChar(kCursorStartMark)};
    // Every search starts again from 0, because each deletion shifts the positions of later text.
    // The loop ends when FindText returns a negative value.
    for (int found; (found = m_resultBox->FindText(mark, 0, orva::richtext::FindForwardNoCase)) >= 0;) {
        m_resultBox->setSelStart(found);
        m_resultBox->setSelLength(1);
        m_resultBox->setSelText(QString());
        if (found < at)
            --at;
    }
    m_resultBox->setSelStart(at);
    m_resultBox->setSelText(mark);
}

bool TWPForm::InsertTableAsked() {
    // Asks until the entry is a whole number from 1 to limit, or until the user cancels. text
    // starts at "3" and keeps the last entry between tries. Example: "0" parses but is below 1, so
    // a hint is shown and the prompt repeats; " 4 " is trimmed and accepted as 4.
    auto ask = [this](const QString &prompt, int limit, int &out) {
        QString text = QStringLiteral("3");
        for (;;) {
            if (!m_messages.inputBox(kTableCaption, prompt, text))
                return false;
            bool ok = false;
            out = text.trimmed().toInt(&ok);
            if (ok && out >= 1 && out <= limit)
                return true;
            m_messages.information(kTableCaption,
                                   QStringLiteral("Please give a number from 1 to %1.").arg(limit));
        }
    };
    int rows = 0, columns = 0;
    // Cancelling either prompt returns false with no table inserted. The columns are asked only
    // after a valid row count.
    if (!ask(QStringLiteral("Number of Rows:"), MaxTableRows, rows) ||
        !ask(QStringLiteral("Number of Columns:"), MaxTableColumns, columns))
        return false;
    return m_resultBox->InsertTable(rows, columns) > 0;
}

// A picture counts as a network resource in three cases: its path starts with two backslashes,
// LocalPath::mappedPath maps it, or its local form equals a PathMap target or lies under one. The
// check is case-sensitive.
bool TWPForm::isNetworkPicture(const QString &path) const {
    if (path.startsWith(QStringLiteral("\\\\")) || !LocalPath::mappedPath(path).isEmpty())
        return true;
    const QString file = QDir::cleanPath(local(path));
    for (const auto &entry : LocalPath::PathMap()) {
        const QString target = QDir::cleanPath(entry.second);
        // The '/' is appended before the prefix test, so a target "/mnt/share" matches
        // "/mnt/share/a.png" but not "/mnt/share2/a.png". Empty targets are skipped, because they
        // would match everything.
        if (!target.isEmpty() && (file == target || file.startsWith(target + '/')))
            return true;
    }
    return false;
}

// The network warning only informs the user and never stops the insert. Scale comes from the width
// reported by the optional m_measurePicture. Without it, QSize() reports a width of -1. A scale of
// zero or below ends the insert with an error.
bool TWPForm::InsertPictureFile(const QString &path) {
    const QString file = local(path);
    if (m_folders.ShowWarnings && !isNetworkPicture(path))
        m_messages.warning(
            QStringLiteral("Insert Image - Image not a network resource"),
            QStringLiteral("Warning! This image is not a Network Resource!\r\n\r\nIf the Pendra "
                           "Printing Processor is NOT located on \r\nthis computer then the image "
                           "WILL NOT appear \r\nin the final report!!"));
    if (m_showInImageControl)
        m_showInImageControl(file);
    const QSize size = m_measurePicture ? m_measurePicture(file) : QSize();
    const int scale = PictureInsertScale(size.width());
    if (scale <= 0) {
        m_messages.error(QStringLiteral("Insert Image"),
                         QStringLiteral("The picture could not be read:\r\n") + path);
        return false;
    }
    TImageRecord r;
    // The record keeps the path as given, in host text, while the image control is given the local
    // form.
    r.FileName = HostText::fromUnicode(path);
    r.PosX = 2000;
    // The picture is placed 2000 units in from the left and 3000 below the current vertical scroll
    // position.
    r.PosY = m_resultBox->ScrollPosY() + 3000;
    r.ScaleX = r.ScaleY = scale;
    r.TextFlow = 3;
    r.DistanceL = r.DistanceT = r.DistanceR = r.DistanceB = 20;
    // The record is appended whatever id comes back. The function returns true only when the
    // control gave a non-zero object id.
    r.ObjectId = m_resultBox->InsertPicture(path, r.PosX, r.PosY, scale, scale, r.ObjectMode, r.TextFlow, 20,
                                            20, 20, 20);
    m_pictureList.append(r);
    return r.ObjectId != 0;
}

void TWPForm::insertPictureDialog() {
    // m_choosePicture must be set. An empty result means the user cancelled.
    const QString file = m_choosePicture(this);
    if (!file.isEmpty())
        InsertPictureFile(file);
}

bool TWPForm::PrintReport() {
    // A report with no pages is not printed. If m_newPrintJob is set, pages go straight to it with
    // no printer dialog.
    if (m_resultBox->CurrentPages() <= 0)
        return false;
    if (m_newPrintJob)
        return printPages(m_resultBox->CurrentPages(), m_newPrintJob);
    // The printer lookup is created once and reused. Here true means printing was started, not
    // that it finished; the work continues in printOnChosenPrinter.
    if (!m_printerLookup)
        m_printerLookup = new PrinterLookup(m_messages, QStringLiteral("Print"),
                                            QStringLiteral("The report was not printed."), this);
    m_printerLookup->run([this] { printOnChosenPrinter(); });
    return true;
}

void TWPForm::printOnChosenPrinter() {
    // The report as it reads now: it may have changed while the print server was asked.
    const int pages = m_resultBox->CurrentPages();
    if (pages <= 0)
        return;
    // The dialog's printer is used only as a template. Its name, output file and page layout are
    // copied into a separate job for each page.
    QPrinter printer(QPrinter::HighResolution);
    QPrintDialog dialog(&printer, this);
    if (RunModalDialog(dialog) != QDialog::Accepted)
        return;
    // Each page is a document of its own on the chosen printer.
    printPages(pages, [&printer](int page) -> std::unique_ptr<QPagedPaintDevice> {
        auto job = std::make_unique<QPrinter>(QPrinter::HighResolution);
        job->setPrinterName(printer.printerName());
        // With file output, each page gets its own numbered file so pages do not overwrite each
        // other. Example: "out.pdf" gives "out.pdf.1", "out.pdf.2" and so on.
        job->setOutputFileName(printer.outputFileName().isEmpty()
                                   ? QString()
                                   : printer.outputFileName() + QStringLiteral(".%1").arg(page));
        job->setPageLayout(printer.pageLayout());
        // The report's page carries its own margins.
        job->setFullPage(true);
        job->setDocName(QStringLiteral("Report page %1").arg(page));
        return job;
    });
}

bool TWPForm::printPages(int pages, const PrintJobFactory &newPrintJob) {
    // Prints pages 1 to pages one at a time. It stops at the first page that fails, after showing
    // its number, and pages already sent stay printed. A null device from the factory counts as a
    // failure.
    for (int page = 1; page <= pages; ++page) {
        std::unique_ptr<QPagedPaintDevice> device = newPrintJob(page);
        if (!device || !m_resultBox->PrintPages(device.get(), page, page)) {
            m_messages.error(QStringLiteral("Print"),
                             QStringLiteral("Page %1 of the report did not print.").arg(page));
            return false;
        }
    }
    return true;
}

bool TWPForm::OpenTemplate(const QString &path) {
    const QString file = local(path);
    // Only names ending in ".tpl", in any case, are treated as templates. Other files need a yes
    // before they are opened, and they load in letterhead format.
    const bool isTemplate = file.endsWith(QStringLiteral(".tpl"), Qt::CaseInsensitive);
    if (!isTemplate &&
        !m_messages.yesNo(QStringLiteral("Open"), QStringLiteral("Are you sure you want to open a "
                                                                 "document which is not a PENDRA "
                                                                 "template?")))
        return false;
    // The abbreviations for the file's base name are loaded before the document. completeBaseName
    // drops only the last suffix, so "chest.x.tpl" gives "chest.x".
    loadAbbreviationsFor(HostText::fromUnicode(QFileInfo(file).completeBaseName()));
    m_resultBox->ClearDocument();
    m_resultBox->setHeaderFooterStyle(isTemplate ? orva::richtext::HeaderFooterStyleEditor : 5);
    // m_lastError is cleared so the failure message shows only this load's error. A failed load
    // leaves the document already cleared and the old template name in place.
    m_lastError.clear();
    if (loadDocument(file, orva::richtext::LoadReplacing, false,
                     isTemplate ? orva::richtext::FormatEditorFile : orva::richtext::FormatLetterhead) <= 0) {
        m_messages.error(QStringLiteral("Load File"),
                         QStringLiteral("File failed to load.\r\n") + m_lastError);
        return false;
    }
    // The name, label and unchanged flag are set only after a successful load.
    m_templateFileName = file;
    m_patientStatic->setText(QStringLiteral("TEMPLATE : ") + file);
    m_reportChanged = false;
    focusDocument();
    return true;
}

void TWPForm::openTemplateDialog() {
    // The open dialog starts in the template folder. An empty result means the user cancelled.
    const QString file =
        m_messages.openFileName(QStringLiteral("Open"), local(m_folders.TemplateDirectory),
                                QStringLiteral("Result templates (*.tpl);;Word documents (*.doc)"));
    if (!file.isEmpty())
        OpenTemplate(file);
}

bool TWPForm::SaveTemplateAs(const QString &path) {
    QString file = local(path);
    const QString previous = m_templateFileName;
    // The new name is set before SaveReportFiles runs. On failure the old name is put back, so the
    // form still names the last file it holds.
    m_templateFileName = file;
    if (!SaveReportFiles()) {
        m_templateFileName = previous;
        m_messages.error(QStringLiteral("Save Template"), QStringLiteral("The template did not save"));
        return false;
    }
    m_patientStatic->setText(QStringLiteral("TEMPLATE : ") + file);
    // Only ".tpl" files go on to the abbreviation association. Cancelling it, or leaving it blank,
    // still counts as a successful save.
    if (!file.endsWith(QStringLiteral(".tpl"), Qt::CaseInsensitive))
        return true;
    // A template names the abbreviation list it works with in "abrevlist.txt".
    QString list = QFileInfo(m_abbreviationFile).completeBaseName();
    if (!m_messages.inputBox(QStringLiteral("Associate Abbreviation File"),
                             QStringLiteral("Enter the abbreviation file for use with this template."),
                             list) ||
        list.trimmed().isEmpty())
        return true;
    // A name with no suffix gets ".abr", so "lung" becomes "lung.abr", while "lung.txt" is kept as
    // it is.
    list = list.trimmed();
    if (QFileInfo(list).suffix().isEmpty())
        list += QStringLiteral(".abr");
    const QByteArray code = HostText::fromUnicode(QFileInfo(file).completeBaseName());
    QByteArrayList index;
    // Any line whose key before '=' matches this template's base name, in any case, is dropped
    // before the new line is added. Example: saving "Chest.tpl" with "lung" replaces
    // "chest=old.abr" with "Chest=lung.abr", and the list is then re-sorted without regard to
    // case.
    for (const QByteArray &line : std::as_const(m_abbreviationIndex))
        if (line.left(line.indexOf('=')).compare(code, Qt::CaseInsensitive) != 0)
            index.append(line);
    index.append(code + '=' + HostText::fromUnicode(list));
    std::sort(index.begin(), index.end(),
              [](const QByteArray &a, const QByteArray &b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    QString error;
    // The folder setting and the file name are joined directly, so the folder needs its trailing
    // separator. m_abbreviationIndex changes only after the write succeeds. A failed write still
    // returns true, because the template itself was saved.
    if (!writeListFile(local(m_folders.AbbreviationDirectory + QStringLiteral("abrevlist.txt")), index,
                       &error)) {
        m_messages.error(QStringLiteral("Abbreviation list"),
                         QStringLiteral("Abbreviation list update failed:\r\n") + error);
        return true;
    }
    m_abbreviationIndex = index;
    return true;
}

bool TWPForm::saveTemplateAsDialog() {
    const QString file =
        m_messages.saveFileName(QStringLiteral("Save As"), local(m_folders.TemplateDirectory),
                                QStringLiteral("Result templates (*.tpl);;Word documents (*.doc)"));
    // Returns false on cancel or on a failed save.
    return !file.isEmpty() && SaveTemplateAs(file);
}

bool TWPForm::LoadAbbreviationFile(const QString &path) {
    QByteArrayList lines;
    QFile f(local(path));
    if (!f.open(QIODevice::ReadOnly)) {
        m_messages.error(QStringLiteral("Abbreviation list"),
                         QStringLiteral("The abbreviation file did not load"));
        return false;
    }
    // Lines are split on '\n' and then trimmed, which also removes a trailing '\r'. Empty lines
    // and lines starting with '/' are skipped.
    for (QByteArray line : f.readAll().split('\n')) {
        line = line.trimmed();
        if (!line.isEmpty() && !line.startsWith('/'))
            lines.append(line);
    }
    m_abbreviationFile = local(path);
    QByteArrayList host;
    // Lines starting with '/' that are already in the list are kept and placed after the file's
    // lines. Example: a file giving "ab=abdomen" and an old list ["/h1","cd=x"] become
    // ["ab=abdomen","/h1"].
    for (const QByteArray &line : std::as_const(m_abbreviationList))
        if (line.startsWith('/'))
            host.append(line);
    m_abbreviationList = lines + host;
    refreshAbbreviationListBox();
    showAbbreviationList();
    return true;
}

void TWPForm::loadAbbreviationFileDialog() {
    const QString file =
        m_messages.openFileName(QStringLiteral("Abbreviation list"), local(m_folders.AbbreviationDirectory),
                                QStringLiteral("Abbreviation lists (*.abr)"));
    if (!file.isEmpty())
        LoadAbbreviationFile(file);
}

void TWPForm::showAbbreviationList() {
    m_abbreviationListBox->show();
    m_abbreviationListBox->setFocus();
}

void TWPForm::CloseTemplate() {
    // While a report is open and no template is being edited, Close acts as Exit.
    if (m_reportOpen && !m_templateEditing) {
        ExitEditor();
        return;
    }
    // If templateMayClose refuses, nothing changes. Otherwise the document and name are cleared,
    // the form is hidden and ReportFinished is emitted.
    if (!templateMayClose())
        return;
    m_resultBox->ClearDocument();
    m_templateFileName.clear();
    m_patientStatic->setText(NoTemplateText);
    m_reportChanged = false;
    m_reportOpen = false;
    hide();
    emit ReportFinished();
}

void TWPForm::ExitEditor() {
    // Exit closes the template when editing one and leaves the report otherwise. The settings are
    // then saved, including the show-all option.
    if (m_templateEditing)
        CloseTemplate();
    else
        LeaveReport();
    writeRegistry(true);
}

void TWPForm::AboutBox() {
    HelpAbout::Show(this, {QStringLiteral("Primary Host: ") + m_folders.PrimaryHost,
                           QStringLiteral("Configuration File: ") + m_folders.ConfigurationFile,
                           QStringLiteral("Templates Directory: ") + m_folders.TemplateDirectory,
                           QStringLiteral("Abbreviations Directory: ") + m_folders.AbbreviationDirectory});
}

// The zoom is saved every time, and the show-all marks only when options is set. Position and size
// are saved only when the window is not maximized, so the stored normal geometry is not
// overwritten by the maximized one.
void TWPForm::writeRegistry(bool options) {
    TRegistry reg(kOrvaSettingsKey);
    reg.WriteInteger(QStringLiteral("DefaultZoomFactor"), m_zoomSetting);
    if (options)
        reg.WriteBool(QStringLiteral("ShowAllFormatMarks"), m_resultBox->ControlChars());
    const bool max = isMaximized();
    reg.WriteBool(QStringLiteral("PendraFormMax"), max);
    if (!max) {
        reg.WriteString(QStringLiteral("PENDRALeft"), QString::number(x()));
        reg.WriteString(QStringLiteral("PENDRAtop"), QString::number(y()));
        reg.WriteString(QStringLiteral("PENDRAWidth"), QString::number(width()));
        reg.WriteString(QStringLiteral("PENDRAheight"), QString::number(height()));
    }
}

void TWPForm::closeEvent(QCloseEvent *e) {
    // The window is never closed behind the report's back: closing is Exit.
    e->ignore();
    if (isVisible() && (m_reportOpen || m_templateEditing))
        ExitEditor();
    writeRegistry(false);
}

// Tab and Enter go to the next field, Shift+Tab to the previous changeable one (never before the
// first), Shift+Enter outside a field to the first changeable field.
bool TWPForm::fieldKey(int key, Qt::KeyboardModifiers shift) {
    // Returns true when the key was handled here. A false return leaves the key to the editor.
    TWpTextControl *box = m_resultBox;
    const bool withShift = shift & Qt::ShiftModifier;
    const int current = box->FieldAtInputPos();
    auto selectField = [box](int id, bool whole) {
        box->setFieldCurrent(id);
        const int s = box->FieldStart();
        box->setSelStart(s);
        box->setSelLength(whole ? box->FieldEnd() - s : 0);
    };
    // Walks the fields from the first up to the current one and remembers the last changeable
    // field. Example: A changeable, B not, C current: A is selected. If none is found, the key is
    // still consumed and the selection stays as it was.
    if (key == Qt::Key_Backtab || (key == Qt::Key_Tab && withShift)) {
        if (current == 0)
            return false;
        int previous = 0;
        for (int id = box->NextField(0); id != 0 && id != current; id = box->NextField(id)) {
            box->setFieldCurrent(id);
            if (box->FieldChangeable())
                previous = id;
        }
        if (previous != 0)
            selectField(previous, true);
        return true;
    }
    const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
    // Outside a field, Shift+Enter puts the caret at the start of the first field, or of the next
    // one if the first can't be changed, with nothing selected.
    if (enter && withShift && current == 0) {
        int id = box->NextField(0);
        box->setFieldCurrent(id);
        if (id != 0 && !box->FieldChangeable())
            id = box->NextField(id);
        if (id == 0)
            return false;
        selectField(id, false);
        return true;
    }
    if ((key == Qt::Key_Tab || enter) && !withShift && current != 0) {
        // Inside a field, Tab or Enter selects the whole next field. At the last field the caret
        // moves to just past its end.
        const int next = box->NextField(current);
        if (next != 0) {
            selectField(next, true);
            return true;
        }
        box->setFieldCurrent(current);
        box->setSelStart(box->FieldEnd());
        box->setSelLength(0);
        return true;
    }
    return false;
}

void TWPForm::SpellCheckButtonClick() {
    // The spell form is built once and reused. If its dictionaries don't open, nothing is checked.
    if (!m_spellForm)
        m_spellForm = new TSpellForm(m_spellDictionary, local(m_folders.CustomDictionary), m_messages, this);
    if (!m_spellForm->OpenDictionaries())
        return;
    m_resultBox->ActivateHeaderFooter(orva::richtext::PartMain);
    const int selStart = m_resultBox->SelStart();
    const int selLength = m_resultBox->SelLength();
    // Each replacement adds its change in length to a shared counter, so the original selection
    // can be stretched to cover the edited text. Example: a selection of 20 where "alot" becomes
    // "a lot" ends up 21 long.
    auto lengthChange = std::make_shared<int>(0);
    TWpTextControl *box = m_resultBox;
    // With a selection, checking starts at its start; otherwise it starts at the beginning. Start
    // reports whether the user must decide anything, and the form is shown only then.
    const bool needsUser =
        m_spellForm->Start(m_resultBox->Text(), selLength > 0 ? selStart : 0,
                           [box, lengthChange](int start, int length, const QString &text) {
                               box->setSelStart(start);
                               box->setSelLength(length);
                               box->setSelText(text);
                               *lengthChange += int(text.size()) - length;
                           });
    if (needsUser) {
        if (m_showSpellForm)
            m_showSpellForm(m_spellForm);
        else
            RunModalDialog(*m_spellForm);
    }
    // The selection is restored only if there was one, and its length is kept at 0 or above.
    if (selLength > 0) {
        m_resultBox->setSelStart(selStart);
        m_resultBox->setSelLength(qMax(0, selLength + *lengthChange));
    }
}
