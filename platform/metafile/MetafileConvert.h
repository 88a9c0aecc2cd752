// The conversion itself, through libwmf and libemf2svg in this process: only the helper program
// and the fuzz target link it (libwmf's names clash with libuemf's, which other programs load).
#pragma once

#include "platform/metafile/MetafileSvg.h"

namespace orva::metafile {

// Refuses what is not a metafile or larger than kMaxMetafileBytes; output past kMaxSvgBytes too.
SvgResult ConvertInProcess(const QByteArray &data);

} // namespace orva::metafile
