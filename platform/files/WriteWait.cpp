/*
 * Hands a whole save to the program-wide waiter and settles, through a ticket, the race between a
 * worker placing its file and the caller giving the save up. With no waiter installed, the job
 * runs on the calling thread.
 */
#include "platform/files/WriteWait.h"

#include <memory>

namespace WriteWait {

namespace {
std::mutex &waiterMutex() {
    static auto *m = new std::mutex;
    return *m;
}
Waiter &installed() {
    static auto *w = new Waiter;
    return *w;
}
} // namespace

bool Ticket::mayPlace() {
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_placing = !m_givenUp;
    return m_placing;
}

bool Ticket::giveUp() {
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_givenUp = !m_placing;
    return m_givenUp;
}

void Install(Waiter waiter) {
    const std::lock_guard<std::mutex> lock(waiterMutex());
    installed() = std::move(waiter);
}

Ended Run(const QString &file, const std::function<void(Ticket &)> &job) {
    Waiter waiter;
    {
        const std::lock_guard<std::mutex> lock(waiterMutex());
        waiter = installed();
    }
    auto ticket = std::make_shared<Ticket>();
    if (!waiter) {
        job(*ticket);
        return {};
    }
    // The lambda copies the ticket's shared pointer, so the ticket stays alive if the waiter
    // returns before the job has run to its end.
    Ended ended = waiter(file, [job, ticket] { job(*ticket); });
    if (!ended.done)
        ticket->giveUp();
    return ended;
}

} // namespace WriteWait
