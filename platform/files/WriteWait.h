// A save must not hold the window while a share does not answer. The program installs a waiter
// (the window's watched wait: it keeps turning and shows it is busy, with one deadline); the
// writer hands it the whole of a save, which then runs in a worker, and learns whether it ended in
// time. A save the waiter gave up on never puts its file in place afterwards.
#pragma once

#include <QString>

#include <functional>
#include <mutex>

namespace WriteWait {

// Decides between a worker about to put its file in place and the window giving the save up:
// whichever comes first wins.
class Ticket {
public:
    // True when the file may be put in place; false once the save was given up.
    bool mayPlace();
    // False when the file is already being put in place: the save may still land.
    bool giveUp();

private:
    std::mutex m_mutex;
    bool m_givenUp = false;
    bool m_placing = false;
};

// How a save handed to the waiter ended: in time, or not, with why in the user's words.
struct Ended {
    bool done = true;
    QString why;
};

// Runs `job` (which owns what it works on) in a worker and waits for it with a deadline.
using Waiter = std::function<Ended(const QString &file, const std::function<void()> &job)>;

// The waiter of the whole program; none (the default) runs each save where it is called.
void Install(Waiter waiter);

// Runs `job` through the installed waiter, or here; a save the waiter did not see end is given up.
Ended Run(const QString &file, const std::function<void(Ticket &)> &job);

} // namespace WriteWait
