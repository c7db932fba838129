// The two code tables, and AddCmdLog of the main window.
#include "reader/command_log.h"

#include "platform/message_boxes.h"
#include "reader/main_window.h"
#include "reader/text_helpers.h"

namespace rq71::console {

QString ReturnCodeText(unsigned char code) {
    switch (code) {
    case 0x01: case 0x15: return QStringLiteral("询查时间结束前返回");
    case 0x02: case 0x16: return QStringLiteral("指定的询查时间溢出");
    case 0x03: case 0x17: return QStringLiteral("本条消息之后，还有消息");
    case 0x04: case 0x18: return QStringLiteral("读写模块存储空间已满");
    case 0x05: return QStringLiteral("访问密码错误");
    case 0x09: return QStringLiteral("销毁密码错误");
    case 0x0A: return QStringLiteral("销毁密码不能为全0");
    case 0x0B: return QStringLiteral("电子标签不支持该命令");
    case 0x0C: return QStringLiteral("对该命令，访问密码不能为全0");
    case 0x0D: return QStringLiteral("电子标签已经被设置了读保护，不能再次设置");
    case 0x0E: return QStringLiteral("电子标签没有被设置读保护，不需要解锁");
    case 0x10: return QStringLiteral("有字节空间被锁定，写入失败");
    case 0x11: return QStringLiteral("不能锁定");
    case 0x12: return QStringLiteral("已经锁定，不能再次锁定");
    case 0x13: return QStringLiteral("参数保存失败,但设置的值在读写模块断电前有效");
    case 0x14: return QStringLiteral("无法调整");
    case 0x19: return QStringLiteral("电子不支持该命令或者访问密码不能为0");
    case 0x30: return QStringLiteral("通讯错误");
    case 0x31: return QStringLiteral("CRC校验错误");
    case 0x32: return QStringLiteral("返回数据长度有错误");
    case 0x33: return QStringLiteral("通讯繁忙，设备正在执行其他指令");
    case 0x34: return QStringLiteral("繁忙，指令正在执行");
    case 0x35: return QStringLiteral("端口已打开");
    case 0x36: return QStringLiteral("端口已关闭");
    case 0x37: return QStringLiteral("无效句柄");
    case 0x38: return QStringLiteral("无效端口");
    case 0xEE: return QStringLiteral("返回指令错误");
    case 0xFA: return QStringLiteral("有电子标签，但通信不畅，无法操作");
    case 0xFB: return QStringLiteral("无电子标签可操作");
    case 0xFC: return QStringLiteral("电子标签返回错误代码");
    case 0xFD: return QStringLiteral("命令长度错误");
    case 0xFE: return QStringLiteral("不合法的命令");
    case 0xFF: return QStringLiteral("参数错误");
    default: return {};
    }
}

QString TagErrorText(unsigned char code) {
    switch (code) {
    case 0x00: return QStringLiteral("其它错误 全部捕捉未被其它代码覆盖的错误");
    case 0x03: return QStringLiteral("存储器超限或不被支持的PC值 规定存储位置不存在或标签不支持PC值");
    case 0x04: return QStringLiteral("存储器锁定 存储位置锁定或永久锁定，且不可写入");
    case 0x0B: return QStringLiteral("电源不足 标签电源不足，无法执行存储写入操作");
    case 0x0F: return QStringLiteral("非特定错误 标签不支持特定错误代码");
    default: return {};
    }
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
    LastErrorCode = -1;
    setPanelText(0, timeText() + line);
}

}  // namespace rq71::console
