// What a test of a wait on a file that does not answer watches: the notices the user is given, and
// a window timer that has to keep firing while the wait goes on (and sees the busy cursor). Saves meanwhile
// run under the watched wait as in the program, with `writeWaitMs` as their deadline.
#pragma once

#include "common/FileWait.h"
#include "common/testing/RecordingMessages.h"

#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QObject>
#include <QTimer>

class DeadShareWatch {
public:
    explicit DeadShareWatch(int writeWaitMs = FileWait::kDefaultMs) {
        FileWait::SetMessages(&messages);
        FileWait::WatchWrites(writeWaitMs);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            ++ticks;
            const bool gui = qobject_cast<QGuiApplication *>(QCoreApplication::instance()) != nullptr;
            sawBusy = sawBusy || (gui && QGuiApplication::overrideCursor() &&
                                  QGuiApplication::overrideCursor()->shape() == Qt::WaitCursor);
        });
        m_timer.start(50);
    }
    ~DeadShareWatch() {
        FileWait::WatchWrites(0);
        FileWait::SetMessages(nullptr);
    }
    DeadShareWatch(const DeadShareWatch &) = delete;
    DeadShareWatch &operator=(const DeadShareWatch &) = delete;

    RecordingMessages messages;
    // Fires every 50 ms while the window's event loop turns.
    int ticks = 0;
    // A tick came while the window showed it was busy.
    bool sawBusy = false;
    // A frozen window lets no tick through during a wait; a machine under load lets fewer through
    // than the wait's length would give, so a few are what shows the loop kept turning.
    bool keptTurning() const { return ticks >= 3; }

private:
    QTimer m_timer;
};
