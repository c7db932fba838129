"""Each command group's main path, over the pseudo-terminal and TCP."""

from __future__ import annotations

import time
from collections.abc import Callable, Iterator
from pathlib import Path

import pytest

import rq71
from rq71 import Band, Bank, Condition, Hopping, LockAction, LockTarget, Output, ReportArea, WorkMode
from rq71 import WiegandSettings, WorkModeParameters, WorkModeSettings

from conftest import TAG1, TAG2, TAG2_ACCESS, TAG3, UID1, UID2, Sim, open_reader


def test_reader_settings(reader: rq71.Reader) -> None:
    reader.set_power(20)
    reader.set_frequency(Band.US, 3, 40)
    reader.set_scan_time(2000)
    reader.set_relays(True, False)
    reader.buzzer_and_led(1, 2, 3)
    info = reader.info()
    assert (info.power_dbm, info.band, info.min_channel, info.max_channel) == (20, Band.US, 3, 40)
    assert info.scan_time_ms == 2000
    assert info.frequencies_mhz == (904.25, 922.75)
    assert (info.version, info.supports_6b) == ((3, 1), True)

    reader.set_address(0x05)
    assert reader.address == 0x05
    assert reader.info().address == 0x05

    # On the pty the link follows the new rate; over TCP nothing changes here.
    reader.set_baud(115200)
    assert reader.info().power_dbm == 20
    reader.set_baud(rq71.BaudRate.B57600)
    assert reader.info().power_dbm == 20


def _retry(action: Callable[[], None]) -> None:
    # A report of an active reader can land inside a command's reply wait,
    # which then fails like any garbled reply would; the next try is clean.
    for attempt in range(3):
        try:
            action()
            return
        except rq71.LinkError:
            if attempt == 2:
                raise


def test_work_mode_settings(reader: rq71.Reader) -> None:
    wiegand = WiegandSettings(
        wiegand34=True, low_byte_first=True, data_interval_ms=250, pulse_width_us=120, pulse_interval_us=1200
    )
    block = WorkModeSettings(
        mode=WorkMode.ANSWER, iso6b=False, output=Output.XYLOR, buzzer=False, byte_address=True,
        area=ReportArea.USER, start_address=4, word_count=2, filter_time_s=3,
    )
    reader.set_wiegand(wiegand)
    reader.set_work_mode(block)
    reader.set_accuracy(5)
    reader.set_offset_time(40)
    assert reader.work_mode() == WorkModeParameters(wiegand, block, accuracy=5, offset_time_ms=40)

    reader.set_hopping(Hopping.ADAPTIVE)
    assert reader.hopping() is Hopping.ADAPTIVE
    assert reader.set_trigger_time(7) == 7
    assert reader.trigger_time() == 7


def test_active_mode_data(reader: rq71.Reader) -> None:
    assert reader.active_data() == b""  # answer mode: nothing comes on its own
    reader.set_work_mode(WorkModeSettings(mode=WorkMode.ACTIVE, output=Output.SERIAL, area=ReportArea.MULTI_TAG))
    try:
        data = b""
        deadline = time.monotonic() + 5
        while TAG3 not in data and time.monotonic() < deadline:
            time.sleep(0.25)
            data += reader.active_data()
    finally:
        _retry(lambda: reader.set_work_mode(WorkModeSettings()))
    # Report frames: Len, address, 0xEE, status 0, the EPC, CRC.
    assert bytes([1 + 3 + len(TAG1) + 2 - 1, 0x00, 0xEE, 0x00]) + TAG1 in data
    assert TAG2 in data and TAG3 in data


def test_inventory(reader: rq71.Reader) -> None:
    found = reader.inventory()
    assert found.complete
    assert [(t.epc, t.count, t.tid) for t in found] == [(TAG1, 1, None), (TAG2, 1, None), (TAG3, 1, None)]
    tids = reader.inventory(tid=(0, 4))
    assert len(tids) == 3
    assert all(t.epc == b"" and t.tid is not None and len(t.tid) == 8 for t in tids)
    assert len({t.tid for t in tids}) == 3


def _scenario(tmp_path: Path, tags: int) -> Path:
    path = tmp_path / "field.scn"
    path.write_text("".join(f"g2 epc=E2000000000000000000{n:04X}\n" for n in range(tags)))
    return path


@pytest.mark.parametrize(
    "scan_time, complete",
    [
        ("10", True),  # 40 tags in several frames, all within the scan time
        ("1", False),  # 100 ms: the scan time runs out after about ten tags
    ],
)
def test_inventory_of_a_full_field(tmp_path: Path, link: str, scan_time: str, complete: bool) -> None:
    sim = Sim("--scan-time", scan_time, scenario=_scenario(tmp_path, 40))
    try:
        with open_reader(sim, link) as reader:
            found = reader.inventory()
            epcs = [t.epc for t in found]
            assert found.complete is complete
            assert len(set(epcs)) == len(epcs)
            assert all(t.count == 1 for t in found)
            if complete:
                assert len(found) == 40
            else:
                assert 0 < len(found) < 40
    finally:
        sim.stop()


