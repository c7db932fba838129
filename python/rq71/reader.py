"""The :class:`Reader`: one link to a reader, one method per reader command."""

from __future__ import annotations

import ipaddress
import os
import time
import weakref
from collections.abc import Collection, Iterator
from ctypes import Array, byref, c_int, c_ubyte, memmove
from types import TracebackType
from typing import Any, Final

from . import codes
from ._convert import E, BytesLike, check_frame, to_byte, to_bytes, to_enum, to_int
from ._library import LOCK, call, library
from .errors import LinkError, LinkSuperseded, ReaderError, SettingNotSaved, error_for
from .records import (
    Band,
    Bank,
    BaudRate,
    Condition,
    Hopping,
    Inventory,
    LockAction,
    LockTarget,
    ReaderInfo,
    Tag,
    WiegandSettings,
    WorkModeParameters,
    WorkModeSettings,
)

__all__ = ["Reader", "ANY_READER"]

#: The bus address every reader answers.
ANY_READER: Final = 0xFF

_NO_PASSWORD: Final = bytes(4)
_REPLY_CAPACITY: Final = 5000  # the library's reply buffers
_FRAME_DATA: Final = 250  # data bytes one reply frame can carry
_ID_6B: Final = 8
_INVENTORY_STATUSES: Final = frozenset({0x01, 0x02, 0x03, 0x04})
_INVENTORY_6B_STATUSES: Final = frozenset({0x15, 0x16, 0x17, 0x18, codes.NO_TAG})
_DEVICE_COMS: Final = range(255, 12, -1)  # COM numbers lent to devices; 1-12 stay for auto()

# Link bookkeeping, all under LOCK.
_open_links: dict[int, Reader] = {}  # handle -> the reader that opened it
_tcp_generation = 0  # bumped by every TCP open that took over reception
_tcp_current: tuple[int, str] = (0, "")  # generation and "host:port" of the receiving link
_tcp_doubt = ""  # "host:port" of a failed TCP open that may have taken over reception
_scan_time_of: weakref.ReferenceType[Reader] | None = None  # whose scan time the library waits with
_SCRATCH: Final = (c_ubyte * _REPLY_CAPACITY)()  # active-mode bytes taken out of the library
_scratch_length = c_int(0)


def _buffer(size: int, data: bytes = b"") -> Array[c_ubyte]:
    buf = (c_ubyte * max(size, len(data), 1))()
    memmove(buf, data, len(data))
    return buf


def _password(password: BytesLike, name: str = "password") -> Array[c_ubyte]:
    return _buffer(4, to_bytes(password, name, length=4))


def _mask(epc: bytes, mask: tuple[int, int] | None) -> tuple[int, int, int]:
    """MaskFlag, MaskAdr, MaskLen for an optional (byte address, byte count) mask."""
    if mask is None:
        return 0, 0, 0
    if not isinstance(mask, tuple) or len(mask) != 2:
        raise TypeError("mask must be a (byte address, byte count) pair within the EPC")
    start = to_byte(mask[0], "mask address")
    count = to_int(mask[1], "mask length", 1, 255)
    if start + count > len(epc):
        raise ValueError(f"mask bytes {start}..{start + count - 1} lie outside the {len(epc)}-byte EPC")
    return 1, start, count


def _tid_args(tid: tuple[int, int] | None) -> tuple[int, int, int]:
    """TIDFlag, AdrTID and LenTID for an optional (word address, word count)."""
    if tid is None:
        return 0, 0, 0
    if not isinstance(tid, tuple) or len(tid) != 2:
        raise TypeError("tid must be a (word address, word count) pair")
    return 1, to_byte(tid[0], "tid word address"), to_int(tid[1], "tid word count", 1, 120)


