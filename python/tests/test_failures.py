"""Errors: tag errors and refusals, silent readers, bad arguments, TCP
links superseded by later ones, watch() ended early, replies with a bad
CRC and threads sharing one reader."""

from __future__ import annotations

import socket
import threading
import time
from collections.abc import Callable, Iterator
from typing import Any

import pytest

import rq71
from rq71 import Bank, Condition, LockAction, LockTarget, WorkModeSettings

from conftest import TAG1, TAG2, TAG2_ACCESS, TAG2_KILL, TAG3, UID1, Sim, open_reader

# The library's bounds for a silent reader: an open probes twice, about
# half a second each; a command gives up after about half a second without
# a byte. The upper limits here are loose because the machines are shared.
LOOSE = 10.0


@pytest.mark.parametrize(
    "call, error, status, tag_error, words",
    [
        (lambda r: r.write(Bank.USER, 0, "1234", epc=TAG2, password=TAG2_ACCESS), rq71.TagError, 0xFC, 0x04, "locked"),
        (lambda r: r.read(Bank.USER, 40, 1, epc=TAG1), rq71.TagError, 0xFC, 0x03, "overrun"),
        (lambda r: r.read(Bank.USER, 0, 1, epc=TAG1[:-1] + b"\x09"), rq71.ReaderRefused, 0xFB, None, "no tag"),
        (lambda r: r.read(Bank.RESERVED, 0, 2, epc=TAG2, password="01020304"), rq71.ReaderRefused, 0x05, None,
         "access password"),
        (lambda r: r.kill("00000000", epc=TAG2), rq71.ReaderRefused, 0x0A, None, "all zero"),
        (lambda r: r.kill(TAG2_KILL[::-1], epc=TAG2), rq71.ReaderRefused, 0x09, None, "kill password"),
        (lambda r: r.set_frequency(rq71.Band.EU, 0, 40), rq71.ReaderRefused, 0xFF, None, "parameter"),
    ],
    ids=["memory-locked", "memory-overrun", "no-tag", "wrong-password", "zero-kill-password",
         "wrong-kill-password", "channel-outside-band"],
)
def test_tag_errors_and_refusals(
    reader: rq71.Reader,
    call: Callable[[rq71.Reader], Any],
    error: type[rq71.ReaderRefused],
    status: int,
    tag_error: int | None,
    words: str,
) -> None:
    with pytest.raises(rq71.ReaderRefused) as caught:
        call(reader)
    assert type(caught.value) is error
    assert caught.value.status == status
    assert words in caught.value.meaning
    if tag_error is not None:
        assert isinstance(caught.value, rq71.TagError)
        assert caught.value.error_code == tag_error
        assert f"0x{tag_error:02X}" in str(caught.value)
    assert reader.info().address == 0x00  # the link carries on


@pytest.mark.parametrize("link", ["pty", "tcp"])
def test_silent_reader_fails_the_open(link: str) -> None:
    sim = Sim("--fault", "silent")
    try:
        start = time.monotonic()
        with pytest.raises(rq71.LinkError) as caught:
            open_reader(sim, link)
        elapsed = time.monotonic() - start
        assert caught.value.code == rq71.codes.COMMUNICATION_ERROR
        assert "no reader answered" in str(caught.value)
        assert 0.9 <= elapsed < LOOSE
        assert len(sim.wait_for_requests(2)) == 2  # the two probes
    finally:
        sim.stop()


def test_reader_falling_silent(sim: Sim, reader: rq71.Reader) -> None:
    sim.pause()
    try:
        start = time.monotonic()
        with pytest.raises(rq71.LinkError) as caught:
            reader.info()
        elapsed = time.monotonic() - start
    finally:
        sim.resume()
    assert type(caught.value) is rq71.LinkError
    assert caught.value.code == rq71.codes.COMMUNICATION_ERROR
    assert 0.45 <= elapsed < LOOSE
    time.sleep(0.2)  # the late reply to the lost request comes and goes
    assert reader.info().address == 0x00


