// Object requests that the main window carries out itself.
#include "app/pipeline/ClientCommands.h"

#include "common/ConfinedPath.h"

#include "common/HostText.h"
#include "common/LocalPath.h"
#include "common/Trace.h"
#include "hostforms/protocol/HostProtocol.h"
#include "platform/files/PrivateFile.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>

// Matching ignores case because both sides are lowered, so a stored "Abc" answers "ABC". The first
// match in list order wins, and an unknown name gives an empty array.
QByteArray THostAbbreviations::value(const QByteArray &name) const {
    const QByteArray key = name.toLower();
    for (const auto &entry : List) {
        if (entry.first.toLower() == key) {
            return entry.second;
        }
    }
    return {};
}

// The first case-insensitive match is changed in place and keeps its stored spelling. Only when
// nothing matches is a new pair appended, with the name as given.
void THostAbbreviations::setValue(const QByteArray &name, const QByteArray &text) {
    const QByteArray key = name.toLower();
    for (auto &entry : List) {
        if (entry.first.toLower() == key) {
            entry.second = text;
            return;
        }
    }
    List.append({name, text});
}

// The entry is cut at the first '=', so "ab=x=y" stores name "ab" with text "x=y", and an entry
// with no '=' gets empty text. No check is made for an existing name, so duplicates can stand;
// value then returns the earliest.
void THostAbbreviations::appendEntry(const QByteArray &entry) {
    const qsizetype eq = entry.indexOf('=');
    if (eq < 0) {
        List.append({entry, QByteArray()});
    } else {
        List.append({entry.left(eq), entry.mid(eq + 1)});
    }
}

ClientCommands::ClientCommands(PipelineSinks &sinks, Defer defer, QString captureDirectory)
    : CaptureDirectory(std::move(captureDirectory)), m_sinks(sinks), m_defer(std::move(defer)) {}

// Each 0x02 becomes 0xFC and each 0x03 becomes 0xFD. Each 0xD0 becomes CR LF, so the output can
// outgrow the reserved size: "A\x02\xD0" (3 bytes) becomes "A\xFC\r\n" (4 bytes).
QByteArray ClientCommands::captureTransform(const QByteArray &bytes) {
    QByteArray out;
    out.reserve(bytes.size());
    for (char c : bytes) {
        if (c == '\x02') {
            out += '\xFC';
        } else if (c == '\x03') {
            out += '\xFD';
        } else if (c == '\xD0') {
            out += "\r\n";
        } else {
            out += c;
        }
    }
    return out;
}

// Nothing is written for an empty block or when no capture is open. A failed write is traced with
// the file name and reported to the sinks as capture off.
void ClientCommands::writeCapture(const QByteArray &bytes) {
    if (bytes.isEmpty() || !Capture.isOn()) {
        return;
    }
    const QString name = Capture.fileName();
    if (!Capture.write(captureTransform(bytes))) {
        ORVA_TRACE("host capture write failed", name + QStringLiteral(": ") + Capture.errorString());
        m_sinks.HostCaptureChanged(false);
    }
}

// The result is an error text for the host, or empty once the request has been passed on or
// handled. Empty input gives E001. A failed parse returns the parser's own text unchanged. Any
// type other than the container range or ClientCommand gives E003 naming the type.
QByteArray ClientCommands::handleobject(const QByteArray &text) {
    if (text.isEmpty()) {
        ORVA_TRACE("handleobject", HostProtocol::E001());
        return HostProtocol::E001();
    }
    TObjectRequest r;
    const QByteArray parsed = r.Parse(text);
    if (parsed != "OK") {
        ORVA_TRACE("handleobject", HostText::toUnicode(parsed));
        return parsed;
    }
    // Both bounds are inclusive. The whole original text goes on, not the parsed request.
    if (r.RequestType >= int(HostProtocol::RequestType::Create) &&
        r.RequestType <= int(HostProtocol::RequestType::LastContainer)) {
        m_sinks.ExecuteRequest(text);
        return {};
    }
    if (r.RequestType == int(HostProtocol::RequestType::ClientCommand)) {
        clientCommand(r);
        return {};
    }
    const QByteArray e003 = HostProtocol::E003(r.RequestType);
    ORVA_TRACE("handleobject", HostText::toUnicode(e003));
    return e003;
}

