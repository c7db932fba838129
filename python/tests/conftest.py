"""The simulated reader as a real program, and readers opened on it.

The simulator is rq71-sim-reader: $RQ71_SIM_READER, else the build tree's.
It runs with --verbose, so every request frame it receives is seen here:
that is how the tests tell that nothing was sent.
"""

from __future__ import annotations

import os
import signal
import subprocess
import threading
import time
from collections.abc import Iterator
from pathlib import Path

import pytest

import rq71

ROOT = Path(__file__).resolve().parents[2]
SCENARIO = ROOT / "simulators" / "reader" / "scenarios" / "mixed_field.scn"

# The tags of the scenario.
TAG1 = bytes.fromhex("E20034120000000000000001")  # factory fresh
TAG2 = bytes.fromhex("E20034120000000000000002")  # passwords set, user words 0-3 locked
TAG3 = bytes.fromhex("300833B2DDD9014000000000000000AA")  # EAS bit set
TAG4 = bytes.fromhex("E20034120000000000000004")  # read-protected
TAG2_KILL = bytes.fromhex("11223344")
TAG2_ACCESS = bytes.fromhex("55667788")
UID1 = bytes.fromhex("E004010012345678")
UID2 = bytes.fromhex("E0040100ABCDEF01")


def simulator_path() -> str:
    path = os.environ.get("RQ71_SIM_READER") or str(ROOT / "build" / "simulators" / "reader" / "rq71-sim-reader")
    if not os.access(path, os.X_OK):
        pytest.exit(f"no simulated reader at {path}; build it or set RQ71_SIM_READER", returncode=2)
    return path


class Sim:
    """A running rq71-sim-reader with its endpoints and request log."""

    def __init__(self, *args: str, scenario: Path | str = SCENARIO, tcp_ports: int = 1) -> None:
        command = [simulator_path(), "--pty", "--verbose", "--scenario", str(scenario), *args]
        for _ in range(tcp_ports):
            command += ["--tcp", "0"]
        self.process = subprocess.Popen(command, stdout=subprocess.PIPE, text=True)
        assert self.process.stdout is not None
        self._out = self.process.stdout
        self.pty = ""
        self.ports: list[int] = []
        while not self.pty or len(self.ports) < tcp_ports:
            line = self._out.readline()
            if not line:
                raise RuntimeError(f"simulated reader ended: {self.process.wait()}")
            kind, _, where = line.strip().partition(" ")
            if kind == "pty":
                self.pty = where
            elif kind == "tcp":
                self.ports.append(int(where.rpartition(":")[2]))
        self._lines: list[str] = []
        self._cond = threading.Condition()
        self._reader = threading.Thread(target=self._collect, daemon=True)
        self._reader.start()

    @property
    def port(self) -> int:
        return self.ports[0]

    def _collect(self) -> None:
        for line in self._out:
            with self._cond:
                self._lines.append(line.rstrip("\n"))
                self._cond.notify_all()

    def requests(self) -> list[str]:
        """Every request frame received so far, as hex text ("04 FF 21 19 95")."""
        with self._cond:
            return [line.partition(" > ")[2] for line in self._lines if " > " in line]

    def lines(self) -> list[str]:
        with self._cond:
            return list(self._lines)

    def wait_for_requests(self, n: int, timeout: float = 5.0) -> list[str]:
        """The requests once there are at least ``n`` (or after ``timeout``)."""
        end = time.monotonic() + timeout
        with self._cond:
            while sum(" > " in line for line in self._lines) < n and time.monotonic() < end:
                self._cond.wait(end - time.monotonic())
        return self.requests()

    def pause(self) -> None:
        """Stops the simulator process: the reader falls silent."""
        self.process.send_signal(signal.SIGSTOP)
        # The stop reaches each thread on its own; wait until all are stopped.
        tasks = Path(f"/proc/{self.process.pid}/task")
        end = time.monotonic() + 5
        while time.monotonic() < end:
            states = {(t / "stat").read_text().rpartition(")")[2].split()[0] for t in tasks.iterdir()}
            if states == {"T"}:
                return
            time.sleep(0.01)
        raise RuntimeError("the simulated reader did not stop")

    def resume(self) -> None:
        self.process.send_signal(signal.SIGCONT)

    def stop(self) -> None:
        self.resume()
        self.process.terminate()
        try:
            self.process.wait(5)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()


@pytest.fixture
def sim() -> Iterator[Sim]:
    s = Sim()
    yield s
    s.stop()


def open_reader(sim: Sim, link: str) -> rq71.Reader:
    if link == "pty":
        return rq71.Reader.serial(device=sim.pty)
    return rq71.Reader.tcp("127.0.0.1", sim.port)


@pytest.fixture(params=["pty", "tcp"])
def link(request: pytest.FixtureRequest) -> str:
    return str(request.param)


@pytest.fixture
def reader(sim: Sim, link: str) -> Iterator[rq71.Reader]:
    with open_reader(sim, link) as r:
        yield r
