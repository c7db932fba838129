"""Finding and loading libRQ71_C.so, and the prototypes of its functions.

The library is looked for, in this order:

1. the file named by the environment variable ``RQ71_C_LIBRARY``, when it
   is set (and nowhere else then);
2. the installed library: ``libRQ71_C.so.1``, then ``libRQ71_C.so``, by the
   dynamic loader's search (``LD_LIBRARY_PATH``, the loader's cache, the
   system directories), then whatever ``ctypes.util.find_library`` finds;
3. the build tree, when the package is used from the source tree:
   ``build/readerlib/libRQ71_C.so*`` beside the ``python`` folder.

The library is loaded once, on the first use, under the package lock.
"""

from __future__ import annotations

import ctypes
import ctypes.util
import os
import threading
from ctypes import POINTER, c_char_p, c_int, c_ubyte
from pathlib import Path
from typing import Any, Final

from .errors import LibraryNotFoundError

ENV_VARIABLE: Final = "RQ71_C_LIBRARY"
INSTALLED_NAMES: Final = ("libRQ71_C.so.1", "libRQ71_C.so")

#: Every call into the library, and the package's own link bookkeeping, runs
#: under this lock: the library runs one exchange at a time per process.
LOCK: Final = threading.RLock()

_u8p = POINTER(c_ubyte)
_ip = POINTER(c_int)
_u8 = c_ubyte

# name: argument types (every function returns an int result code)
_PROTOTYPES: Final[dict[str, tuple[Any, ...]]] = {
    "OpenComPort": (c_int, _u8p, c_int, _ip),
    "AutoOpenComPort": (_ip, _u8p, c_int, _ip),
    "CloseSpecComPort": (c_int,),
    "OpenNetPort": (c_int, c_char_p, _u8p, _ip),
    "CloseNetPort": (c_int,),
    "GetReaderInformation": (_u8p, _u8p, _u8p, _u8p, _u8p, _u8p, _u8p, _u8p, c_int),
    "Writedfre": (_u8p, _u8p, _u8p, c_int),
    "WriteComAdr": (_u8p, _u8p, c_int),
    "WriteScanTime": (_u8p, _u8p, c_int),
    "Writebaud": (_u8p, _u8p, c_int),
    "SetPowerDbm": (_u8p, c_int, c_int),
    "BuzzerAndLEDControl": (_u8p, c_int, c_int, c_int, c_int),
    "SetRelay": (_u8p, c_int, c_int),
    "SetWGParameter": (_u8p, c_int, c_int, c_int, c_int, c_int),
    "SetWorkMode": (_u8p, _u8p, c_int),
    "GetWorkModeParameter": (_u8p, _u8p, c_int),
    "SetAccuracy": (_u8p, c_int, c_int),
    "SetOffsetTime": (_u8p, c_int, c_int),
    "SetFhssMode": (_u8p, c_int, c_int),
    "GetFhssMode": (_u8p, _u8p, c_int),
    "SetTriggerTime": (_u8p, _u8p, c_int),
    "ReadActiveModeData": (_u8p, _ip, c_int),
    "Inventory_G2": (_u8p, _u8, _u8, _u8, _u8p, _ip, _ip, c_int),
    "ReadCard_G2": (_u8p, _u8p, _u8, _u8, _u8, _u8p, _u8, _u8, _u8, _u8p, _u8, _ip, c_int),
    "WriteCard_G2": (_u8p, _u8p, _u8, _u8, _u8, _u8p, _u8p, _u8, _u8, _u8, c_int, _u8, _ip, c_int),
    "WriteBlock_G2": (_u8p, _u8p, _u8, _u8, _u8, _u8p, _u8p, _u8, _u8, _u8, c_int, _u8, _ip, c_int),
    "EraseCard_G2": (_u8p, _u8p, _u8, _u8, _u8, _u8p, _u8, _u8, _u8, _u8, _ip, c_int),
    "WriteEPC_G2": (_u8p, _u8p, _u8p, _u8, _ip, c_int),
    "SetCardProtect_G2": (_u8p, _u8p, _u8, _u8, _u8p, _u8, _u8, _u8, _u8, _ip, c_int),
    "DestroyCard_G2": (_u8p, _u8p, _u8p, _u8, _u8, _u8, _u8, _ip, c_int),
    "SetReadProtect_G2": (_u8p, _u8p, _u8p, _u8, _u8, _u8, _u8, _ip, c_int),
    "SetMultiReadProtect_G2": (_u8p, _u8p, _ip, c_int),
    "RemoveReadProtect_G2": (_u8p, _u8p, _ip, c_int),
    "CheckReadProtected_G2": (_u8p, _u8p, _ip, c_int),
    "SetEASAlarm_G2": (_u8p, _u8p, _u8p, _u8, _u8, _u8, _u8, _u8, _ip, c_int),
    "CheckEASAlarm_G2": (_u8p, _ip, c_int),
    "LockUserBlock_G2": (_u8p, _u8p, _u8p, _u8, _u8, _u8, _u8, _u8, _ip, c_int),
    "Inventory_6B": (_u8p, _u8p, c_int),
    "inventory2_6B": (_u8p, c_int, c_int, c_int, _u8p, _u8p, _ip, c_int),
    "ReadCard_6B": (_u8p, _u8p, c_int, c_int, _u8p, _ip, c_int),
    "WriteCard_6B": (_u8p, _u8p, c_int, _u8p, c_int, _u8p, _ip, c_int),
    "LockByte_6B": (_u8p, _u8p, c_int, _ip, c_int),
    "CheckLock_6B": (_u8p, _u8p, c_int, _u8p, _ip, c_int),
}

