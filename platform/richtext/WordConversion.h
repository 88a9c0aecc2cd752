// Letterheads and templates kept as binary Word documents: LibreOffice, started without a window,
// converts each to RTF, and the copy is kept in a folder of work files under the document's name,
// size and time, so that the next load of an unchanged document reads the copy. Both steps touch
// the document where it lies (a share, perhaps) and may take long: callers run them in a worker.
#pragma once

#include <QString>

namespace orva::richtext {

struct WordLoad {
    enum State {
        Load,    // `file` is what to load: the document itself, or its converted copy
        Convert, // the document is a Word document without a copy yet: `file` is where the copy goes
        Failed,  // `error` says why the Word document could not be converted
    } state = Load;
    QString file;
    QString error;
};

// Looks at `document`: a Word document with a copy in `folder` loads the copy; anything but a
// Word document, and a Word document without a copy when LibreOffice is not installed, is loaded
// as it is (the load then refuses what is no RTF).
WordLoad lookUpWordDocument(const QString &document, const QString &folder);

// Converts `document` into the copy `copy` (a private work file); LibreOffice is stopped when it
// has not finished within `timeoutMs`. Earlier copies of the same document are removed.
WordLoad convertWordDocument(const QString &document, const QString &copy, int timeoutMs);

} // namespace orva::richtext