class Reader:
    """One link to an RQ71-C reader, over a serial port or TCP.

    Open one with :meth:`serial`, :meth:`tcp` or :meth:`auto`; use it as a
    context manager, or call :meth:`close`. Each command is a method; every
    failure raises a :class:`rq71.ReaderError`, and arguments that cannot be
    sent raise ValueError or TypeError before anything goes out.

    Bytes (EPCs, TIDs, 6B identifiers, data, passwords) are ``bytes``; hex
    text such as ``"E200 3412"`` is accepted wherever bytes go in. A tag is
    addressed by its ``epc`` (None sends no EPC and leaves the choice of tag
    to the reader), optionally narrowed by a ``mask``: a (byte address,
    byte count) pair, so that only that part of the EPC must match.
    Passwords are 4 bytes; all zero means none.

    One exchange at a time: the library runs one command at a time in the
    process and receives on one TCP link at a time, the most recently
    opened one. This package serialises its calls with a lock, so readers
    may be used from several threads, and a command on a TCP reader that a
    later-opened one has superseded raises :class:`rq71.LinkSuperseded`
    instead of timing out.
    """

    def __init__(self, handle: int, address: int, kind: str, where: str, *, _generation: int = 0) -> None:
        """Use :meth:`serial`, :meth:`tcp` or :meth:`auto` to open a reader."""
        self._handle = handle
        self._address = address
        self._kind = kind
        self._where = where
        self._generation = _generation
        self._closed = False

    # ---- opening and closing ------------------------------------------

    @classmethod
    def serial(
        cls,
        com: int | None = None,
        *,
        device: str | None = None,
        baud: int | BaudRate = 57600,
        address: int = ANY_READER,
    ) -> Reader:
        """Opens a serial link once a reader answers on it.

        Give either ``com``, a COM number 1-255 (COM n is the device named by
        the environment variable ``RQ71_C_COMn``, else ``/dev/ttyS<n-1>``),
        or ``device``, a device path such as ``"/dev/ttyUSB0"``. ``baud`` is
        the bit rate (57600 or a :class:`BaudRate`). ``address`` is the bus
        address commands go to; the default, 0xFF, takes the address of the
        reader that answered. Raises :class:`rq71.LinkError` when the port
        cannot be opened, is already open, or no reader answers.
        """
        code = BaudRate.of(baud)
        target = to_byte(address, "address")
        if (com is None) == (device is None):
            raise ValueError("give either com=N or device='/dev/...'")
        if com is not None:
            number = to_int(com, "com", 1, 255)
            with LOCK:
                return cls._open_com(number, code, target, f"COM{number}")
        if not isinstance(device, str) or not device:
            raise TypeError("device must be a device path such as '/dev/ttyUSB0'")
        if not os.path.exists(device):
            raise LinkError(f"{device} does not exist", code=codes.COMMUNICATION_ERROR, command="open")
        with LOCK:
            library()
            # The library opens COM n as $RQ71_C_COMn; lend it a free number
            # for the open only.
            for number in _DEVICE_COMS:
                variable = f"RQ71_C_COM{number}"
                if number in _open_links or variable in os.environ:
                    continue
                os.environ[variable] = device
                try:
                    return cls._open_com(number, code, target, device)
                except LinkError as e:
                    if e.code != codes.PORT_ALREADY_OPEN:  # opened outside this package: next number
                        raise
                finally:
                    del os.environ[variable]
            raise LinkError(f"no free COM number to open {device} with", command="open")

    @classmethod
    def _open_com(cls, number: int, baud: BaudRate, address: int, where: str) -> Reader:
        answering = c_ubyte(ANY_READER)
        handle = c_int(-1)
        rc = call("OpenComPort", number, byref(answering), int(baud), byref(handle))
        if rc:
            raise _open_error(rc, f"{where} at {baud.bits_per_second} bit/s")
        return cls._register(handle.value, address, answering.value, "serial", where)

    @classmethod
    def auto(cls, *, baud: int | BaudRate = 57600, address: int = ANY_READER) -> Reader:
        """Opens the first of COM1 to COM12, not open yet, where a reader
        answers at ``baud``. ``address`` as for :meth:`serial`."""
        code = BaudRate.of(baud)
        target = to_byte(address, "address")
        with LOCK:
            answering = c_ubyte(ANY_READER)
            port = c_int(-1)
            handle = c_int(-1)
            rc = call("AutoOpenComPort", byref(port), byref(answering), int(code), byref(handle))
            if rc:
                raise _open_error(rc, f"COM1 to COM12 at {code.bits_per_second} bit/s")
            return cls._register(handle.value, target, answering.value, "serial", f"COM{port.value}")

    @classmethod
    def tcp(cls, host: str, port: int, *, address: int = ANY_READER) -> Reader:
        """Opens a TCP link to the reader's network module once the reader
        answers through it.

        ``host`` is a dotted IPv4 address (names are not resolved), ``port``
        the module's TCP port, 1024-65535; no two TCP links of a process may
        use the same port. Opening a TCP link supersedes the TCP link opened
        before it (see the class notes). Raises :class:`rq71.LinkError` when
        nothing answers.
        """
        global _tcp_generation, _tcp_current, _tcp_doubt
        if not isinstance(host, str):
            raise TypeError("host must be a dotted IPv4 address such as '127.0.0.1'")
        try:
            ipaddress.IPv4Address(host)
        except ValueError:
            raise ValueError(f"host must be a dotted IPv4 address, not {host!r}") from None
        number = to_int(port, "port", 1024, 65535)
        target = to_byte(address, "address")
        where = f"{host}:{number}"
        with LOCK:
            answering = c_ubyte(ANY_READER)
            handle = c_int(-1)
            rc = call("OpenNetPort", number, host.encode("ascii"), byref(answering), byref(handle))
            if rc == codes.COMMUNICATION_ERROR:
                # A connection that got no answer took over reception all the
                # same; one that failed to connect did not. Which one is not told.
                _tcp_doubt = where
            if rc:
                raise _open_error(rc, where)
            call("ReadActiveModeData", _SCRATCH, byref(_scratch_length), number)  # the probe's reply
            _tcp_generation += 1
            _tcp_current = (_tcp_generation, where)
            _tcp_doubt = ""
            return cls._register(handle.value, target, answering.value, "tcp", where, _tcp_generation)

    @classmethod
    def _register(
        cls, handle: int, address: int, answering: int, kind: str, where: str, generation: int = 0
    ) -> Reader:
        global _scan_time_of
        reader = cls(handle, answering if address == ANY_READER else address, kind, where, _generation=generation)
        _open_links[handle] = reader
        _scan_time_of = weakref.ref(reader)  # the open's probe set it
        return reader

    def close(self) -> None:
        """Closes the link. Closing a closed reader does nothing."""
        with LOCK:
            if self._closed:
                return
            if _open_links.get(self._handle) is self:
                rc = call("CloseNetPort" if self._kind == "tcp" else "CloseSpecComPort", self._handle)
                if rc:
                    raise error_for(rc, command="close")
                del _open_links[self._handle]
            self._closed = True

    def __enter__(self) -> Reader:
        return self

    def __exit__(
        self, exc_type: type[BaseException] | None, exc: BaseException | None, tb: TracebackType | None
    ) -> None:
        self.close()

    def __repr__(self) -> str:
        state = "closed" if self._closed else f"address 0x{self._address:02X}"
        return f"<rq71.Reader {self._kind} {self._where} {state}>"

    @property
    def address(self) -> int:
        """The bus address commands go to."""
        return self._address

    @property
    def link(self) -> str:
        """Where the link goes: "COM3", a device path, or "host:port"."""
        return self._where

    @property
    def is_tcp(self) -> bool:
        """Whether this is a TCP link."""
        return self._kind == "tcp"

    @property
    def port_handle(self) -> int:
        """The library's handle of the link: the COM number, or the TCP port."""
        return self._handle

    @property
    def closed(self) -> bool:
        """Whether :meth:`close` has been called."""
        return self._closed

    # ---- running commands ------------------------------------------------

    def _usable(self, command: str) -> None:
        if self._closed:
            raise LinkError("the link is closed", command=command)
        if self._kind == "tcp" and self._generation != _tcp_current[0]:
            raise LinkSuperseded(
                f"replies on {self._where} no longer reach this process: the TCP link to "
                f"{_tcp_current[1]} opened later took over reception; close this reader and open it again",
                command=command,
            )

    def _run(
        self, command: str, function: str, *args: Any, error: c_int | None = None, ok: Collection[int] = (0,)
    ) -> int:
        """Runs one library command on this link; returns its code when in
        ``ok``, raises for any other."""
        global _tcp_doubt
        with LOCK:
            self._usable(command)
            rc = call(function, *args)
            if self._kind == "tcp":
                # The reply stays in the library's TCP buffer, where the next
                # active_data() would hand it out as if the reader had sent it
                # on its own.
                call("ReadActiveModeData", _SCRATCH, byref(_scratch_length), self._handle)
            if self._kind == "tcp" and _tcp_doubt:
                if rc == codes.COMMUNICATION_ERROR:
                    raise LinkSuperseded(
                        f"no reply on {self._where}; the failed open of {_tcp_doubt} may have taken over "
                        "reception: close this reader and open it again",
                        code=rc,
                        command=command,
                    )
                if rc not in codes.LIBRARY_CODES:
                    _tcp_doubt = ""  # a reply came, so this link still receives
        if rc in ok:
            return rc
        raise error_for(rc, command=command, error_code=error.value if error is not None else None)

    def _tag_run(self, command: str, function: str, *args: Any, ok: Collection[int] = (0,)) -> int:
        """Runs a tag command: the address first, then ``args``, the tag's
        error code and the link; a tag error raises with its code."""
        err = c_int(-1)
        return self._run(command, function, self._adr(), *args, byref(err), self._handle, error=err, ok=ok)

    def _adr(self) -> Any:
        return byref(c_ubyte(self._address))

    def _status(self, command: str, function: str, *args: Any) -> None:
        self._run(command, function, self._adr(), *args, self._handle)

    # ---- reader information and settings --------------------------------

    def info(self) -> ReaderInfo:
        """The reader's firmware version, type, protocols, band and channels,
        power and scan time."""
        adr = c_ubyte(self._address)
        version = _buffer(2)
        flags = _buffer(2)
        kind, dmax, dmin, power, scan = (c_ubyte() for _ in range(5))
        self._run(
            "info", "GetReaderInformation", byref(adr), version, byref(kind), flags, byref(dmax), byref(dmin),
            byref(power), byref(scan), self._handle,
        )
        self._owns_scan_time()
        code = (dmax.value >> 6) * 4 + (dmin.value >> 6)
        band: Band | int = _known(Band, code)
        return ReaderInfo(
            address=adr.value,
            version=(version[0], version[1]),
            reader_type=kind.value,
            protocols=flags[0],
            band=band,
            min_channel=dmin.value & 0x3F,
            max_channel=dmax.value & 0x3F,
            power_dbm=power.value,
            scan_time_ms=scan.value * 100,
        )

    def _owns_scan_time(self) -> None:
        global _scan_time_of
        _scan_time_of = weakref.ref(self)

    def set_frequency(self, band: Band | int, min_channel: int, max_channel: int) -> None:
        """Sets the band and the range of channels (0-63) the reader hops over;
        ``min_channel == max_channel`` pins it to one channel."""
        b = to_enum(band, Band, "band")
        low = to_int(min_channel, "min_channel", 0, 63)
        high = to_int(max_channel, "max_channel", 0, 63)
        if low > high:
            raise ValueError(f"min_channel {low} is above max_channel {high}")
        dmax = c_ubyte(((b >> 2) << 6) | high)
        dmin = c_ubyte(((b & 0x03) << 6) | low)
        self._status("set_frequency", "Writedfre", byref(dmax), byref(dmin))

    def set_address(self, new_address: int) -> None:
        """Gives the reader a new bus address (0x00-0xFE); later commands go to it.

        When the reader applies it but cannot store it, the reader keeps it
        until power-off, this reader object uses it, and
        :class:`rq71.SettingNotSaved` is raised.
        """
        value = to_int(new_address, "new_address", 0x00, 0xFE)
        new = c_ubyte(value)
        rc = self._run(
            "set_address", "WriteComAdr", self._adr(), byref(new), self._handle, ok=(0, codes.SETTING_NOT_SAVED)
        )
        self._address = value
        if rc == codes.SETTING_NOT_SAVED:
            raise SettingNotSaved(rc, command="set_address")

    def set_scan_time(self, ms: int) -> None:
        """Sets the longest time one inventory may take, a multiple of 100 ms;
        later inventories wait that long for their reply."""
        units = to_int(ms, "ms", 0, 25500, step=100) // 100
        value = c_ubyte(units)
        try:
            self._status("set_scan_time", "WriteScanTime", byref(value))
        except SettingNotSaved:
            self.info()  # in force until power-off all the same
            raise
        self.info()  # the library waits with the time it read last

    def set_baud(self, baud: int | BaudRate) -> None:
        """Sets the reader's serial bit rate. On a serial link this link
        follows it at once, even when the reader refuses (then open the
        port again at the old rate)."""
        value = c_ubyte(BaudRate.of(baud))
        self._status("set_baud", "Writebaud", byref(value))

    def set_power(self, dbm: int) -> None:
        """Sets the RF output power in dBm."""
        self._status("set_power", "SetPowerDbm", to_byte(dbm, "dbm"))

    def buzzer_and_led(self, control1: int, control2: int, control3: int) -> None:
        """Sends the three buzzer and LED bytes; their meaning is the reader's."""
        self._status(
            "buzzer_and_led", "BuzzerAndLEDControl",
            to_byte(control1, "control1"), to_byte(control2, "control2"), to_byte(control3, "control3"),
        )

    def set_relays(self, relay1: bool, relay2: bool) -> None:
        """Pulls each relay in (True) or releases it (False)."""
        self._status("set_relays", "SetRelay", (1 if relay1 else 0) | (2 if relay2 else 0))

    # ---- work mode, outputs and hopping ---------------------------------

    def set_wiegand(self, settings: WiegandSettings) -> None:
        """Sets the Wiegand output format and timing."""
        if not isinstance(settings, WiegandSettings):
            raise TypeError("settings must be a WiegandSettings")
        fmt = (1 if settings.wiegand34 else 0) | (2 if settings.low_byte_first else 0)
        interval = to_int(settings.data_interval_ms, "data_interval_ms", 0, 2550, step=10) // 10
        width = to_int(settings.pulse_width_us, "pulse_width_us", 10, 2550, step=10) // 10
        gap = to_int(settings.pulse_interval_us, "pulse_interval_us", 100, 25500, step=100) // 100
        self._status("set_wiegand", "SetWGParameter", fmt, interval, width, gap)

    def set_work_mode(self, settings: WorkModeSettings) -> None:
        """Sets the work-mode block: answer, active or trigger mode and what
        the reader then reports, and where."""
        if not isinstance(settings, WorkModeSettings):
            raise TypeError("settings must be a WorkModeSettings")
        to_byte(settings.start_address, "start_address")
        to_int(settings.word_count, "word_count", 1, 32)
        to_byte(settings.filter_time_s, "filter_time_s")
        self._status("set_work_mode", "SetWorkMode", _buffer(6, settings.to_bytes()))

    def work_mode(self) -> WorkModeParameters:
        """Reads the Wiegand settings, the work-mode block, the EAS accuracy
        and the offset time."""
        reply = _buffer(_FRAME_DATA)
        self._status("work_mode", "GetWorkModeParameter", reply)
        data = bytes(reply[:12])
        return WorkModeParameters(
            wiegand=WiegandSettings(
                wiegand34=bool(data[0] & 1),
                low_byte_first=bool(data[0] & 2),
                data_interval_ms=data[1] * 10,
                pulse_width_us=data[2] * 10,
                pulse_interval_us=data[3] * 100,
            ),
            work_mode=WorkModeSettings.from_bytes(data[4:10]),
            accuracy=data[10],
            offset_time_ms=data[11],
        )

    def set_accuracy(self, accuracy: int) -> None:
        """Sets the EAS test accuracy, 0-8."""
        self._status("set_accuracy", "SetAccuracy", to_int(accuracy, "accuracy", 0, 8))

    def set_offset_time(self, ms: int) -> None:
        """Sets the XYLOR response offset time, 0-100 ms."""
        self._status("set_offset_time", "SetOffsetTime", to_int(ms, "ms", 0, 100))

    def set_hopping(self, mode: Hopping | int) -> None:
        """Sets the frequency-hopping mode."""
        self._status("set_hopping", "SetFhssMode", int(to_enum(mode, Hopping, "mode")))

    def hopping(self) -> Hopping | int:
        """The frequency-hopping mode in force (an int for a mode this
        package does not know)."""
        mode = c_ubyte()
        self._status("hopping", "GetFhssMode", byref(mode))
        return _known(Hopping, mode.value)

    def trigger_time(self) -> int:
        """The trigger time in force, in seconds."""
        value = c_ubyte(255)  # 255 asks without changing
        self._status("trigger_time", "SetTriggerTime", byref(value))
        return value.value

    def set_trigger_time(self, seconds: int) -> int:
        """Sets how long a trigger stays in effect, 0-254 s; returns the time
        the reader reports in force."""
        value = c_ubyte(to_int(seconds, "seconds", 0, 254))
        self._status("set_trigger_time", "SetTriggerTime", byref(value))
        return value.value

    def active_data(self) -> bytes:
        """The bytes a reader in active or trigger mode has sent on its own
        since the last call or command; empty when none came. They are raw:
        the caller splits them into frames. A serial link hands over at most
        1000 bytes and drops the rest; a TCP link up to 5000, and whatever
        came before a command is dropped by it."""
        length = c_int(0)
        with LOCK:
            self._usable("active_data")
            rc = call("ReadActiveModeData", _SCRATCH, byref(length), self._handle)
            data = bytes(_SCRATCH[: length.value]) if rc == 0 else b""
        if rc not in (0, codes.REPLY_COMMAND_ERROR):
            raise error_for(rc, command="active_data")
        return data

    # ---- EPC C1G2 inventory and memory ----------------------------------

    def inventory(self, tid: tuple[int, int] | None = None) -> Inventory[Tag]:
        """One inventory round: the EPC C1G2 tags in the field.

        With ``tid=(word_address, word_count)`` the reader reports those TID
        words of each tag instead of its EPC (in :attr:`Tag.tid`). The round
        waits up to the reader's scan time.
        """
        flag, start, words = _tid_args(tid)
        records = _buffer(_REPLY_CAPACITY)
        total = c_int(0)
        count = c_int(0)
        with LOCK:
            self._usable("inventory")
            owner = _scan_time_of() if _scan_time_of else None
            if owner is not self:
                self.info()  # the library waits with the scan time it read last, on any link
            rc = self._run(
                "inventory", "Inventory_G2", self._adr(), start, words, flag, records, byref(total), byref(count),
                self._handle, ok=_INVENTORY_STATUSES | {0, codes.NO_TAG},
            )
        seen: dict[bytes, int] = {}
        data = bytes(records[: total.value])
        at = 0
        while at < len(data):
            n = data[at]
            seen[data[at + 1: at + 1 + n]] = seen.get(data[at + 1: at + 1 + n], 0) + 1
            at += 1 + n
        tags = tuple(
            Tag(epc=b"", count=c, tid=record) if flag else Tag(epc=record, count=c) for record, c in seen.items()
        )
        return Inventory(tags, complete=rc in (0, 0x01, codes.NO_TAG))

    def watch(self, interval: float = 1.0, *, tid: tuple[int, int] | None = None) -> Iterator[Inventory[Tag]]:
        """Inventory rounds, one every ``interval`` seconds, for as long as
        the loop runs::

            for round in reader.watch(0.5):
                if any(tag.epc == wanted for tag in round):
                    break

        Nothing is sent once the loop ends. ``tid`` as for :meth:`inventory`.
        """
        if isinstance(interval, bool) or not isinstance(interval, (int, float)):
            raise TypeError("interval must be a number of seconds")
        if not 0 <= interval < float("inf"):
            raise ValueError(f"interval must be 0 or more seconds, not {interval}")
        _tid_args(tid)
        return self._rounds(float(interval), tid)

    def _rounds(self, interval: float, tid: tuple[int, int] | None) -> Iterator[Inventory[Tag]]:
        due = time.monotonic()
        while True:
            yield self.inventory(tid)
            due += interval
            wait = due - time.monotonic()
            if wait > 0:
                time.sleep(wait)
            else:
                due = time.monotonic()  # late: no catching up with a burst

    def _tag(self, command: str, epc: BytesLike | None, mask: tuple[int, int] | None, rest: int) -> tuple[Any, ...]:
        """EPC buffer, MaskFlag, MaskAdr, MaskLen and the EPC length, after
        checking that the frame (``rest`` bytes besides EPC and mask) fits."""
        data = b"" if epc is None else to_bytes(epc, "epc", even=True)
        flag, start, length = _mask(data, mask)
        check_frame(command, rest + len(data) + (2 if flag else 0))
        return _buffer(len(data), data), flag, start, length, len(data)

    def read(
        self,
        bank: Bank | int,
        address: int,
        count: int,
        epc: BytesLike | None = None,
        password: BytesLike = _NO_PASSWORD,
        mask: tuple[int, int] | None = None,
    ) -> bytes:
        """Reads ``count`` words (1-125) from word ``address`` of ``bank``."""
        mem = to_enum(bank, Bank, "bank")
        start = to_byte(address, "address")
        words = to_int(count, "count", 1, _FRAME_DATA // 2)
        pwd = _password(password)
        tag, flag, madr, mlen, elen = self._tag("read", epc, mask, 12)
        data = _buffer(_FRAME_DATA)
        self._tag_run("read", "ReadCard_G2", tag, int(mem), start, words, pwd, madr, mlen, flag, data, elen)
        return bytes(data[: 2 * words])

    def _write(self, command: str, function: str, bank: Bank | int, address: int, data: BytesLike,
               epc: BytesLike | None, password: BytesLike, mask: tuple[int, int] | None) -> None:
        mem = to_enum(bank, Bank, "bank")
        start = to_byte(address, "address")
        payload = to_bytes(data, "data", even=True)
        if not payload:
            raise ValueError("data must hold at least one word")
        pwd = _password(password)
        tag, flag, madr, mlen, elen = self._tag(command, epc, mask, 12 + len(payload))
        self._tag_run(
            command, function, tag, int(mem), start, len(payload), _buffer(len(payload), payload), pwd, madr, mlen,
            flag, 0, elen,
        )

    def write(
        self,
        bank: Bank | int,
        address: int,
        data: BytesLike,
        epc: BytesLike | None = None,
        password: BytesLike = _NO_PASSWORD,
        mask: tuple[int, int] | None = None,
    ) -> None:
        """Writes ``data`` (whole words) from word ``address`` of ``bank``."""
        self._write("write", "WriteCard_G2", bank, address, data, epc, password, mask)

    def write_block(
        self,
        bank: Bank | int,
        address: int,
        data: BytesLike,
        epc: BytesLike | None = None,
        password: BytesLike = _NO_PASSWORD,
        mask: tuple[int, int] | None = None,
    ) -> None:
        """Writes ``data`` (whole words) from word ``address`` of ``bank`` with
        the block-write command."""
        self._write("write_block", "WriteBlock_G2", bank, address, data, epc, password, mask)

    def erase(
        self,
        bank: Bank | int,
        address: int,
        count: int,
        epc: BytesLike | None = None,
        password: BytesLike = _NO_PASSWORD,
        mask: tuple[int, int] | None = None,
    ) -> None:
        """Erases ``count`` words (1-255) from word ``address`` of ``bank``."""
        mem = to_enum(bank, Bank, "bank")
        start = to_byte(address, "address")
        words = to_int(count, "count", 1, 255)
        pwd = _password(password)
        tag, flag, madr, mlen, elen = self._tag("erase", epc, mask, 12)
        self._tag_run("erase", "EraseCard_G2", tag, int(mem), start, words, pwd, madr, mlen, flag, elen)

    def write_epc(self, new_epc: BytesLike, password: BytesLike = _NO_PASSWORD) -> None:
        """Writes a new EPC into the one tag in the field, without addressing it."""
        data = to_bytes(new_epc, "new_epc", even=True)
        if not data:
            raise ValueError("new_epc must hold at least one word")
        check_frame("write_epc", 9 + len(data))
        pwd = _password(password)
        self._tag_run("write_epc", "WriteEPC_G2", pwd, _buffer(len(data), data), len(data))

    # ---- EPC C1G2 protection, kill and EAS --------------------------------

    def lock(
        self,
        target: LockTarget | int,
        action: LockAction | int,
        epc: BytesLike | None = None,
        password: BytesLike = _NO_PASSWORD,
        mask: tuple[int, int] | None = None,
    ) -> None:
        """Locks or unlocks a password or a bank of the tag; needs the tag's
        (non-zero) access password."""
        what = to_enum(target, LockTarget, "target")
        how = to_enum(action, LockAction, "action")
        pwd = _password(password)
        tag, flag, madr, mlen, elen = self._tag("lock", epc, mask, 11)
        self._tag_run("lock", "SetCardProtect_G2", tag, int(what), int(how), pwd, madr, mlen, flag, elen)

    def kill(self, kill_password: BytesLike, epc: BytesLike | None = None, mask: tuple[int, int] | None = None) -> None:
        """Kills the tag for good; needs its (non-zero) kill password."""
        pwd = _password(kill_password, "kill_password")
        tag, flag, madr, mlen, elen = self._tag("kill", epc, mask, 9)
        self._tag_run("kill", "DestroyCard_G2", tag, pwd, madr, mlen, flag, elen)

    def set_read_protection(
        self, password: BytesLike, epc: BytesLike | None = None, mask: tuple[int, int] | None = None
    ) -> None:
        """Read-protects the addressed tag; needs its (non-zero) access password."""
        pwd = _password(password)
        tag, flag, madr, mlen, elen = self._tag("set_read_protection", epc, mask, 9)
        self._tag_run("set_read_protection", "SetReadProtect_G2", tag, pwd, madr, mlen, flag, elen)

    def set_read_protection_in_field(self, password: BytesLike) -> None:
        """Read-protects the tag in the field, without addressing it."""
        self._password_command("set_read_protection_in_field", "SetMultiReadProtect_G2", password)

    def remove_read_protection(self, password: BytesLike) -> None:
        """Removes the read protection of the tag in the field."""
        self._password_command("remove_read_protection", "RemoveReadProtect_G2", password)

    def _password_command(self, command: str, function: str, password: BytesLike) -> None:
        self._tag_run(command, function, _password(password))

    def is_read_protected(self) -> bool:
        """Whether the tag in the field is read-protected."""
        state = c_ubyte()
        self._tag_run("is_read_protected", "CheckReadProtected_G2", byref(state))
        return bool(state.value)

    def set_eas(
        self,
        alarm: bool,
        epc: BytesLike | None = None,
        password: BytesLike = _NO_PASSWORD,
        mask: tuple[int, int] | None = None,
    ) -> None:
        """Sets (True) or clears (False) the tag's EAS alarm bit."""
        pwd = _password(password)
        tag, flag, madr, mlen, elen = self._tag("set_eas", epc, mask, 10)
        self._tag_run("set_eas", "SetEASAlarm_G2", tag, pwd, madr, mlen, flag, 1 if alarm else 0, elen)

    def eas_alarm(self) -> bool:
        """Whether the reader sees a tag with its EAS alarm bit set."""
        return self._tag_run("eas_alarm", "CheckEASAlarm_G2", ok=(0, codes.NO_TAG)) == 0

    def lock_user_block(
        self,
        block: int,
        epc: BytesLike | None = None,
        password: BytesLike = _NO_PASSWORD,
        mask: tuple[int, int] | None = None,
    ) -> None:
        """Locks the two-word block of the user bank at word ``block`` (even)
        for good."""
        start = to_int(block, "block", 0, 254, step=2)
        pwd = _password(password)
        tag, flag, madr, mlen, elen = self._tag("lock_user_block", epc, mask, 10)
        self._tag_run("lock_user_block", "LockUserBlock_G2", tag, pwd, madr, mlen, flag, start, elen)

    # ---- ISO 18000-6B ------------------------------------------------------

    def inventory_6b(self) -> bytes | None:
        """The identifier of the one ISO 18000-6B tag in the field; None
        when there is none."""
        uid = _buffer(_ID_6B)
        rc = self._run("inventory_6b", "Inventory_6B", self._adr(), uid, self._handle, ok=(0, codes.NO_TAG))
        return bytes(uid) if rc == 0 else None

    def inventory_6b_select(
        self, condition: Condition | int, address: int, pattern: BytesLike, mask: int | None = None
    ) -> Inventory[bytes]:
        """The identifiers of the ISO 18000-6B tags whose bytes from
        ``address`` compare with ``pattern`` (1-8 bytes) as ``condition``
        says. ``mask`` picks the pattern bytes that take part (bit 7 the
        first byte); by default all bytes given."""
        cond = to_enum(condition, Condition, "condition")
        start = to_byte(address, "address")
        content = to_bytes(pattern, "pattern")
        if not 1 <= len(content) <= 8:
            raise ValueError(f"pattern must be 1 to 8 bytes, not {len(content)}")
        bits = (0xFF00 >> len(content)) & 0xFF if mask is None else to_byte(mask, "mask")
        ids = _buffer(255 * _ID_6B)
        count = c_int(0)
        rc = self._run(
            "inventory_6b_select", "inventory2_6B", self._adr(), int(cond), start, bits, _buffer(8, content), ids,
            byref(count), self._handle, ok=_INVENTORY_6B_STATUSES,
        )
        found = tuple(bytes(ids[i * _ID_6B: (i + 1) * _ID_6B]) for i in range(count.value))
        return Inventory(found, complete=rc in (0x15, codes.NO_TAG))

    def _uid(self, uid: BytesLike) -> Array[c_ubyte]:
        return _buffer(_ID_6B, to_bytes(uid, "uid", length=_ID_6B))

    def read_6b(self, uid: BytesLike, address: int, count: int) -> bytes:
        """Reads ``count`` bytes (1-250) from byte ``address`` of the 6B tag ``uid``."""
        tag = self._uid(uid)
        start = to_byte(address, "address")
        n = to_int(count, "count", 1, _FRAME_DATA)
        data = _buffer(n)
        self._tag_run("read_6b", "ReadCard_6B", tag, start, n, data)
        return bytes(data[:n])

    def write_6b(self, uid: BytesLike, address: int, data: BytesLike) -> None:
        """Writes ``data`` (1-236 bytes) from byte ``address`` of the 6B tag ``uid``."""
        tag = self._uid(uid)
        start = to_byte(address, "address")
        payload = to_bytes(data, "data")
        if not payload:
            raise ValueError("data must hold at least one byte")
        check_frame("write_6b", 19 + len(payload))
        written = c_ubyte()
        self._tag_run(
            "write_6b", "WriteCard_6B", tag, start, _buffer(len(payload), payload), len(payload), byref(written)
        )

    def lock_6b(self, uid: BytesLike, address: int) -> None:
        """Write-protects byte ``address`` of the 6B tag ``uid`` for good."""
        tag = self._uid(uid)
        start = to_byte(address, "address")
        self._tag_run("lock_6b", "LockByte_6B", tag, start)

    def is_locked_6b(self, uid: BytesLike, address: int) -> bool:
        """Whether byte ``address`` of the 6B tag ``uid`` is write-protected."""
        tag = self._uid(uid)
        start = to_byte(address, "address")
        state = c_ubyte()
        self._tag_run("is_locked_6b", "CheckLock_6B", tag, start, byref(state))
        return bool(state.value)


def _known(enum: type[E], value: int) -> E | int:
    try:
        return enum(value)
    except ValueError:
        return value


def _open_error(rc: int, where: str) -> ReaderError:
    if rc == codes.COMMUNICATION_ERROR:
        return LinkError(f"cannot open {where}, or no reader answered there", code=rc, command="open")
    if rc == codes.PORT_ALREADY_OPEN:
        return LinkError(
            f"{where}: a link on this port number is already open in this process", code=rc, command="open"
        )
    return error_for(rc, command="open")