_library: ctypes.CDLL | None = None


def _source_tree() -> Path | None:
    root = Path(__file__).resolve().parent.parent.parent
    return root if (root / "readerlib" / "include" / "RQ71_C.h").is_file() else None


def _prepare(lib: ctypes.CDLL, origin: str) -> ctypes.CDLL:
    missing = [name for name in _PROTOTYPES if not hasattr(lib, name)]
    if missing:
        raise LibraryNotFoundError(f"{origin} is not the RQ71_C library: it lacks {', '.join(missing)}")
    for name, argtypes in _PROTOTYPES.items():
        fn = getattr(lib, name)
        fn.argtypes = argtypes
        fn.restype = c_int
    return lib


def _load() -> ctypes.CDLL:
    explicit = os.environ.get(ENV_VARIABLE)
    if explicit:
        try:
            return _prepare(ctypes.CDLL(explicit), explicit)
        except OSError as e:
            raise LibraryNotFoundError(f"cannot load {ENV_VARIABLE}={explicit}: {e}") from None
    installed = list(INSTALLED_NAMES)
    found = ctypes.util.find_library("RQ71_C")
    if found and found not in installed:
        installed.append(found)
    for name in installed:
        try:
            return _prepare(ctypes.CDLL(name), name)
        except OSError:
            pass
    tree = _source_tree()
    built = sorted((tree / "build" / "readerlib").glob("libRQ71_C.so*")) if tree else []
    for path in built:
        try:
            return _prepare(ctypes.CDLL(str(path)), str(path))
        except OSError:
            pass
    if tree is None:
        in_tree = "not searched: the package is not in the source tree"
    elif built:
        in_tree = ", ".join(str(p) for p in built)
    else:
        in_tree = f"no {tree / 'build' / 'readerlib' / 'libRQ71_C.so'}"
    raise LibraryNotFoundError(
        "the RQ71_C reader library was not found. Looked in: "
        f"${ENV_VARIABLE} (not set); the installed library ({', '.join(installed)}) "
        f"on the loader's search path; the build tree ({in_tree}). "
        f"Install the library, build it, or set {ENV_VARIABLE} to the path of libRQ71_C.so."
    )


def library() -> ctypes.CDLL:
    """The loaded library, loading it on the first call.

    Raises :class:`rq71.LibraryNotFoundError` (an ImportError) naming the
    places searched when it cannot be found.
    """
    global _library
    with LOCK:
        if _library is None:
            _library = _load()
        return _library


def call(name: str, *args: Any) -> int:
    """Calls one library function under the package lock; its result code."""
    with LOCK:
        return int(getattr(library(), name)(*args))
