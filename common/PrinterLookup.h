// Printing that needs the print server: its printers are asked for on a thread of their own, the
// window turning under the busy cursor meanwhile, and the print goes on (on the window's thread,
// where its dialog shows) only once the server has answered or refused at once; without a server
// the dialog still offers printing to a file. A server that took the connection and did not answer
// in time is told once, under the print's caption, and nothing is printed.
#pragma once

#include "common/WaitCursor.h"
#include "platform/print/CupsSpooler.h"

#include <QObject>
#include <QString>
#include <functional>
#include <optional>

class PrinterDiscovery;
class UserMessages;

class PrinterLookup : public QObject {
    Q_OBJECT
public:
    // `notPrinted` opens the notice of a silent server, the server's own reason following it.
    PrinterLookup(UserMessages &messages, QString caption, QString notPrinted, QObject *parent,
                  int requestTimeoutMs = CupsSpooler::kRequestTimeoutMs);
    ~PrinterLookup() override;

    // Asks for the printers, then runs `print`. A call while a lookup waits is ignored.
    void run(std::function<void()> print);
    bool running() const;

private:
    UserMessages &m_messages;
    const QString m_caption;
    const QString m_notPrinted;
    PrinterDiscovery *m_discovery;
    std::optional<WaitCursor> m_busyCursor;
    std::function<void()> m_print;
};
