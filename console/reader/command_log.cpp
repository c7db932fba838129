// The two code tables, shared with the other programs.
#include "reader/command_log.h"

#include "rq71_common/result_texts.h"

namespace rq71::console {

QString ReturnCodeText(unsigned char code) {
    const auto text = common::resultCodeText(code).chinese;
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QString TagErrorText(unsigned char code) {
    const auto text = common::tagErrorText(code).chinese;
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace rq71::console
