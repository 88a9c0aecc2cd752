// The host-forms container and its dispatcher.
#include "hostforms/forms/TWinpickFrm.h"

#include "common/HostText.h"
#include "common/Trace.h"
#include "common/objectrequest/TObjectRequest.h"
#include "hostforms/forms/AlignLayout.h"
#include "hostforms/forms/PickProperties.h"
#include "hostforms/forms/TLabeledEdit.h"

#include <QComboBox>
#include <QMenuBar>
#include <QScreen>
#include <QTreeWidget>

using namespace HostProtocol;

namespace {
// The guarded pointer clears itself when the window is destroyed. The instance most recently
// constructed is the one returned, until it is destroyed.
QPointer<TWinpickFrm> g_current;
} // namespace

// Returns null before any container is built and after the current one has been destroyed.
TWinpickFrm *CurrentWinpickFrm() {
    return g_current.data();
}

// Builds the fixed menu and client widgets first. Only then does it register itself as the current
// container and point the workspace list at SendToHost. m_executors starts as a default set, so
// execute can call it before setExecutors is ever used.
TWinpickFrm::TWinpickFrm(QWidget *parent)
    : QMainWindow(parent), m_executors(std::make_unique<TRequestExecutors>()) {
    setObjectName(QStringLiteral("WinpickFrm"));
    setWindowTitle(QStringLiteral("ORVA 5 - Not Logged in"));
    // Closing this window is not counted when Qt decides to quit after the last window closes.
    setAttribute(Qt::WA_QuitOnClose, false);
    PickProperties::setTag(this, PickType::FormWorkspace);
    move(192, 107);
    resize(366, 140);
    QMenu *action = menuBar()->addMenu(tr("&Action"));
    action->setObjectName(QStringLiteral("Action1"));
    m_reset = action->addAction(tr("&Reset Workspaces"));
    m_reset->setObjectName(QStringLiteral("ResetWorkspaces1"));
    connect(m_reset, &QAction::triggered, this, &TWinpickFrm::ResetWorkspaces1Click);

    m_client = new QWidget(this);
    m_client->setObjectName(QStringLiteral("WinpickClient"));
    setCentralWidget(m_client);
    AlignLayout::Engine::of(m_client);
    m_labeledEdit1 = new TLabeledEdit(m_client);
    m_labeledEdit1->setObjectName(QStringLiteral("LabeledEdit1"));
    m_labeledEdit1->setGeometry(80, 8, 121, 21);
    m_labeledEdit2 = new TLabeledEdit(m_client);
    m_labeledEdit2->setObjectName(QStringLiteral("LabeledEdit2"));
    m_labeledEdit2->setGeometry(80, 40, 121, 21);
    m_comboBox1 = new QComboBox(m_client);
    m_comboBox1->setObjectName(QStringLiteral("ComboBox1"));
    m_comboBox1->setGeometry(216, 8, 145, 21);
    m_tree = new QTreeWidget(m_client);
    m_tree->setObjectName(QStringLiteral("TreeView1"));
    m_tree->setHeaderHidden(true);
    m_tree->setGeometry(0, 64, 200, 60);

    // FormCreate: the workspace list, the current instance and the one send procedure.
    g_current = this;
    m_workspaces.HostContainer = m_client;
    // The lambda captures this. The destructor clears the senders first so that nothing calls it
    // on a window that is being torn down.
    m_workspaces.HostSender = [this](const QByteArray &message) { SendToHost(message); };
}

// Reset runs last, after the senders and the link are gone. Whatever it tears down therefore
// cannot reach the host.
TWinpickFrm::~TWinpickFrm() {
    // Nothing may send through the link once teardown starts.
    m_workspaces.ClearSenders();
    m_link = nullptr;
    TRequestExecutors::RestoreScreenCursor();
    m_workspaces.Reset();
}

void TWinpickFrm::setExecutors(std::unique_ptr<TRequestExecutors> executors) {
    // A null argument puts the default executors back, so m_executors is never null when execute
    // dereferences it.
    m_executors = executors ? std::move(executors) : std::make_unique<TRequestExecutors>();
}

void TWinpickFrm::SendToHost(const QByteArray &text) {
    sendFramed(m_link.data(), text);
}

