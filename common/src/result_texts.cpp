/*
 * Turns the library's result codes and the tags' error codes into text and into outcome classes.
 * Each known code has a CodeText of Chinese wording, English wording and an optional hint, while
 * unknown codes get an empty CodeText. describeResult and describeTagError format a code as hex
 * followed by its English and Chinese text, and failureLine joins a result, an optional tag error
 * and the most specific hint into one line. Only the low byte of any code is looked at.
 */
#include "rq71_common/result_texts.h"

#include <cstdio>

namespace rq71::common {
namespace {

// Shared hint for every failure that points at the link itself rather than at the reader or the
// tag.
constexpr std::string_view kCheckLink =
    "check the link: the port or address, the rate (--baud), the reader address, and that the reader is powered";

CodeText resultText(int code) {
    // Masking to the low byte means 0x130 reads as 0x30.
    switch (code & 0xFF) {
    // Each 6B status from 0x15 to 0x18 shares its text with its C1G2 counterpart from 0x01 to
    // 0x04.
    case 0x01: case 0x15:
        return {"询查时间结束前返回", "the inventory ended before the scan time ran out", ""};
    case 0x02: case 0x16:
        return {"指定的询查时间溢出", "the scan time ran out before the inventory ended",
                "raise the reader's scan time, or put fewer tags in the field"};
    case 0x03: case 0x17:
        return {"本条消息之后，还有消息", "more frames follow this one", ""};
    case 0x04: case 0x18:
        return {"读写模块存储空间已满", "the reader's memory for results is full",
                "put fewer tags in the field, or shorten the scan time"};
    case 0x05: return {"访问密码错误", "wrong access password", "give the tag's access password"};
    case 0x09: return {"销毁密码错误", "wrong kill password", "give the tag's kill password"};
    case 0x0A:
        return {"销毁密码不能为全0", "the kill password must not be all zero",
                "write a kill password into the reserved bank (words 0-1) first"};
    case 0x0B:
        return {"电子标签不支持该命令", "the tag does not support this command", "use a tag that supports it"};
    case 0x0C:
        return {"对该命令，访问密码不能为全0", "for this command the access password must not be all zero",
                "write an access password into the reserved bank (words 2-3), then give it"};
    case 0x0D:
        return {"电子标签已经被设置了读保护，不能再次设置",
                "the tag is already read-protected and cannot be set again", ""};
    case 0x0E:
        return {"电子标签没有被设置读保护，不需要解锁", "the tag is not read-protected, so it needs no unlocking",
                ""};
    case 0x10:
        return {"有字节空间被锁定，写入失败", "some bytes are locked, the write failed",
                "check which bytes are locked, and write elsewhere"};
    case 0x11: return {"不能锁定", "cannot lock", "the target is permanently open and cannot be locked"};
    case 0x12: return {"已经锁定，不能再次锁定", "already locked, cannot lock again", ""};
    case 0x13:
        return {"参数保存失败,但设置的值在读写模块断电前有效",
                "saving the parameter failed; the value set holds until the reader is powered off",
                "set it again; if it keeps failing, the reader's memory may be worn"};
    case 0x14: return {"无法调整", "cannot adjust", "try another value"};
    case 0x19:
        return {"电子不支持该命令或者访问密码不能为0",
                "the tag does not support the command, or the access password must not be 0",
                "give a non-zero access password, or use a tag that supports the command"};
    case 0x30: return {"通讯错误", "communication error", kCheckLink};
    case 0x31: return {"CRC校验错误", "the reply's CRC-16 does not check", "check the cable and the rate, and retry"};
    case 0x32: return {"返回数据长度有错误", "the reply has a wrong length", "retry; check the rate"};
    case 0x33:
        return {"通讯繁忙，设备正在执行其他指令", "communication busy, the device is executing another command",
                "wait and retry"};
    case 0x34: return {"繁忙，指令正在执行", "busy, a command is executing", "wait and retry"};
    case 0x35:
        return {"端口已打开", "the port is already open", "another program holds the port: close it, or use another"};
    case 0x36: return {"端口已关闭", "the port is already closed", ""};
    case 0x37: return {"无效句柄", "invalid handle: the link is not open", kCheckLink};
    case 0x38: return {"无效端口", "invalid port", kCheckLink};
    case 0xEE:
        return {"返回指令错误", "the reply carries another command code",
                "another reader or program may share the line; check the reader address"};
    case 0xFA:
        return {"有电子标签，但通信不畅，无法操作", "a tag is there but communication with it is poor",
                "move the tag closer to the antenna, or raise the power"};
    case 0xFB:
        return {"无电子标签可操作", "no tag to operate on",
                "put the tag in the field; check the EPC and the mask that select it"};
    case 0xFC: return {"电子标签返回错误代码", "the tag returned an error code", ""};
    case 0xFD:
        return {"命令长度错误", "command length error", "shorten the data or the EPC"};
    case 0xFE: return {"不合法的命令", "illegal command", "the reader does not know this command"};
    case 0xFF: return {"参数错误", "parameter error", "a value is outside what the reader accepts"};
    // An empty CodeText marks an unknown code; described keys on its English text being empty.
    default: return {};
    }
}

std::string hex2(int v) {
    char b[8];
    // The mask keeps the output to two hex digits, so -1 prints as 0xFF.
    std::snprintf(b, sizeof b, "0x%02X", v & 0xFF);
    return b;
}

// Example: 0x30 gives "0x30 communication error (通讯错误)", while an unknown code gives the hex and
// the unknown text with no parentheses.
std::string described(int code, const CodeText& t, std::string_view unknown) {
    std::string s = hex2(code) + ' ';
    if (t.english.empty()) return s + std::string(unknown);
    s += t.english;
    s += " (";
    s += t.chinese;
    s += ')';
    return s;
}

}  // namespace

CodeText resultCodeText(int code) { return resultText(code); }

// A table separate from the result codes: tag error 0x04 is a memory lock, while result 0x04 is a
// full result memory.
CodeText tagErrorText(int code) {
    switch (code & 0xFF) {
    case 0x00:
        return {"其它错误 全部捕捉未被其它代码覆盖的错误", "other error: any error not covered by another code",
                ""};
    case 0x03:
        return {"存储器超限或不被支持的PC值 规定存储位置不存在或标签不支持PC值",
                "memory overrun or unsupported PC value: the location does not exist, or the tag does not "
                "support the PC value",
                "check the bank, the address and the count"};
    case 0x04:
        return {"存储器锁定 存储位置锁定或永久锁定，且不可写入",
                "memory locked: the location is locked or permanently locked and cannot be written",
                "give the access password; a permanent lock cannot be undone"};
    case 0x0B:
        return {"电源不足 标签电源不足，无法执行存储写入操作",
                "insufficient power: the tag has too little power to write its memory",
                "move the tag closer to the antenna, or raise the power"};
    case 0x0F:
        return {"非特定错误 标签不支持特定错误代码",
                "non-specific error: the tag does not support error-specific codes", ""};
    default: return {};
    }
}

// Any code not listed, unknown codes and the inventory statuses included, counts as ReaderRefused;
// 0xFB, no tag, does too.
Outcome classifyResult(int code) {
    switch (code & 0xFF) {
    case 0x00: return Outcome::Success;
    case 0x30: case 0x31: case 0x32: case 0x33: case 0x34: case 0x35: case 0x36: case 0x37: case 0x38:
    case 0xEE:
        return Outcome::LinkFailure;
    case 0xFC: return Outcome::TagError;
    default: return Outcome::ReaderRefused;
    }
}

// The statuses an inventory round ends with normally; 0xFB means no tag answered, so a round with
// no tags is still a valid empty answer.
bool isInventoryAnswer(int code) {
    switch (code & 0xFF) {
    case 0x01: case 0x02: case 0x03: case 0x04:
    case 0x15: case 0x16: case 0x17: case 0x18:
    case 0xFB:
        return true;
    default: return false;
    }
}

std::string describeResult(int code) { return described(code, resultText(code), "unknown result code"); }

std::string describeTagError(int code) { return described(code, tagErrorText(code), "unknown tag error code"); }

std::string failureLine(std::string_view what, int code, int tagError) {
    std::string line(what);
    line += ": result ";
    line += describeResult(code);
    std::string_view hint = resultText(code).hint;
    // -1 means no tag error; when one is given, its hint replaces the result's hint even if the
    // tag error has none.
    if (tagError != -1) {
        line += "; tag error ";
        line += describeTagError(tagError);
        hint = tagErrorText(tagError).hint;
    }
    // Example: 0x06 has no text and no hint, so the line ends at "unknown result code".
    if (!hint.empty()) {
        line += "; try: ";
        line += hint;
    }
    return line;
}

}  // namespace rq71::common
