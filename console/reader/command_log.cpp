// The two code tables (shared with the other programs), and AddCmdLog of
// the main window.
#include "reader/command_log.h"

#include "platform/message_boxes.h"
#include "reader/main_window.h"
#include "reader/text_helpers.h"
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

void TfrmRQ71_Cdemomain::AddCmdLog(const QString& text, int returnCode, int errorCode) {
    const int rc = returnCode & 0xFF;
    QString line;
    if (rc != 0) {
        line = QStringLiteral(" “") + text + QStringLiteral("” 指令返回=0x") + hex2(rc) + QStringLiteral("(") +
               ReturnCodeText(static_cast<unsigned char>(rc)) + QStringLiteral(")");
        if (errorCode != -1) {
            line += QStringLiteral("\r\nErrorCode=0x") + hex2(errorCode) + QStringLiteral("(") +
                    TagErrorText(static_cast<unsigned char>(errorCode & 0xFF)) + QStringLiteral(")");
            platform::errorNotice(this, line);
        }
    } else {
        line = QStringLiteral(" “") + text + QStringLiteral("” : 执行成功");
    }
    link_.LastErrorCode = -1;
    setPanelText(0, timeText() + line);
}

}  // namespace rq71::console
