// A share that stops answering, for tests: a user-space file system that shows a folder of the test
// at a mount point and, when told, holds chosen requests unanswered as a hard network mount does
// when its server is gone. Driven by lines on its standard input:
//   hold OP[,OP...]   from now on, requests of these kinds wait ("all" for every kind)
//   release           answers the waiting requests and holds no more
//   quit              releases, unmounts and ends (as does the end of input or SIGTERM)
// It answers "ready" once mounted, "holding" and "released" to the commands, and "held OP PATH" for
// each request it holds, so that a test can wait for a request to have reached the share. A request
// held longer than the bound given on the command line is answered anyway and "overdue" is printed:
// the code under test waited on the share, and its test fails instead of hanging.
#define FUSE_USE_VERSION 31
#include <fuse.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <iostream>
#include <mutex>
#include <pthread.h>
#include <set>
#include <sstream>
#include <string>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/time.h>
#include <thread>
#include <unistd.h>

namespace {

std::string g_backing;
int g_boundMs = 20000;
std::mutex g_mutex;
std::condition_variable g_changed;
std::set<std::string> g_holding;
unsigned g_generation = 0; // raised by every release
fuse *g_fuse = nullptr;

void say(const std::string &line) {
    const std::lock_guard<std::mutex> lock(g_mutex);
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

std::string real(const char *path) {
    return g_backing + path;
}

// Makes a request of kind `op` wait while such requests are held.
void gate(const char *op, const char *path) {
    std::unique_lock<std::mutex> lock(g_mutex);
    if (!g_holding.count(op) && !g_holding.count("all"))
        return;
    std::fprintf(stdout, "held %s %s\n", op, path);
    std::fflush(stdout);
    const unsigned generation = g_generation;
    if (!g_changed.wait_for(lock, std::chrono::milliseconds(g_boundMs),
                            [&] { return g_generation != generation; })) {
        std::fprintf(stdout, "overdue %s %s\n", op, path);
        std::fflush(stdout);
    }
}

void release() {
    {
        const std::lock_guard<std::mutex> lock(g_mutex);
        g_holding.clear();
        ++g_generation;
    }
    g_changed.notify_all();
}

int result(int r) {
    return r < 0 ? -errno : r;
}

void *opInit(fuse_conn_info *, fuse_config *cfg) {
    cfg->use_ino = 1;
    cfg->entry_timeout = 0;
    cfg->attr_timeout = 0;
    cfg->negative_timeout = 0;
    cfg->direct_io = 1;
    return nullptr;
}

int opGetattr(const char *path, struct stat *st, fuse_file_info *fi) {
    gate("getattr", path);
    return result(fi ? ::fstat(int(fi->fh), st) : ::lstat(real(path).c_str(), st));
}

int opReaddir(const char *path, void *buf, fuse_fill_dir_t fill, off_t, fuse_file_info *,
              fuse_readdir_flags) {
    gate("readdir", path);
    DIR *d = ::opendir(real(path).c_str());
    if (!d)
        return -errno;
    while (dirent *e = ::readdir(d))
        fill(buf, e->d_name, nullptr, 0, fuse_fill_dir_flags(0));
    ::closedir(d);
    return 0;
}

int opOpen(const char *path, fuse_file_info *fi) {
    gate("open", path);
    const int fd = ::open(real(path).c_str(), fi->flags);
    if (fd < 0)
        return -errno;
    fi->fh = uint64_t(fd);
    return 0;
}

int opCreate(const char *path, mode_t mode, fuse_file_info *fi) {
    gate("create", path);
    const int fd = ::open(real(path).c_str(), fi->flags, mode);
    if (fd < 0)
        return -errno;
    fi->fh = uint64_t(fd);
    return 0;
}

int opRead(const char *path, char *buf, size_t size, off_t at, fuse_file_info *fi) {
    gate("read", path);
    return result(int(::pread(int(fi->fh), buf, size, at)));
}

int opWrite(const char *path, const char *buf, size_t size, off_t at, fuse_file_info *fi) {
    gate("write", path);
    return result(int(::pwrite(int(fi->fh), buf, size, at)));
}

int opFlush(const char *path, fuse_file_info *) {
    gate("flush", path);
    return 0;
}

int opFsync(const char *path, int, fuse_file_info *fi) {
    gate("fsync", path);
    return result(::fsync(int(fi->fh)));
}

int opReleaseFile(const char *, fuse_file_info *fi) {
    ::close(int(fi->fh));
    return 0;
}

int opRename(const char *from, const char *to, unsigned flags) {
    gate("rename", to);
    if (flags)
        return -EINVAL;
    return result(::rename(real(from).c_str(), real(to).c_str()));
}

int opUnlink(const char *path) {
    gate("unlink", path);
    return result(::unlink(real(path).c_str()));
}

int opMkdir(const char *path, mode_t mode) {
    gate("mkdir", path);
    return result(::mkdir(real(path).c_str(), mode));
}

int opRmdir(const char *path) {
    gate("rmdir", path);
    return result(::rmdir(real(path).c_str()));
}

int opChmod(const char *path, mode_t mode, fuse_file_info *fi) {
    gate("chmod", path);
    return result(fi ? ::fchmod(int(fi->fh), mode) : ::chmod(real(path).c_str(), mode));
}

int opChown(const char *path, uid_t uid, gid_t gid, fuse_file_info *fi) {
    gate("chown", path);
    return result(fi ? ::fchown(int(fi->fh), uid, gid) : ::lchown(real(path).c_str(), uid, gid));
}

int opTruncate(const char *path, off_t size, fuse_file_info *fi) {
    gate("truncate", path);
    return result(fi ? ::ftruncate(int(fi->fh), size) : ::truncate(real(path).c_str(), size));
}

int opUtimens(const char *path, const timespec tv[2], fuse_file_info *fi) {
    gate("utimens", path);
    return result(fi ? ::futimens(int(fi->fh), tv)
                     : ::utimensat(AT_FDCWD, real(path).c_str(), tv, AT_SYMLINK_NOFOLLOW));
}

int opStatfs(const char *path, struct statvfs *st) {
    gate("statfs", path);
    return result(::statvfs(real(path).c_str(), st));
}

// Answers what waits and unmounts; the loop then ends. Should a client still hold a file open
// there, the connection is dropped a moment later by ending the process.
void quit() {
    static std::once_flag once;
    std::call_once(once, [] {
        release();
        fuse_exit(g_fuse);
        fuse_unmount(g_fuse);
        std::thread([] {
            std::this_thread::sleep_for(std::chrono::seconds(5));
            std::_Exit(0);
        }).detach();
    });
}

// Commands from the test, one a line.
void control() {
    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream words(line);
        std::string command, ops;
        words >> command >> ops;
        if (command == "hold") {
            {
                const std::lock_guard<std::mutex> lock(g_mutex);
                std::stringstream list(ops);
                for (std::string op; std::getline(list, op, ',');)
                    g_holding.insert(op);
            }
            say("holding");
        } else if (command == "release") {
            release();
            say("released");
        } else if (command == "quit") {
            break;
        }
    }
    quit();
}

} // namespace

