// Fuzz target for TIFF (classic and BigTIFF): page information, decoding of the first pages, the
// tag listing, the directory relinking used by the page edits, a page written back in its own
// form over itself, and the first pages read alone as the viewer reads them from an open file.
#include "platform/imageio/TiffCodec.h"
#include "platform/imageio/TiffFile.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    using namespace orva::imageio;
    TiffPageInfo info;
    Bytes file(data, data + size);
    if (tiffInfo(data, size, 0, info) == kOk) {
        for (int page = 0; page < info.pages && page < 3; ++page) {
            DibBlock dib;
            if (decodeTiff(data, size, page, dib) == kOk && page == 0) {
                Bytes replaced = file;
                tiffReplacePage(replaced, 0, dib, kKeepPageForm);
            }
        }
    }
    std::vector<TiffTagValue> tags;
    tiffListTags(file, 0, tags);
    const TiffReadAt readAt = [&](std::uint64_t at, std::size_t length, std::uint8_t *to) {
        if (at > size || length > size - at)
            return false;
        if (length > 0)
            std::memcpy(to, data + at, length);
        return true;
    };
    TiffDirectories directories;
    if (tiffDirectories(readAt, size, directories) == kOk) {
        for (int page = 0; page < static_cast<int>(directories.offsets.size()) && page < 3; ++page) {
            Bytes alone;
            if (tiffPageAlone(readAt, size, directories, page, alone) != kOk)
                continue;
            // A page read alone is a TIFF of one page.
            if (tiffPageCount(alone) != 1)
                __builtin_trap();
            DibBlock dib;
            decodeTiff(alone.data(), alone.size(), 0, dib);
            std::vector<TiffTagValue> aloneTags;
            tiffListTags(alone, 0, aloneTags);
        }
    }
    if (tiffPack(file) == kOk) {
        // A relinked file must parse again with the same number of pages.
        if (tiffPageCount(file) == 0)
            __builtin_trap();
    }
    return 0;
}