BAD_CALLS: list[tuple[str, Callable[[rq71.Reader], Any], type[Exception]]] = [
    ("odd EPC", lambda r: r.read(Bank.EPC, 2, 6, epc="E20034"[:5]), ValueError),
    ("EPC of odd bytes", lambda r: r.read(Bank.EPC, 2, 6, epc=TAG1[:-1]), ValueError),
    ("not hex", lambda r: r.read(Bank.EPC, 2, 6, epc="E2XX"), ValueError),
    ("EPC as int", lambda r: r.read(Bank.EPC, 2, 6, epc=5), TypeError),  # type: ignore[arg-type]
    ("bank", lambda r: r.read(7, 0, 1, epc=TAG1), ValueError),
    ("word count", lambda r: r.read(Bank.USER, 0, 0, epc=TAG1), ValueError),
    ("reply too long", lambda r: r.read(Bank.USER, 0, 126, epc=TAG1), ValueError),
    ("address", lambda r: r.read(Bank.USER, 256, 1, epc=TAG1), ValueError),
    ("short password", lambda r: r.read(Bank.USER, 0, 1, epc=TAG1, password="0102"), ValueError),
    ("mask beyond EPC", lambda r: r.read(Bank.USER, 0, 1, epc=TAG1, mask=(10, 4)), ValueError),
    ("odd data", lambda r: r.write(Bank.USER, 0, "010203", epc=TAG1), ValueError),
    ("no data", lambda r: r.write(Bank.USER, 0, b"", epc=TAG1), ValueError),
    ("frame too long", lambda r: r.write(Bank.USER, 0, bytes(240), epc=TAG1), ValueError),
    ("lock action", lambda r: r.lock(LockTarget.EPC, 4, epc=TAG1), ValueError),
    ("odd user block", lambda r: r.lock_user_block(3, epc=TAG1), ValueError),
    ("empty new EPC", lambda r: r.write_epc(b""), ValueError),
    ("6B identifier", lambda r: r.read_6b(UID1[:7], 0, 1), ValueError),
    ("6B write too long", lambda r: r.write_6b(UID1, 0, bytes(237)), ValueError),
    ("6B pattern", lambda r: r.inventory_6b_select(Condition.EQUAL, 0, bytes(9)), ValueError),
    ("6B condition", lambda r: r.inventory_6b_select(4, 0, "E0"), ValueError),
    ("channels reversed", lambda r: r.set_frequency(rq71.Band.EU, 10, 2), ValueError),
    ("band", lambda r: r.set_frequency(9, 0, 2), ValueError),
    ("power", lambda r: r.set_power(300), ValueError),
    ("power as text", lambda r: r.set_power("20"), TypeError),  # type: ignore[arg-type]
    ("scan time step", lambda r: r.set_scan_time(1050), ValueError),
    ("bit rate", lambda r: r.set_baud(4800), ValueError),
    ("broadcast address", lambda r: r.set_address(0xFF), ValueError),
    ("Wiegand interval", lambda r: r.set_wiegand(rq71.WiegandSettings(data_interval_ms=5)), ValueError),
    ("word count of work mode", lambda r: r.set_work_mode(WorkModeSettings(word_count=33)), ValueError),
    ("accuracy", lambda r: r.set_accuracy(9), ValueError),
    ("trigger time", lambda r: r.set_trigger_time(255), ValueError),
    ("TID range", lambda r: r.inventory(tid=(0, 0)), ValueError),
    ("watch interval", lambda r: r.watch(-1), ValueError),
    ("serial without port", lambda r: rq71.Reader.serial(), ValueError),
    ("COM 0", lambda r: rq71.Reader.serial(com=0), ValueError),
    ("serial rate", lambda r: rq71.Reader.serial(com=1, baud=3), ValueError),
    ("host name", lambda r: rq71.Reader.tcp("localhost", 6000), ValueError),
    ("TCP port", lambda r: rq71.Reader.tcp("127.0.0.1", 80), ValueError),
]


