"""Texts for the library's result codes and the tags' error codes.

Every library call returns a result code: 0 is success, a few codes come
from the library itself (:data:`COMMUNICATION_ERROR` and the others below),
and every other value is the reader's status byte passed through. After the
reader status 0xFC the tag's own error code says what went wrong.

This module is the package's one table of these texts, in English and in
the Chinese the operator console shows.
"""

from __future__ import annotations

from typing import Final

__all__ = [
    "OK",
    "COMMUNICATION_ERROR",
    "CRC_ERROR",
    "PORT_ALREADY_OPEN",
    "INVALID_HANDLE",
    "REPLY_COMMAND_ERROR",
    "TAG_ERROR",
    "NO_TAG",
    "SETTING_NOT_SAVED",
    "LIBRARY_CODES",
    "result_text",
    "result_text_zh",
    "tag_error_text",
    "tag_error_text_zh",
]

OK: Final = 0x00
#: The port cannot be opened or configured, a write was short, or no
#: complete reply came in time.
COMMUNICATION_ERROR: Final = 0x30
#: The reply's CRC-16 does not check.
CRC_ERROR: Final = 0x31
PORT_ALREADY_OPEN: Final = 0x35
#: The link is not open, or the handle is outside both link ranges.
INVALID_HANDLE: Final = 0x37
#: The reply carries another command code; from the active-mode read: no data.
REPLY_COMMAND_ERROR: Final = 0xEE
#: Reader status: the tag answered with an error code of its own.
TAG_ERROR: Final = 0xFC
#: Reader status: no tag to operate on.
NO_TAG: Final = 0xFB
#: Reader status: the setting is in force but could not be stored; it is lost
#: when the reader is powered off.
SETTING_NOT_SAVED: Final = 0x13

#: The codes the library produces itself; every other code is a reader status.
LIBRARY_CODES: Final = frozenset(
    {COMMUNICATION_ERROR, CRC_ERROR, PORT_ALREADY_OPEN, INVALID_HANDLE, REPLY_COMMAND_ERROR}
)

# code: (English, Chinese)
_RESULTS: Final[dict[int, tuple[str, str]]] = {
    0x00: ("success", ""),
    0x01: ("inventory ended before the scan time ran out", "询查时间结束前返回"),
    0x02: ("the scan time ran out before the inventory ended", "指定的询查时间溢出"),
    0x03: ("more frames follow", "本条消息之后，还有消息"),
    0x04: ("the reader's memory for results is full", "读写模块存储空间已满"),
    0x05: ("wrong access password", "访问密码错误"),
    0x09: ("wrong kill password", "销毁密码错误"),
    0x0A: ("the kill password must not be all zero", "销毁密码不能为全0"),
    0x0B: ("the tag does not support this command", "电子标签不支持该命令"),
    0x0C: ("the access password must not be all zero for this command", "对该命令，访问密码不能为全0"),
    0x0D: ("the tag is already read-protected", "电子标签已经被设置了读保护，不能再次设置"),
    0x0E: ("the tag is not read-protected, so it needs no unlocking", "电子标签没有被设置读保护，不需要解锁"),
    0x10: ("some bytes are locked; the write failed", "有字节空间被锁定，写入失败"),
    0x11: ("cannot lock", "不能锁定"),
    0x12: ("already locked, cannot lock again", "已经锁定，不能再次锁定"),
    0x13: (
        "saving the setting failed; it holds until the reader is powered off",
        "参数保存失败,但设置的值在读写模块断电前有效",
    ),
    0x14: ("cannot adjust", "无法调整"),
    0x15: ("6B inventory ended before the scan time ran out", "询查时间结束前返回"),
    0x16: ("the scan time ran out before the 6B inventory ended", "指定的询查时间溢出"),
    0x17: ("more 6B frames follow", "本条消息之后，还有消息"),
    0x18: ("the reader's memory for 6B results is full", "读写模块存储空间已满"),
    0x19: (
        "the tag does not support the command, or the access password must not be 0",
        "电子不支持该命令或者访问密码不能为0",
    ),
    0x30: ("communication error: the port is unusable or no complete reply came in time", "通讯错误"),
    0x31: ("the reply's CRC does not check", "CRC校验错误"),
    0x32: ("the reply has a wrong length", "返回数据长度有错误"),
    0x33: ("communication busy, the device is executing another command", "通讯繁忙，设备正在执行其他指令"),
    0x34: ("busy, a command is executing", "繁忙，指令正在执行"),
    0x35: ("the port is already open", "端口已打开"),
    0x36: ("the port is already closed", "端口已关闭"),
    0x37: ("invalid handle: the link is not open", "无效句柄"),
    0x38: ("invalid port", "无效端口"),
    0xEE: ("the reply carries another command code", "返回指令错误"),
    0xFA: ("a tag is there but communication with it is poor", "有电子标签，但通信不畅，无法操作"),
    0xFB: ("no tag to operate on", "无电子标签可操作"),
    0xFC: ("the tag returned an error code", "电子标签返回错误代码"),
    0xFD: ("command length error", "命令长度错误"),
    0xFE: ("illegal command", "不合法的命令"),
    0xFF: ("parameter error", "参数错误"),
}

_TAG_ERRORS: Final[dict[int, tuple[str, str]]] = {
    0x00: ("other error, not covered by another code", "其它错误 全部捕捉未被其它代码覆盖的错误"),
    0x03: (
        "memory overrun or unsupported PC value: the location does not exist",
        "存储器超限或不被支持的PC值 规定存储位置不存在或标签不支持PC值",
    ),
    0x04: (
        "memory locked: the location is locked or permanently locked and cannot be written",
        "存储器锁定 存储位置锁定或永久锁定，且不可写入",
    ),
    0x0B: ("insufficient power: the tag has too little power to write its memory", "电源不足 标签电源不足，无法执行存储写入操作"),
    0x0F: ("non-specific error: the tag gives no specific error codes", "非特定错误 标签不支持特定错误代码"),
}


def result_text(code: int) -> str:
    """English text for a result code (library code or reader status)."""
    entry = _RESULTS.get(code)
    return entry[0] if entry else f"reader status 0x{code:02X} of unknown meaning"


def result_text_zh(code: int) -> str:
    """The console's Chinese text for a result code, empty when it has none."""
    entry = _RESULTS.get(code)
    return entry[1] if entry else ""


def tag_error_text(error_code: int) -> str:
    """English text for a tag's error code (given after the reader status 0xFC)."""
    entry = _TAG_ERRORS.get(error_code)
    return entry[0] if entry else f"tag error 0x{error_code:02X} of unknown meaning"


def tag_error_text_zh(error_code: int) -> str:
    """The console's Chinese text for a tag's error code, empty when it has none."""
    entry = _TAG_ERRORS.get(error_code)
    return entry[1] if entry else ""
