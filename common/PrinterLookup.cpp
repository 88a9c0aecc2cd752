// The printer lookup before a print.
#include "common/PrinterLookup.h"

#include "common/UserMessages.h"
#include "platform/print/PrinterDiscovery.h"

// The discovery is a Qt child of this object, and its finished signal is connected once here, so
// every run goes through this one handler.
PrinterLookup::PrinterLookup(UserMessages &messages, QString caption, QString notPrinted, QObject *parent,
                             int requestTimeoutMs)
    : QObject(parent), m_messages(messages), m_caption(std::move(caption)),
      m_notPrinted(std::move(notPrinted)), m_discovery(new PrinterDiscovery(this, requestTimeoutMs)) {
    connect(m_discovery, &PrinterDiscovery::finished, this,
            [this](PrinterDiscovery::Outcome outcome, const QStringList &, const QString &error) {
                m_busyCursor.reset();
                // Takes the pending print and clears the slot before it runs, so a run started
                // from within print keeps its own callback.
                const std::function<void()> print = std::exchange(m_print, nullptr);
                // Only a silent server cancels the print with a notice. Any other outcome, a
                // refusal included, goes on to print.
                if (outcome == PrinterDiscovery::Outcome::Silent) {
                    m_messages.error(m_caption, m_notPrinted + QLatin1Char('\n') + error);
                    return;
                }
                if (print) {
                    print();
                }
            });
}

PrinterLookup::~PrinterLookup() = default;

bool PrinterLookup::running() const {
    return m_discovery->running();
}

void PrinterLookup::run(std::function<void()> print) {
    // A second call during a lookup keeps the first callback and busy cursor.
    if (m_discovery->running()) {
        return;
    }
    m_print = std::move(print);
    m_busyCursor.emplace(QCursor(Qt::BusyCursor));
    m_discovery->start();
}
