"""Checking and converting arguments before anything is sent.

Every check raises ValueError (TypeError for a value of the wrong kind), so
a command with a bad argument never reaches the reader.
"""

from __future__ import annotations

from enum import IntEnum
from typing import TypeVar, Union

BytesLike = Union[bytes, bytearray, memoryview, str]
"""Bytes, or hexadecimal text as a person types it ("E200 3412", "0xE2003412")."""

E = TypeVar("E", bound=IntEnum)

# A command frame is at most 255 bytes after its length byte.
MAX_FRAME = 255


def to_bytes(value: BytesLike, name: str, *, length: int | None = None, even: bool = False) -> bytes:
    """``value`` as bytes; hex text is accepted, with blanks between digits."""
    if isinstance(value, str):
        text = "".join(value.split())
        if text[:2] in ("0x", "0X"):
            text = text[2:]
        try:
            data = bytes.fromhex(text)
        except ValueError:
            raise ValueError(f"{name}: {value!r} is not hexadecimal bytes") from None
    elif isinstance(value, (bytes, bytearray, memoryview)):
        data = bytes(value)
    else:
        raise TypeError(f"{name} must be bytes or hex text, not {type(value).__name__}")
    if length is not None and len(data) != length:
        raise ValueError(f"{name} must be {length} bytes, not {len(data)}")
    if even and len(data) % 2:
        raise ValueError(f"{name} must be whole 16-bit words (an even number of bytes), not {len(data)} bytes")
    return data


def to_int(value: int, name: str, low: int, high: int, *, step: int = 1) -> int:
    """``value`` checked to be an int in ``low``..``high`` (and a multiple of ``step``)."""
    if isinstance(value, bool) or not isinstance(value, int):
        raise TypeError(f"{name} must be an int, not {type(value).__name__}")
    if not low <= value <= high:
        raise ValueError(f"{name} must be {low} to {high}, not {value}")
    if value % step:
        raise ValueError(f"{name} must be a multiple of {step}, not {value}")
    return int(value)


def to_byte(value: int, name: str) -> int:
    """``value`` checked to fit one byte."""
    return to_int(value, name, 0, 255)


def to_enum(value: int, enum: type[E], name: str) -> E:
    """``value`` as a member of ``enum`` (members and their int values are accepted)."""
    if isinstance(value, enum):
        return value
    if isinstance(value, bool) or not isinstance(value, int):
        raise TypeError(f"{name} must be a {enum.__name__}, not {type(value).__name__}")
    try:
        return enum(value)
    except ValueError:
        allowed = ", ".join(f"{m.name}={m.value}" for m in enum)
        raise ValueError(f"{name} must be one of {allowed}, not {value}") from None


def check_frame(command: str, length: int) -> None:
    """Refuses a command whose frame would be longer than a frame can be."""
    if length > MAX_FRAME:
        raise ValueError(
            f"{command}: the command would be {length} bytes long, more than the {MAX_FRAME} a frame holds; "
            "send less data or address the tag with a shorter EPC"
        )