int main(int argc, char **argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s BACKING-FOLDER MOUNT-POINT [BOUND-MS]\n", argv[0]);
        return 2;
    }
    // A test that ends without stopping its share takes the share with it.
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    g_backing = argv[1];
    if (argc > 3)
        g_boundMs = std::max(100, std::atoi(argv[3]));

    fuse_operations ops{};
    ops.init = opInit;
    ops.getattr = opGetattr;
    ops.readdir = opReaddir;
    ops.open = opOpen;
    ops.create = opCreate;
    ops.read = opRead;
    ops.write = opWrite;
    ops.flush = opFlush;
    ops.fsync = opFsync;
    ops.release = opReleaseFile;
    ops.rename = opRename;
    ops.unlink = opUnlink;
    ops.mkdir = opMkdir;
    ops.rmdir = opRmdir;
    ops.chmod = opChmod;
    ops.chown = opChown;
    ops.truncate = opTruncate;
    ops.utimens = opUtimens;
    ops.statfs = opStatfs;

    char name[] = "orva_dead_share";
    char *args[] = {name, nullptr};
    fuse_args fargs = FUSE_ARGS_INIT(1, args);
    g_fuse = fuse_new(&fargs, &ops, sizeof ops, nullptr);
    if (!g_fuse || fuse_mount(g_fuse, argv[2]) != 0) {
        std::fprintf(stderr, "cannot mount %s\n", argv[2]);
        return 1;
    }
    // SIGTERM and SIGINT end the share as "quit" does; the loop's threads leave them to this one.
    sigset_t ending;
    sigemptyset(&ending);
    sigaddset(&ending, SIGTERM);
    sigaddset(&ending, SIGINT);
    sigaddset(&ending, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &ending, nullptr);
    std::thread([ending] {
        int sig = 0;
        sigwait(&ending, &sig);
        quit();
    }).detach();
    std::thread(control).detach();
    say("ready");
    const int loop = fuse_loop_mt(g_fuse, 0);
    say("ended");
    std::_Exit(loop == 0 ? 0 : 1);
}