// Guards against re-entry from a nested event loop. A request arriving while another runs is
// queued and gets an empty result. The outer call drains the queue in arrival order after its own
// request. A request queued while the queue is draining is picked up by the same loop. Results of
// queued requests are dropped, because execute has already sent their errors. For example, if B
// arrives during A, B returns empty at once and runs right after A.
QByteArray TWinpickFrm::ExecuteRequest(const QByteArray &requestText) {
    if (m_executing) {
        m_waiting.append(requestText);
        ORVA_TRACE("hostforms.deferred", m_waiting.size());
        return {};
    }
    m_executing = true;
    QByteArray result = execute(requestText);
    while (!m_waiting.isEmpty()) {
        execute(m_waiting.takeFirst());
    }
    m_executing = false;
    return result;
}

// Rejects empty or unparsable text with E001 or E002. It then dispatches on the request type. Any
// non-empty result is sent to the host under the component name for that type and also returned.
// The explorer control and menu-tree requests return empty without any report.
QByteArray TWinpickFrm::execute(const QByteArray &requestText) {
    if (requestText.isEmpty()) {
        SendToHost(requestError("Command Parser", E001()));
        return E001();
    }
    TObjectRequest request;
    const QByteArray parsed = request.Parse(requestText);
    if (parsed != "OK") {
        const QByteArray text = E002(request.field(Field::RequestType));
        SendToHost(requestError("Command Parser", text));
        return text;
    }
    QByteArray result;
    switch (RequestType(request.RequestType)) {
    case RequestType::Create:
        // The check is on whether the field parses as an integer, not on its value. An object type
        // of "0" still goes on to ExecuteCreate.
        if (!readInteger(request.field(Field::ObjectType))) {
            result = E010(request.field(Field::ObjectType));
        } else {
            result = m_workspaces.ExecuteCreate(request);
            // The window is fitted only after a create that reported no error.
            if (result.isEmpty()) {
                fitWorkspace(request);
            }
        }
        break;
    case RequestType::Destroy: {
        // Counting first means a destroy that arrives when the list is already empty does not hide
        // the window.
        const int before = m_workspaces.count();
        result = m_executors->ExecuteDestroy(request, m_workspaces);
        // The window held only the destroyed forms: it goes with the last of them, rather than
        // staying as an empty window.
        if (before > 0 && m_workspaces.count() == 0) {
            hide();
        }
        break;
    }
    case RequestType::Move:
        result = m_executors->ExecuteMove(request, m_workspaces);
        break;
    case RequestType::Clear:
        result = m_executors->ExecuteClear(request, m_workspaces);
        break;
    case RequestType::Control:
        // This control is answered with "OK" directly. It never reaches the executors and never
        // gets the error report at the end.
        if (request.ObjectName == "winpick.explorer") {
            SendToHost(requestError("winpick.explorer", "OK"));
            return {};
        }
        // m_mainWindow may be null; ControlForm then does nothing. In every case the executors
        // still receive the control request afterwards.
        if (request.ObjectName == "WINPICKFORMCONTAINER" || request.ObjectName == "ORVAMAINFORM") {
            ControlForm(request, m_mainWindow);
        } else if (request.ObjectName == "WINPICKFORM") {
            ControlForm(request, this);
        }
        result = m_executors->ExecuteControl(request, m_workspaces);
        break;
    case RequestType::Update:
        result = m_executors->ExecuteUpdate(request, m_workspaces);
        break;
    case RequestType::Query:
        result = m_executors->ExecuteQuery(request, m_workspaces);
        break;
    case RequestType::MenuTree:
        // Each field from ObjectType through the last field becomes one tree line. Menu-tree
        // requests whose object type contains "MENU-HTM" are dropped, and none is ever answered
        // with an error.
        if (!request.field(Field::ObjectType).contains("MENU-HTM")) {
            QList<QByteArray> lines;
            for (int i = Field::ObjectType; i <= request.fieldCount(); ++i) {
                lines.append(request.field(i));
            }
            loadMenuTree(lines);
        }
        return {};
    default:
        // Any request type not listed here is reported to the host as E003.
        result = E003(request.RequestType);
        break;
    }
    if (!result.isEmpty()) {
        SendToHost(requestError(componentName(request.RequestType), result));
    }
    return result;
}