def test_bad_arguments_send_nothing(sim: Sim, reader: rq71.Reader) -> None:
    before = sim.wait_for_requests(1)  # the open's probe
    lines_before = len(sim.lines())
    for name, call, error in BAD_CALLS:
        with pytest.raises(error):
            call(reader)
    reader.info()
    after = sim.wait_for_requests(len(before) + 1)
    assert after == before + ["04 00 21 D9 6A"]  # only the information request
    assert not any("connected" in line for line in sim.lines()[lines_before:])


@pytest.fixture
def two_ports() -> Iterator[Sim]:
    s = Sim(tcp_ports=2)
    yield s
    s.stop()


def test_later_tcp_link_supersedes_earlier(two_ports: Sim) -> None:
    sim = two_ports
    first = rq71.Reader.tcp("127.0.0.1", sim.ports[0])
    second = rq71.Reader.tcp("127.0.0.1", sim.ports[1])
    sent = sim.wait_for_requests(2)  # one probe per open
    with pytest.raises(rq71.LinkSuperseded) as caught:
        first.inventory()
    assert f"127.0.0.1:{sim.ports[1]}" in str(caught.value)
    assert [t.epc for t in second.inventory()] == [TAG1, TAG2, TAG3]
    assert sim.wait_for_requests(len(sent) + 1) == sent + ["04 00 01 DB 4B"]  # the second's inventory only

    first.close()  # closing the superseded link works and leaves the other alone
    assert second.info().address == 0x00
    with rq71.Reader.tcp("127.0.0.1", sim.ports[0]) as again:
        assert again.info().address == 0x00
        with pytest.raises(rq71.LinkSuperseded):
            second.info()
    second.close()


class SilentServer:
    """Accepts TCP connections on loopback and never answers."""

    def __init__(self) -> None:
        self.listener = socket.create_server(("127.0.0.1", 0))
        self.port = self.listener.getsockname()[1]
        self.connections: list[socket.socket] = []
        threading.Thread(target=self._accept, daemon=True).start()

    def _accept(self) -> None:
        while True:
            try:
                conn, _ = self.listener.accept()
            except OSError:
                return
            self.connections.append(conn)

    def close(self) -> None:
        self.listener.close()
        for conn in self.connections:
            conn.close()


def _refusing_port() -> int:
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        port: int = s.getsockname()[1]
    return port  # bound once, nobody listens there now


@pytest.mark.parametrize("connects, superseded", [(True, True), (False, False)],
                         ids=["connected-no-reader", "connection-refused"])
def test_failed_tcp_open_and_the_earlier_link(sim: Sim, connects: bool, superseded: bool) -> None:
    # A connection that is made but gets no reader answer takes over
    # reception in the library all the same; a refused one does not.
    server = SilentServer()
    try:
        with rq71.Reader.tcp("127.0.0.1", sim.port) as first:
            with pytest.raises(rq71.LinkError):
                rq71.Reader.tcp("127.0.0.1", server.port if connects else _refusing_port())
            if superseded:
                with pytest.raises(rq71.LinkSuperseded) as caught:
                    first.info()
                assert "may have taken over" in str(caught.value)
            else:
                assert first.info().address == 0x00
    finally:
        server.close()


def test_scan_time_follows_the_reader() -> None:
    # The library bounds an inventory's wait by the scan time it read last,
    # from whichever reader. A reader with a long scan time that answers
    # late must not be cut short by another reader's short scan time.
    slow = Sim("--scan-time", "30")
    quick = Sim("--scan-time", "1")
    try:
        with rq71.Reader.tcp("127.0.0.1", slow.port) as a, rq71.Reader.serial(device=quick.pty) as b:
            assert b.info().scan_time_ms == 100
            slow.pause()
            threading.Timer(0.4, slow.resume).start()  # the answer comes 0.4 s late
            found = a.inventory()
            assert [t.epc for t in found] == [TAG1, TAG2, TAG3]
            assert len(b.inventory()) == 3
    finally:
        slow.stop()
        quick.stop()


