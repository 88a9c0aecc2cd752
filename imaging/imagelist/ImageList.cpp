// Image list: request-number checks, the membership rule, the structured listing and the list.
#include "imaging/imagelist/ImageList.h"

#include "common/FileWait.h"
#include "common/GDFileManip.h"
#include "common/HostText.h"
#include "common/LocalPath.h"
#include "common/Trace.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

#include <algorithm>

namespace {
// Request numbers longer than this are refused by RequestNumberProblem before they ever reach a
// path.
constexpr int kMaxRequestLength = 32;

// Only ASCII letters and digits count, so a non-ASCII letter after the number ends it just as '~'
// or '.' does.
bool isAsciiAlnum(QChar c) {
    const ushort u = c.unicode();
    return (u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z');
}
} // namespace

// Splits at the last dot and the first tilde; e.g. "12345678~A01.tif" gives BaseName
// "12345678~A01", Extension "tif", NamePart "12345678", DocType "A", Scanner "01"; a name without
// a dot keeps all of it as BaseName with an empty Extension, and "a.b.tif" keeps "a.b" as
// BaseName.
TImageListRecord TImageListRecord::FromFileName(const QString &fileName) {
    TImageListRecord r;
    r.FileName = fileName;
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    r.BaseName = dot < 0 ? fileName : fileName.left(dot);
    r.Extension = dot < 0 ? QString() : fileName.mid(dot + 1);
    const qsizetype tilde = r.BaseName.indexOf(QLatin1Char('~'));
    if (tilde < 0) {
        r.NamePart = r.BaseName;
    } else {
        r.NamePart = r.BaseName.left(tilde);
        // A tilde as the last character leaves DocType and Scanner empty, since mid past the end
        // gives an empty string.
        r.DocType = r.BaseName.mid(tilde + 1, 1);
        r.Scanner = r.BaseName.mid(tilde + 2);
    }
    return r;
}

namespace ImageList {

// Checks run in order (empty, then length, then each byte), and the first offending byte picks the
// message; only ASCII letters, digits and '-' pass.
QString RequestNumberProblem(const QByteArray &request) {
    if (request.isEmpty()) {
        return QStringLiteral("empty request number");
    }
    if (request.size() > kMaxRequestLength) {
        return QStringLiteral("request number longer than %1 characters").arg(kMaxRequestLength);
    }
    for (const char c : request) {
        const bool ok =
            (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-';
        if (!ok) {
            if (c == '*' || c == '?' || c == '[' || c == ']') {
                return QStringLiteral("wildcard in request number");
            }
            if (c == '/' || c == '\\' || c == ':') {
                return QStringLiteral("path separator in request number");
            }
            if (c == '.') {
                return QStringLiteral("dot in request number");
            }
            // The byte is shown as two lower-case hex digits, e.g. a blank gives "0x20".
            return QStringLiteral("character 0x%1 not allowed in a request number")
                .arg(static_cast<unsigned char>(c), 2, 16, QLatin1Char('0'));
        }
    }
    return {};
}

// Each refused piece is traced and dropped; e.g. "12, ,34" gives "12" and "34", the blank piece
// failing as an empty request number.
QList<QByteArray> SplitRequestNumbers(const QByteArray &list) {
    QList<QByteArray> out;
    for (const QByteArray &raw : list.split(',')) {
        const QByteArray piece = raw.trimmed();
        const QString problem = RequestNumberProblem(piece);
        if (!problem.isEmpty()) {
            ORVA_TRACE(QStringLiteral("request number refused"), problem);
            continue;
        }
        out.append(piece);
    }
    return out;
}

// Compares byte by byte, both sides lower-cased; e.g. request "1234567" matches "1234567~A.tif"
// ('~' ends it) and "1234567" itself, but not "12345678~A.tif" ('8' continues it).
bool BelongsToRequest(const QString &fileName, const QByteArray &request) {
    if (request.isEmpty() || fileName.size() < request.size()) {
        return false;
    }
    for (qsizetype i = 0; i < request.size(); ++i) {
        if (fileName.at(i).toLower() != QChar(QLatin1Char(request.at(i))).toLower()) {
            return false;
        }
    }
    return fileName.size() == request.size() || !isAsciiAlnum(fileName.at(request.size()));
}

QList<TListedFile> ListRequestFiles(const QString &localFolder, const QByteArray &request, int *leftOut) {
    QList<TListedFile> files;
    int others = 0;
    // Hidden and system files are listed too, so they can belong to a request like any other.
    QDirIterator it(localFolder, QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        it.next();
        const QString name = it.fileName();
        // A picture's annotations are kept beside it; they are no picture of the request.
        if (name.endsWith(QLatin1String(".ant"), Qt::CaseInsensitive)) {
            continue;
        }
        if (BelongsToRequest(name, request)) {
            files.append({name, it.fileInfo().lastModified()});
        } else if (name.startsWith(QString::fromLatin1(request), Qt::CaseInsensitive)) {
            ++others;
        }
    }
    // Case-insensitive order first, with the exact comparison only breaking ties, so "A01" and
    // "a01" still land in a fixed order.
    std::sort(files.begin(), files.end(), [](const TListedFile &a, const TListedFile &b) {
        const int c = a.Name.compare(b.Name, Qt::CaseInsensitive);
        return c != 0 ? c < 0 : a.Name < b.Name;
    });
    if (others > 0) {
        ORVA_TRACE(QStringLiteral("files of other requests left out"), others);
    }
    if (leftOut) {
        *leftOut = others;
    }
    return files;
}

QList<TListedFile> ListRequestFilesBounded(const QString &localFolder, const QByteArray &request,
                                           int timeoutMs, int *leftOut) {
    // Bundles both results because the watched wait hands back a single value.
    struct Listing {
        QList<TListedFile> files;
        int leftOut = 0;
    };
    // Watched: the window keeps turning meanwhile, and a folder that does not answer is told once.
    const std::optional<Listing> listing = FileWait::Watched(
        localFolder,
        [localFolder, request] {
            Listing l;
            l.files = ListRequestFiles(localFolder, request, &l.leftOut);
            return l;
        },
        timeoutMs);
    // No answer in time gives an empty list, and `leftOut` is not written.
    if (!listing) {
        return {};
    }
    if (leftOut) {
        *leftOut = listing->leftOut;
    }
    return listing->files;
}

QString ListTimeText(const QDateTime &lastWrite) {
    if (!lastWrite.isValid()) {
        return {};
    }
    // The list's date format with " hh:mm" added, in local time; an invalid time gives empty text.
    return lastWrite.toLocalTime().toString(GDFileManip::ListDateFormat() + QStringLiteral(" hh:mm"));
}

QString RequestFolder(const QString &source, const QByteArray &request, const QByteArray &mask) {
    const QString full = source + HostText::toUnicode(GDFileManip::BuildMaskedPath(request, mask));
    // Cuts after the last separator of either kind; with no separator at all the cut is -1 and the
    // result is empty.
    const qsizetype cut = std::max(full.lastIndexOf(QLatin1Char('\\')), full.lastIndexOf(QLatin1Char('/')));
    return full.left(cut + 1);
}

void BuildImageList(TImageList &list, const QByteArray &request, QString &SourceUsed,
                    const TImageListSettings &settings) {
    list.clear();
    // value(0) yields an empty string when no sources are set, and that empty text then prefixes
    // the placeholder.
    const QString first = settings.ImageSources.value(0);
    SourceUsed = first;
    const QString problem = RequestNumberProblem(request);
    if (!problem.isEmpty()) {
        ORVA_TRACE(QStringLiteral("request number refused"), problem);
    } else {
        for (const QString &source : settings.ImageSources) {
            const QString folder = RequestFolder(source, request, settings.SubDirectoryMask);
            const QList<TListedFile> files =
                ListRequestFilesBounded(LocalPath::toLocalPath(folder), request, settings.TimeoutMs);
            if (files.isEmpty()) {
                continue;
            }
            SourceUsed = source;
            for (const TListedFile &f : files) {
                auto record = std::make_shared<TImageListRecord>(TImageListRecord::FromFileName(f.Name));
                record->Path = folder;
                record->Created = ListTimeText(f.LastWrite);
                list.append({f.Name, std::move(record)});
            }
            // The first source with any files ends the search, so later sources are never listed.
            return;
        }
    }
    list.append({first + settings.NoImageName, nullptr});
}

} // namespace ImageList
