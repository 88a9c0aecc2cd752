#include "platform/metafile/MetafileConvert.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

extern "C" {
#include <emf2svg.h>
#include <libwmf/api.h>
#include <libwmf/svg.h>
}

namespace orva::metafile {

namespace {

constexpr SvgFailure kCorrupt = SvgFailure::Damaged;
constexpr SvgFailure kTooLarge = SvgFailure::TooLarge;
SvgResult failed(SvgFailure why) {
    return Failed(why);
}

// SVG text that libwmf hands over piece by piece, kept to kMaxSvgBytes.
struct SvgSink {
    std::string text;
    bool overflow = false;
};

int sinkPut(char *piece, void *context) {
    auto *sink = static_cast<SvgSink *>(context);
    const std::size_t n = std::strlen(piece);
    if (sink->overflow || sink->text.size() + n > static_cast<std::size_t>(kMaxSvgBytes)) {
        sink->overflow = true;
        return EOF;
    }
    sink->text.append(piece, n);
    return 0;
}

int sinkReset(void *context) {
    static_cast<SvgSink *>(context)->text.clear();
    return 0;
}

// libwmf sizes its record buffer by the header's largest record, unchecked: a damaged header makes it
// ask for gigabytes. No record is larger than the file, so the copy's header says at most that.
void boundLargestRecord(QByteArray &wmf) {
    const qsizetype header = static_cast<unsigned char>(wmf.at(0)) == 0xD7 ? 22 : 0;
    constexpr qsizetype kMaxRecordAt = 12; // in words, after type, header size, version and size
    if (wmf.size() < header + kMaxRecordAt + 4)
        return;
    auto *p = reinterpret_cast<unsigned char *>(wmf.data() + header + kMaxRecordAt);
    const quint32 words = quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24;
    const quint32 most = quint32(wmf.size() / 2);
    if (words <= most)
        return;
    p[0] = quint8(most);
    p[1] = quint8(most >> 8);
    p[2] = quint8(most >> 16);
    p[3] = quint8(most >> 24);
}

SvgResult wmfToSvg(const QByteArray &data) {
    wmfAPI *api = nullptr;
    wmfAPI_Options options;
    std::memset(&options, 0, sizeof options);
    options.function = wmf_svg_function;
    const unsigned long flags =
        WMF_OPT_FUNCTION | WMF_OPT_IGNORE_NONFATAL | WMF_OPT_NO_ERROR | WMF_OPT_NO_DEBUG;
    if (wmf_api_create(&api, flags, &options) != wmf_E_None) {
        if (api)
            wmf_api_destroy(api);
        return failed(kCorrupt);
    }
    // libwmf reads from a buffer it does not change, though its signature asks for a mutable one.
    QByteArray copy = data;
    boundLargestRecord(copy);
    SvgSink sink;
    wmfStream stream{&sink, sinkPut, sinkReset};
    bool ok =
        wmf_mem_open(api, reinterpret_cast<unsigned char *>(copy.data()), long(copy.size())) == wmf_E_None;
    wmfD_Rect box;
    std::memset(&box, 0, sizeof box);
    ok = ok && wmf_scan(api, 0, &box) == wmf_E_None;
    unsigned int width = 0, height = 0;
    ok = ok && wmf_display_size(api, &width, &height, 96, 96) == wmf_E_None && width > 0 && height > 0;
    if (ok) {
        wmf_svg_t *svg = WMF_SVG_GetData(api);
        svg->out = &stream;
        svg->Description = const_cast<char *>("");
        svg->bbox = box;
        svg->width = width;
        svg->height = height;
        svg->flags |= WMF_SVG_INLINE_IMAGES;
        ok = wmf_play(api, 0, &box) == wmf_E_None;
        svg->out = nullptr;
    }
    wmf_api_destroy(api);
    if (sink.overflow)
        return failed(kTooLarge);
    if (!ok || sink.text.empty())
        return failed(kCorrupt);
    SvgResult r;
    r.ok = true;
    r.svg = QByteArray(sink.text.data(), qsizetype(sink.text.size()));
    return r;
}

SvgResult emfToSvg(const QByteArray &data) {
    generatorOptions options;
    std::memset(&options, 0, sizeof options);
    options.nameSpace = nullptr; // plain SVG element names, as Qt SVG reads fastest
    options.verbose = false;
    options.emfplus = true;
    options.svgDelimiter = true;
    QByteArray copy = data;
    char *out = nullptr;
    std::size_t length = 0;
    const int done = emf2svg(copy.data(), std::size_t(copy.size()), &out, &length, &options);
    SvgResult r;
    if (done && out && length > 0 && length <= std::size_t(kMaxSvgBytes)) {
        r.ok = true;
        r.svg = QByteArray(out, qsizetype(length));
    } else {
        r = failed(out && length > std::size_t(kMaxSvgBytes) ? kTooLarge : kCorrupt);
    }
    std::free(out);
    return r;
}

} // namespace

SvgResult ConvertInProcess(const QByteArray &data) {
    if (data.size() > kMaxMetafileBytes)
        return failed(kTooLarge);
    switch (SniffMetafile(data)) {
    case MetafileKind::Wmf:
        return wmfToSvg(data);
    case MetafileKind::Emf:
        return emfToSvg(data);
    case MetafileKind::None:
        break;
    }
    return failed(kCorrupt);
}

} // namespace orva::metafile
