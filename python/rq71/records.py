"""Enums and frozen dataclasses for what goes to and comes from the reader."""

from __future__ import annotations

from collections.abc import Iterator, Sequence
from dataclasses import dataclass
from enum import Enum, IntEnum
from typing import Generic, TypeVar, overload

__all__ = [
    "Bank",
    "Band",
    "BaudRate",
    "LockTarget",
    "LockAction",
    "WorkMode",
    "Output",
    "ReportArea",
    "Hopping",
    "Condition",
    "ReaderInfo",
    "Tag",
    "Inventory",
    "WiegandSettings",
    "WorkModeSettings",
    "WorkModeParameters",
]

T = TypeVar("T")


class Bank(IntEnum):
    """EPC C1G2 memory bank."""

    RESERVED = 0
    """Kill password (words 0-1) and access password (words 2-3)."""
    EPC = 1
    TID = 2
    USER = 3


class Band(IntEnum):
    """Frequency band; each has 64 channels numbered 0 to 63."""

    USER = 0
    CHINESE_2 = 1
    US = 2
    KOREAN = 3
    EU = 4

    def frequency_mhz(self, channel: int) -> float:
        """Centre frequency of ``channel`` (0-63) in this band, in MHz."""
        if not 0 <= channel <= 63:
            raise ValueError(f"channel must be 0 to 63, not {channel}")
        first, step = _BAND_PLAN[self]
        return round(first + step * channel, 3)


_BAND_PLAN = {
    Band.USER: (902.6, 0.4),
    Band.CHINESE_2: (920.125, 0.25),
    Band.US: (902.75, 0.5),
    Band.KOREAN: (917.1, 0.2),
    Band.EU: (865.1, 0.2),
}


class BaudRate(IntEnum):
    """Serial bit rate; the value is the reader's code for it."""

    B9600 = 0
    B19200 = 1
    B38400 = 2
    B56000 = 4
    B57600 = 5
    B115200 = 6

    @property
    def bits_per_second(self) -> int:
        """The bit rate, e.g. 57600."""
        return int(self.name[1:])

    @classmethod
    def of(cls, rate: int | BaudRate) -> BaudRate:
        """The member for a bit rate given as a number (57600) or a member.

        Raises ValueError for a rate the reader does not offer.
        """
        if isinstance(rate, BaudRate):
            return rate
        if isinstance(rate, bool) or not isinstance(rate, int):
            raise TypeError(f"baud must be a bit rate such as 57600, not {rate!r}")
        for member in cls:
            if member.bits_per_second == rate:
                return member
        offered = ", ".join(str(m.bits_per_second) for m in cls)
        raise ValueError(f"baud {rate} is not offered; the reader offers {offered}")


class LockTarget(IntEnum):
    """What :meth:`rq71.Reader.lock` locks."""

    KILL_PASSWORD = 0
    ACCESS_PASSWORD = 1
    EPC = 2
    TID = 3
    USER = 4


class LockAction(IntEnum):
    """Lock action. For the passwords it governs reading and writing them,
    for the banks writing them."""

    UNLOCKED = 0
    """Readable and writable (banks: writable) without the access password."""
    PERMANENTLY_UNLOCKED = 1
    """As UNLOCKED, for good."""
    LOCKED = 2
    """Only with the access password."""
    PERMANENTLY_LOCKED = 3
    """Never (passwords: neither readable nor writable; banks: not writable)."""


class WorkMode(IntEnum):
    """How the reader works: answering commands, or inventorying on its own."""

    ANSWER = 0
    ACTIVE = 1
    TRIGGER_LOW = 2
    """Inventories while the trigger input is low."""
    TRIGGER_HIGH = 3
    """Inventories while the trigger input is high."""


class Output(Enum):
    """Where a reader in active or trigger mode reports tags."""

    WIEGAND = "wiegand"
    SERIAL = "serial"
    """RS232/RS485 frames."""
    XYLOR = "xylor"
    """The XYLOR RS485 format."""


class ReportArea(IntEnum):
    """What a reader in active or trigger mode reports."""

    RESERVED = 0
    EPC = 1
    TID = 2
    USER = 3
    MULTI_TAG = 4
    SINGLE_TAG = 5
    EAS = 6


class Hopping(IntEnum):
    """Frequency-hopping mode."""

    RANDOM = 0
    ADAPTIVE = 1


class Condition(IntEnum):
    """How the ISO 18000-6B conditional inventory compares tag bytes with
    the pattern."""

    EQUAL = 0
    DIFFERENT = 1
    GREATER = 2
    LESS = 3


