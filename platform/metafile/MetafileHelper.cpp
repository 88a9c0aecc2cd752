// orva-metafile: reads a metafile on standard input, writes its SVG on standard output. Exit 0 when
// drawn, 3 when too large, 1 when not drawable. Run by ConvertMetafile, one file per process.
#include "platform/metafile/MetafileConvert.h"

#include <sys/resource.h>
#include <unistd.h>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ORVA_HELPER_SANITIZED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define ORVA_HELPER_SANITIZED 1
#endif

// The libraries keep what some files make them allocate; this process ends after one file, which gives
// it all back, so the sanitizers' leak check (in their builds) leaves the libraries' own out.
extern "C" const char *__lsan_default_suppressions() {
    return "leak:libemf2svg.so\nleak:libwmf-0.2.so\nleak:libwmflite-0.2.so\n";
}

int main() {
    using namespace orva::metafile;
#ifndef ORVA_HELPER_SANITIZED
    // A file that makes a library ask for more is refused, not served from the machine's memory
    // (the sanitizers' shadow memory needs the address space, so their builds go without).
    const rlimit memory{kHelperMemoryBytes, kHelperMemoryBytes};
    setrlimit(RLIMIT_AS, &memory);
#endif
    // A library stuck in a loop ends here at the latest, should its caller's deadline not end it.
    const rlimit cpu{60, 60};
    setrlimit(RLIMIT_CPU, &cpu);
    QByteArray data;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n == 0)
            break;
        if (n < 0)
            return 1;
        if (data.size() + n > kMaxMetafileBytes)
            return 3;
        data.append(buffer, n);
    }
    const SvgResult r = ConvertInProcess(data);
    if (!r.ok)
        return r.failure == SvgFailure::TooLarge ? 3 : 1;
    qsizetype at = 0;
    while (at < r.svg.size()) {
        const ssize_t n = ::write(STDOUT_FILENO, r.svg.constData() + at, std::size_t(r.svg.size() - at));
        if (n <= 0)
            return 1;
        at += n;
    }
    return 0;
}
