// What a result code or a tag error code means: the console's Chinese text,
// the same in English, and what to try. Shared by the console, the
// command-line tool and the gateway, so that all of them name a code alike.
#pragma once

#include <string>
#include <string_view>

namespace rq71::common {

struct CodeText {
    std::string_view chinese;  // the console's text; empty for a code not in the table
    std::string_view english;  // empty for a code not in the table
    std::string_view hint;     // what to try; may be empty
};

// Library and reader result codes (the low byte is looked up).
CodeText resultCodeText(int code);
// Error codes a tag returns after the reader's status 0xFC.
CodeText tagErrorText(int code);

// How a result code ends an operation.
enum class Outcome {
    Success,        // 0
    LinkFailure,    // the link or the exchange failed: no usable reply
    ReaderRefused,  // the reader answered with a status other than success
    TagError,       // 0xFC: the tag answered with an error code
};
Outcome classifyResult(int code);

// Inventory statuses that carry (possibly no) tags: 0x01-0x04 and 0xFB for
// C1G2, 0x15-0x18 and 0xFB for ISO 18000-6B. They are answers, not failures.
bool isInventoryAnswer(int code);

// "0x30 communication error (通讯错误)"; a code outside the table gives
// "0x06 unknown result code".
std::string describeResult(int code);
std::string describeTagError(int code);

// One line for a failure: "<what>: result 0xFC the tag returned an error
// code (电子标签返回错误代码); tag error 0x04 memory locked: ... (存储器锁定 ...);
// try: ...". tagError -1 means none.
std::string failureLine(std::string_view what, int code, int tagError = -1);

}  // namespace rq71::common