def test_memory(reader: rq71.Reader) -> None:
    reader.write(Bank.USER, 8, "1111 2222", epc=TAG1)
    assert reader.read(Bank.USER, 8, 2, epc=TAG1) == bytes.fromhex("11112222")
    reader.write_block(Bank.USER, 10, b"\xaa\xbb", epc=TAG1.hex())
    reader.erase(Bank.USER, 8, 2, epc=TAG1)
    assert reader.read(Bank.USER, 8, 3, epc=TAG1) == bytes(4) + b"\xaa\xbb"
    # A mask over the last two EPC bytes finds the tag from those alone.
    assert reader.read(Bank.EPC, 2, 6, epc=bytes(10) + TAG1[-2:], mask=(10, 2)) == TAG1
    # The reserved bank of a tag with passwords needs its access password.
    assert reader.read(Bank.RESERVED, 0, 4, epc=TAG2, password=TAG2_ACCESS) == bytes.fromhex("1122334455667788")


SECURED = bytes.fromhex("E2003412000000000000AAAA")
ACCESS = bytes.fromhex("0000ABCD")
KILL = bytes.fromhex("87654321")


@pytest.fixture
def lone_tag(tmp_path: Path, link: str) -> Iterator[rq71.Reader]:
    """A reader with one tag that has both passwords set."""
    path = tmp_path / "lone.scn"
    path.write_text(f"g2 epc={SECURED.hex()} access={ACCESS.hex()} kill={KILL.hex()}\n")
    sim = Sim(scenario=path)
    try:
        with open_reader(sim, link) as reader:
            yield reader
    finally:
        sim.stop()


def test_read_protection(lone_tag: rq71.Reader) -> None:
    reader = lone_tag
    reader.set_read_protection(ACCESS, epc=SECURED)
    assert reader.is_read_protected()
    assert list(reader.inventory()) == []  # the reader's "no tag" is an empty round
    reader.remove_read_protection(ACCESS)
    assert not reader.is_read_protected()
    reader.set_read_protection_in_field(ACCESS)
    assert reader.is_read_protected()
    reader.remove_read_protection(ACCESS)
    assert [t.epc for t in reader.inventory()] == [SECURED]


def test_locks_eas_and_kill(lone_tag: rq71.Reader) -> None:
    reader = lone_tag
    reader.lock(LockTarget.USER, LockAction.LOCKED, epc=SECURED, password=ACCESS)
    with pytest.raises(rq71.ReaderRefused):
        reader.write(Bank.USER, 0, "0102", epc=SECURED)  # no password: refused
    reader.write(Bank.USER, 0, "0102", epc=SECURED, password=ACCESS)

    reader.lock_user_block(2, epc=SECURED, password=ACCESS)
    with pytest.raises(rq71.TagError) as locked:
        reader.write(Bank.USER, 2, "0102", epc=SECURED, password=ACCESS)
    assert locked.value.error_code == 0x04

    assert not reader.eas_alarm()
    reader.set_eas(True, epc=SECURED, password=ACCESS)
    assert reader.eas_alarm()
    reader.set_eas(False, epc=SECURED, password=ACCESS)
    assert not reader.eas_alarm()

    new_epc = bytes.fromhex("30000000000000000000BEEF")
    reader.write_epc(new_epc, password=ACCESS)
    assert [t.epc for t in reader.inventory()] == [new_epc]
    reader.kill(KILL, epc=new_epc)
    assert list(reader.inventory()) == []


def test_iso6b(reader: rq71.Reader) -> None:
    assert reader.inventory_6b() in (UID1, UID2)
    both = reader.inventory_6b_select(Condition.EQUAL, 0, "E004")
    assert both.complete and sorted(both) == sorted([UID1, UID2])
    assert list(reader.inventory_6b_select(Condition.EQUAL, 4, UID2[4:])) == [UID2]
    assert list(reader.inventory_6b_select(Condition.GREATER, 0, UID1)) == [UID2]
    assert list(reader.inventory_6b_select(Condition.EQUAL, 0, "E005")) == []

    assert reader.read_6b(UID1, 8, 4) == bytes([1, 2, 3, 4])
    reader.write_6b(UID1, 30, b"\x10\x20\x30")
    assert reader.read_6b(UID1, 30, 3) == b"\x10\x20\x30"
    assert not reader.is_locked_6b(UID1, 30)
    reader.lock_6b(UID1, 30)
    assert reader.is_locked_6b(UID1, 30)
    with pytest.raises(rq71.ReaderRefused) as refused:
        reader.write_6b(UID1, 30, b"\x00")
    assert refused.value.status == 0x10