def test_watch_ended_early(sim: Sim, reader: rq71.Reader) -> None:
    before = len(sim.wait_for_requests(1))  # the open's probe
    rounds = []
    for found in reader.watch(0.05):
        rounds.append([t.epc for t in found])
        if len(rounds) == 3:
            break
    time.sleep(0.3)  # a watch still running would send more
    assert reader.info().address == 0x00
    # Whatever was sent after the loop ended would come before this request.
    sent = sim.wait_for_requests(before + 4)[before:]
    assert sent == ["04 00 01 DB 4B"] * 3 + ["04 00 21 D9 6A"]
    assert rounds == [[TAG1, TAG2, TAG3]] * 3

    watching = reader.watch(0.05)
    assert [t.epc for t in next(watching)] == [TAG1, TAG2, TAG3]
    reader.close()
    with pytest.raises(rq71.LinkError, match="closed"):
        next(watching)


def test_closed_reader(sim: Sim, link: str) -> None:
    with pytest.raises(RuntimeError):
        with open_reader(sim, link) as reader:
            raise RuntimeError("leaves the block")
    assert reader.closed
    with pytest.raises(rq71.LinkError, match="closed"):
        reader.info()
    reader.close()
    with open_reader(sim, link) as again:  # the port was given back
        assert again.info().address == 0x00


def test_auto_finds_the_first_port_with_a_reader(sim: Sim, monkeypatch: pytest.MonkeyPatch) -> None:
    for n in range(1, 13):
        monkeypatch.setenv(f"RQ71_C_COM{n}", "/nonexistent/tty")
    monkeypatch.setenv("RQ71_C_COM3", sim.pty)
    with rq71.Reader.auto() as reader:
        assert reader.link == "COM3"
        assert reader.info().address == 0x00


class SpoilingProxy:
    """A loopback TCP relay between the library and the simulator that,
    while armed, flips a bit of each reply's last CRC byte."""

    def __init__(self, port: int) -> None:
        self.armed = threading.Event()
        self._listener = socket.create_server(("127.0.0.1", 0))
        self.port = self._listener.getsockname()[1]
        self._target = port
        threading.Thread(target=self._serve, daemon=True).start()

    def _serve(self) -> None:
        host, _ = self._listener.accept()
        reader = socket.create_connection(("127.0.0.1", self._target))
        threading.Thread(target=self._pump, args=(host, reader, False), daemon=True).start()
        self._pump(reader, host, True)

    def _pump(self, source: socket.socket, sink: socket.socket, replies: bool) -> None:
        pending = b""
        while chunk := source.recv(4096):
            if not replies:
                sink.sendall(chunk)
                continue
            pending += chunk
            # Whole frames only (Len byte + Len bytes), so the spoiled byte is a CRC.
            while pending and len(pending) > pending[0]:
                frame, pending = bytearray(pending[: pending[0] + 1]), pending[pending[0] + 1 :]
                if self.armed.is_set():
                    frame[-1] ^= 0x01
                sink.sendall(bytes(frame))

    def close(self) -> None:
        self._listener.close()


def test_reply_with_a_bad_crc(sim: Sim) -> None:
    proxy = SpoilingProxy(sim.port)
    try:
        with rq71.Reader.tcp("127.0.0.1", proxy.port) as reader:
            proxy.armed.set()
            for call in (reader.info, reader.inventory):
                with pytest.raises(rq71.CrcError) as caught:
                    call()
                assert caught.value.code == rq71.codes.CRC_ERROR
            proxy.armed.clear()
            assert reader.info().address == 0x00  # the link carries on
    finally:
        proxy.close()


def test_threads_share_one_reader(reader: rq71.Reader) -> None:
    # The package's lock keeps one exchange at a time: every thread's
    # command gets its own whole reply.
    expected_info = reader.info()
    expected_tags = sorted(tag.epc for tag in reader.inventory())
    failures: list[BaseException] = []

    def work() -> None:
        try:
            for _ in range(5):
                assert reader.info() == expected_info
                assert sorted(tag.epc for tag in reader.inventory()) == expected_tags
                assert reader.read(Bank.EPC, 2, 6, epc=TAG1) == TAG1
        except BaseException as error:  # noqa: BLE001 - reported below
            failures.append(error)

    threads = [threading.Thread(target=work) for _ in range(4)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    assert not failures, failures