@dataclass(frozen=True)
class ReaderInfo:
    """What the reader reports about itself (:meth:`rq71.Reader.info`)."""

    address: int
    """The answering reader's bus address."""
    version: tuple[int, int]
    """Firmware version, (major, minor)."""
    reader_type: int
    protocols: int
    """Air-protocol flags; see :attr:`supports_6b`."""
    band: Band | int
    """The frequency band; an int for a band code this package does not know."""
    min_channel: int
    max_channel: int
    power_dbm: int
    scan_time_ms: int
    """The longest time one inventory may take."""

    @property
    def supports_6b(self) -> bool:
        """Whether the reader supports ISO 18000-6B besides EPC C1G2."""
        return bool(self.protocols & 0x02)

    @property
    def frequencies_mhz(self) -> tuple[float, float] | None:
        """Lowest and highest channel frequency in MHz, None for an unknown band."""
        if not isinstance(self.band, Band):
            return None
        return self.band.frequency_mhz(self.min_channel), self.band.frequency_mhz(self.max_channel)


@dataclass(frozen=True)
class Tag:
    """One tag found by an EPC C1G2 inventory."""

    epc: bytes
    """The tag's EPC; empty in a TID inventory, where :attr:`tid` holds what
    the reader reported instead."""
    count: int = 1
    """How many times the reader reported the tag in the round."""
    tid: bytes | None = None
    """The TID words asked for, in a TID inventory; None otherwise."""


@dataclass(frozen=True)
class Inventory(Sequence[T], Generic[T]):
    """The result of one inventory round: a sequence of what was found.

    ``complete`` is False when the reader stopped early: its scan time ran
    out or its memory for results filled up, so more tags may be there.
    """

    items: tuple[T, ...] = ()
    complete: bool = True

    @overload
    def __getitem__(self, index: int) -> T: ...

    @overload
    def __getitem__(self, index: slice) -> tuple[T, ...]: ...

    def __getitem__(self, index: int | slice) -> T | tuple[T, ...]:
        return self.items[index]

    def __len__(self) -> int:
        return len(self.items)

    def __iter__(self) -> Iterator[T]:
        return iter(self.items)


@dataclass(frozen=True)
class WiegandSettings:
    """Wiegand output format and timing."""

    wiegand34: bool = False
    """Wiegand 34 (True) or Wiegand 26 (False)."""
    low_byte_first: bool = False
    data_interval_ms: int = 300
    """Between two outputs; a multiple of 10, 0 to 2550."""
    pulse_width_us: int = 100
    """A multiple of 10, 10 to 2550."""
    pulse_interval_us: int = 1500
    """A multiple of 100, 100 to 25500."""


@dataclass(frozen=True)
class WorkModeSettings:
    """The work-mode block: how the reader works and what it reports on its own."""

    mode: WorkMode = WorkMode.ANSWER
    iso6b: bool = False
    """Report ISO 18000-6B tags (True) or EPC C1G2 tags (False)."""
    output: Output = Output.WIEGAND
    buzzer: bool = True
    byte_address: bool = False
    """``start_address`` is a byte address (True) or a word address (False)."""
    area: ReportArea = ReportArea.EPC
    start_address: int = 0
    word_count: int = 1
    """Words to read, 1 to 32."""
    filter_time_s: int = 0
    """Single-tag filter time in seconds, 0 to 255."""

    def to_bytes(self) -> bytes:
        """The six bytes of the block as the reader takes them."""
        state = (
            (0x01 if self.iso6b else 0)
            | (0x02 if self.output is not Output.WIEGAND else 0)
            | (0x00 if self.buzzer else 0x04)
            | (0x08 if self.byte_address else 0)
            | (0x10 if self.output is Output.XYLOR else 0)
        )
        return bytes([self.mode, state, self.area, self.start_address, self.word_count, self.filter_time_s])

    @classmethod
    def from_bytes(cls, block: bytes) -> WorkModeSettings:
        """The settings from the six bytes of a block.

        Raises ValueError for a mode or area this package does not know.
        """
        if len(block) != 6:
            raise ValueError(f"a work-mode block has 6 bytes, not {len(block)}")
        mode, state, area, start, words, filter_time = block
        if not state & 0x02:
            output = Output.WIEGAND
        else:
            output = Output.XYLOR if state & 0x10 else Output.SERIAL
        return cls(
            mode=WorkMode(mode),
            iso6b=bool(state & 0x01),
            output=output,
            buzzer=not state & 0x04,
            byte_address=bool(state & 0x08),
            area=ReportArea(area),
            start_address=start,
            word_count=words,
            filter_time_s=filter_time,
        )


@dataclass(frozen=True)
class WorkModeParameters:
    """Everything :meth:`rq71.Reader.work_mode` reads back."""

    wiegand: WiegandSettings
    work_mode: WorkModeSettings
    accuracy: int
    """EAS test accuracy, 0 to 8."""
    offset_time_ms: int
    """XYLOR response offset time, 0 to 100 ms."""