void ClientCommands::clientCommand(const TObjectRequest &r) {
    int code = 0;
    // A code that is not a whole number is only traced; the host gets no reply.
    if (!ObjectRequestNumber::parseWhole(r.commandEntry(0), code)) {
        ORVA_TRACE("client command code is not a number", HostText::toUnicode(r.commandEntry(0)));
        return;
    }
    switch (ClientCommandCode(code)) {
    case ClientCommandCode::OpenFile:
        openFile(r.commandEntry(1), r.commandEntry(2));
        break;
    case ClientCommandCode::StartCapture:
        startCapture(r.commandEntry(1));
        break;
    case ClientCommandCode::StopCapture:
        stopCapture();
        break;
    case ClientCommandCode::Abbreviation:
        abbreviation(r);
        break;
    case ClientCommandCode::Information: {
        const QString caption = HostText::toUnicode(r.commandEntry(1));
        const QString message = HostText::toUnicode(r.commandEntry(2));
        // Caption and message are copied into the lambda, so the request may be gone when the
        // deferred box appears. Capturing this means the object must still exist then.
        m_defer([this, caption, message] { m_sinks.Messages().information(caption, message); });
        break;
    }
    default:
        ORVA_TRACE("client command unknown", code);
        break;
    }
}

namespace {

// A host path's last part, cut at "\", "/" and ":" whatever the local file system's rules are.
QByteArray filePart(const QByteArray &hostPath) {
    // Starting at -1 makes mid(0) return the whole path when it has no separator. For example,
    // "C:\x\ORVAIMAGE" gives "ORVAIMAGE" and "X:" gives an empty part.
    qsizetype cut = -1;
    for (char c : {'\\', '/', ':'}) {
        cut = qMax(cut, hostPath.lastIndexOf(c));
    }
    return hostPath.mid(cut + 1);
}

} // namespace

// The special names are compared after toUpper, so "orvaimage" works too. An ORVAAUDIO entry2 of
// "PlayFrom, 1500" sets position 1500. Any other ORVAAUDIO text is dropped silently.
void ClientCommands::openFile(const QByteArray &entry1, const QByteArray &entry2) {
    const QByteArray name = filePart(entry1).toUpper();
    if (name == "ORVAIMAGE") {
        // A comma is appended, so "a,b" is passed as "a,b,".
        m_sinks.ShowImageList(entry2 + ',');
        return;
    }
    if (name == "ORVAAUDIO") {
        const QList<QByteArray> parts = entry2.split(',');
        int position = 0;
        if (parts.size() > 1 && parts[0].toUpper() == "PLAYFROM" &&
            ObjectRequestNumber::parseWhole(parts[1].trimmed(), position)) {
            m_sinks.SetDictationPlayPosition(position);
        }
        return;
    }
    const QString local = LocalPath::toLocalPath(HostText::toUnicode(entry1));
    if (local.isEmpty()) {
        return;
    }
    // The working folder is everything before the last '/', e.g. "/opt/x/run" gives "/opt/x". A
    // bare name gives an empty folder.
    const qsizetype slash = local.lastIndexOf('/');
    const QString workingDir = slash < 0 ? QString() : local.left(slash);
    if (entry2.isEmpty()) {
        m_sinks.OpenDocument(local);
    } else {
        // Arguments are split with quote handling, never by a shell.
        m_sinks.StartProgram(local, QProcess::splitCommand(HostText::toUnicode(entry2)), workingDir);
    }
}

