// Fuzz target for metafiles (WMF and EMF, told apart by their header) turned into SVG by the
// libraries in this process, as the helper program does.
#include "platform/metafile/MetafileConvert.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    (void)orva::metafile::ConvertInProcess(
        QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size)));
    return 0;
}

// The libraries keep what some damaged files make them allocate; in the program each file is
// converted by a helper process of its own, which gives it all back when it ends.
extern "C" const char *__lsan_default_suppressions() {
    return "leak:libemf2svg.so\nleak:libwmf-0.2.so\nleak:libwmflite-0.2.so\n";
}
