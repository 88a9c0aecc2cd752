// Reading files the host names.
#include "hostforms/forms/HostFiles.h"

#include "common/FileWait.h"
#include "common/HostText.h"
#include "common/LocalPath.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace HostFiles {

namespace {
Policy g_policy;
} // namespace

void setPolicy(const Policy &p) {
    g_policy = p;
}

const Policy &policy() {
    return g_policy;
}

namespace {

// The checks of check() on a path already made local; they ask the file system, which may wait.
Result checkLocal(const QByteArray &hostPath, const QString &path, const Policy &policy) {
    Result r;
    r.path = path;
    const QFileInfo info(r.path);
    if (!info.exists()) {
        return r;
    }
    if (!policy.Roots.isEmpty()) {
        const QString canonical = info.canonicalFilePath();
        bool inside = false;
        for (const QString &root : policy.Roots) {
            const QString c = QDir(root).canonicalPath();
            if (!c.isEmpty() && canonical.startsWith(c + '/')) {
                inside = true;
            }
        }
        if (!inside) {
            r.status = Status::Refused;
            r.reason = "File " + hostPath + " is outside the permitted folders.";
            return r;
        }
    }
    if (!info.isFile()) {
        r.status = Status::Refused;
        r.reason = "File " + hostPath + " is not a regular file.";
        return r;
    }
    if (info.size() > policy.MaxSize) {
        r.status = Status::Refused;
        r.reason = "File " + hostPath + " is too large.";
        return r;
    }
    r.status = Status::Ok;
    return r;
}

Result readLocal(const QByteArray &hostPath, const QString &path, const Policy &policy) {
    Result r = checkLocal(hostPath, path, policy);
    if (r.status != Status::Ok) {
        return r;
    }
    QFile f(r.path);
    if (!f.open(QIODevice::ReadOnly)) {
        r.status = Status::Refused;
        r.reason = f.errorString().toLocal8Bit();
        return r;
    }
    r.data = f.read(policy.MaxSize + 1);
    if (r.data.size() > policy.MaxSize) {
        r.status = Status::Refused;
        r.reason = "File " + hostPath + " is too large.";
        r.data.clear();
    }
    return r;
}

// `work` on the host's file in a worker under the watched wait: the window keeps turning, and a
// file that does not answer is told to the user once and refused to the host.
template <class Work> Result watched(const QByteArray &hostPath, Work work) {
    const QString path = LocalPath::toLocalPath(HostText::toUnicode(hostPath));
    if (path.isEmpty()) {
        return {};
    }
    const Policy policy = g_policy;
    FileWait::Outcome how = FileWait::Outcome::Answered;
    std::optional<Result> r = FileWait::Watched(
        path, [hostPath, path, policy, work] { return work(hostPath, path, policy); }, policy.WaitMs, &how);
    if (r) {
        return *r;
    }
    Result refused;
    refused.path = path;
    refused.status = Status::Refused;
    refused.reason = how == FileWait::Outcome::Cancelled ? "The wait for file " + hostPath + " was given up."
                                                         : "File " + hostPath + " did not answer.";
    return refused;
}

} // namespace

Result check(const QByteArray &hostPath) {
    return watched(hostPath, checkLocal);
}

Result read(const QByteArray &hostPath) {
    return watched(hostPath, readLocal);
}

} // namespace HostFiles