// Replies are '2' for a name or target kind that is refused, '3' for a place that is refused, and
// '\x03' for success. The reply is set before each stage, so every early return carries the code
// of the stage it failed.
QString ClientCommands::captureTarget(const QByteArray &hostPath, char &reply) const {
    reply = '2';
    if (hostPath.isEmpty() || filePart(hostPath).isEmpty()) {
        return {};
    }
    reply = '3';
    const QString local = LocalPath::toLocalPath(HostText::toUnicode(hostPath));
    // The ".." parts are checked on the raw mapped path, before cleanPath could fold them away.
    for (const QString &part : local.split('/')) {
        if (part == QLatin1String("..")) {
            return {};
        }
    }
    // The target matches only when ImportTarget is held in the same clean absolute form. In that
    // case it bypasses the capture-folder confinement but not the link and folder tests.
    if (!ImportTarget.isEmpty() && QDir::cleanPath(QFileInfo(local).absoluteFilePath()) == ImportTarget) {
        reply = '2';
        const QFileInfo chosen(ImportTarget);
        if (chosen.isSymLink() || chosen.isDir() || !chosen.absoluteDir().exists()) {
            return {};
        }
        reply = '\x03';
        return ImportTarget;
    }
    const QString base = QDir::cleanPath(QDir(CaptureDirectory).absolutePath());
    // A path such as "D:/log.txt" that mapping left as a drive path is refused with '3'.
    const bool driveLetter = local.size() > 1 && local[1] == ':' && local[0].isLetter();
    if (driveLetter) {
        return {}; // an unmapped Windows drive lies outside the capture folder
    }
    // A relative "logs/a.txt" under base "/home/u/cap" becomes "/home/u/cap/logs/a.txt". An
    // absolute path is kept only if it lies under the base.
    const QString full = QDir::cleanPath(QDir::isAbsolutePath(local) ? local : base + '/' + local);
    if (!ConfinedPath::IsUnder(full, base)) {
        return {};
    }
    if (!PrivateFile::makeFolder(base)) {
        return {};
    }
    // A link inside the capture folder must not lead the file out of it, nor make folders out
    // there: each level is checked where it really leads before the next one is made.
    if (!ConfinedPath::FolderWithin(base, QFileInfo(full).absolutePath(), true)) {
        return {};
    }
    reply = '2';
    // An existing link or folder at the target itself is refused with '2'.
    if (QFileInfo(full).isSymLink() || QFileInfo(full).isDir()) {
        return {};
    }
    reply = '\x03';
    return full;
}

void ClientCommands::startCapture(const QByteArray &entry1) {
    // A running capture is closed and reported off first, even if the new target is then refused.
    if (Capture.isOn()) {
        Capture.close();
        m_sinks.HostCaptureChanged(false);
    }
    char answer = '2';
    const QString target = captureTarget(entry1, answer);
    if (target.isEmpty()) {
        ORVA_TRACE("host capture refused", HostText::toUnicode(entry1));
        reply(answer);
        return;
    }
    if (!Capture.open(target)) {
        ORVA_TRACE("host capture file not created", target + QStringLiteral(": ") + Capture.errorString());
        reply('2');
        return;
    }
    m_sinks.HostCaptureChanged(true);
    reply('\x03');
}

void ClientCommands::stopCapture() {
    // Stopping with nothing open answers '3'. A close that fails still reports the capture off but
    // also answers '3'.
    if (!Capture.isOn()) {
        reply('3');
        return;
    }
    const bool closed = Capture.close();
    if (!closed) {
        ORVA_TRACE("host capture not written", Capture.errorString());
    }
    m_sinks.HostCaptureChanged(false);
    reply(closed ? '\x03' : '3');
}

void ClientCommands::abbreviation(const TObjectRequest &r) {
    // Spaces are removed from the key, so "System Abr Reset" matches "systemabrreset". The name
    // used for lookups is only trimmed.
    QByteArray key = r.commandEntry(1).toLower();
    key.replace(' ', QByteArray());
    const QList<QByteArray> entries = r.Fields();
    // ListCreated is set on every call, even for a key that changes nothing else.
    Abbreviations.ListCreated = true;
    if (key == "systemabrreset") {
        Abbreviations.List.clear();
        Abbreviations.AbbreviationStatus = "reset";
    } else if (key == "systemabrappend" || key == "systemabrreplace") {
        if (key == "systemabrreplace") {
            Abbreviations.List.clear();
        }
        // Fields from index 2 onward each become one pair. Replace empties the list first, append
        // keeps it.
        for (qsizetype i = 2; i < entries.size(); ++i) {
            Abbreviations.appendEntry(entries[i]);
        }
        Abbreviations.AbbreviationStatus = key == "systemabrreplace" ? "replace" : "append";
    } else if (key == "systemabrnotfound") {
        Abbreviations.AbbreviationStatus = "!!NOT FOUND!!";
        Abbreviations.LookupAnswer = "!!NOT FOUND!!";
        Abbreviations.LookupName.clear();
    } else if (entries.size() >= 3) {
        const QByteArray name = r.commandEntry(1).toLower().trimmed();
        Abbreviations.setValue(name, r.commandEntry(2));
        Abbreviations.AbbreviationStatus = r.commandEntry(2);
        Abbreviations.LookupAnswer = r.commandEntry(2);
        Abbreviations.LookupName = name;
    }
}

// The reply is one byte. Without a link it is dropped silently.
void ClientCommands::reply(char byte) {
    if (HostLink *link = m_sinks.Link()) {
        link->Send(QByteArray(1, byte));
    }
}