// Applies show, hide, enable, disable or focus to a whole form. A null form and any other action
// are ignored. Show also raises the form when it is a workspace form or a top-level window. A
// focus request on a hidden or disabled form is refused, and E124 is sent instead.
void TWinpickFrm::ControlForm(const TObjectRequest &request, QWidget *form) {
    if (!form) {
        return;
    }
    const bool window = PickProperties::tagOf(form) == PickType::FormWorkspace || form->isWindow();
    switch (ControlAction(request.SubAction)) {
    case ControlAction::Show:
        form->setVisible(true);
        if (window) {
            form->show();
            form->raise();
        }
        break;
    case ControlAction::Hide:
        form->setVisible(false);
        break;
    case ControlAction::Enable:
        form->setEnabled(true);
        break;
    case ControlAction::Disable:
        form->setEnabled(false);
        break;
    case ControlAction::SetFocus:
        if (!form->isVisible() || !form->isEnabled()) {
            SendToHost(
                requestError("Object Controller", E124("Cannot focus a disabled or invisible window")));
        } else {
            form->activateWindow();
            form->setFocus(Qt::OtherFocusReason);
        }
        break;
    default:
        break;
    }
}

// Only a scroll-box workspace with no parent is fitted. Missing width or height fields count as 0.
void TWinpickFrm::fitWorkspace(const TObjectRequest &request) {
    // Example: the window is 366x140, the host asks for 500x100 and the menu bar is 20 high. The
    // target is 500x120, expanded to the current size, giving 500x140.
    if (readInteger(request.field(Field::ObjectType)).value_or(0) != int(PickType::ScrollWorkspace) ||
        !request.field(Field::Parent).isEmpty()) {
        return;
    }
    const QSize wanted(int(readInteger(request.field(Field::Width)).value_or(0)),
                       int(readInteger(request.field(Field::Height)).value_or(0)));
    // The client area lies below the menu bar; the window only grows, and stays on the screen.
    QSize size = this->size().expandedTo(wanted + QSize(0, menuBar()->sizeHint().height()));
    // Nothing needs to grow, so the screen is not consulted.
    if (size == this->size()) {
        return;
    }
    if (const QScreen *screen = this->screen()) {
        // The size is bounded to the screen before it is expanded back to the current size. A
        // window already larger than the screen is therefore never shrunk.
        size = size.boundedTo(screen->availableGeometry().size()).expandedTo(this->size());
    }
    resize(size);
}

void TWinpickFrm::ResetWorkspaces1Click() {
    m_workspaces.Reset();
}

// Sends a menu pick named after this window, but only while a sender is set. The destructor clears
// it.
void TWinpickFrm::Button1Click() {
    if (m_workspaces.HostSender) {
        m_workspaces.HostSender(
            menuPick(objectName().toLatin1(), "winpick.menu", QByteArray("winpick") + kFieldSeparator + "1"));
    }
}

// Only the Closed state is acted on; every other state returns at once.
void TWinpickFrm::LinkStateChanged(LinkState state) {
    if (state != LinkState::Closed) {
        return;
    }
    // A busy cursor the host set is not left behind by a host that is gone.
    TRequestExecutors::RestoreScreenCursor();
    if (!m_mainWindow) {
        return;
    }
    m_mainWindow->setEnabled(true);
    m_mainWindow->show();
}

// Leading tabs or spaces give a line's depth, one level per character. The path list keeps the
// last item made at each level. Example: with "A", "\tB" and "\t\t\tC", C's depth of 3 is clamped
// to 2, so C becomes a child of B. A later "D" is top-level and cuts the path back to D alone.
void TWinpickFrm::loadMenuTree(const QList<QByteArray> &lines) {
    m_tree->clear();
    QList<QTreeWidgetItem *> path; // deepest node at each level
    for (const QByteArray &line : lines) {
        int depth = 0;
        while (depth < line.size() && (line[depth] == '\t' || line[depth] == ' ')) {
            ++depth;
        }
        const QString caption = HostText::toUnicode(line.mid(depth));
        // A line deeper than one level below its predecessor hangs on the deepest node there is.
        depth = qMin(depth, int(path.size()));
        QTreeWidgetItem *item =
            depth == 0 ? new QTreeWidgetItem(m_tree) : new QTreeWidgetItem(path[depth - 1]);
        item->setText(0, caption);
        // Cutting the path at this depth stops a later line from hanging on a node from an earlier
        // branch.
        path.resize(depth);
        path.append(item);
    }
    m_tree->expandAll();
}
