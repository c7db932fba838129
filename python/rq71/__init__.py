"""Python access to the RQ71-C UHF RFID reader, on the RQ71_C library.

::

    import rq71
    with rq71.Reader.tcp("127.0.0.1", 6000) as reader:
        print(reader.info())
        for tag in reader.inventory():
            print(tag.epc.hex(), tag.count)

:class:`Reader` has one method per reader command; failures raise the
exceptions of :mod:`rq71.errors`; the enums and result records are in
:mod:`rq71.records`, the result-code texts in :mod:`rq71.codes`.

The library libRQ71_C.so is loaded on first use: from ``$RQ71_C_LIBRARY``
when set, else the installed library, else the build tree of a source
checkout; :class:`LibraryNotFoundError` (an ImportError) lists where it
looked.
"""

from __future__ import annotations

from . import codes
from ._library import library
from .errors import (
    CrcError,
    LibraryNotFoundError,
    LinkError,
    LinkSuperseded,
    ReaderError,
    ReaderRefused,
    SettingNotSaved,
    TagError,
)
from .reader import ANY_READER, Reader
from .records import (
    Band,
    Bank,
    BaudRate,
    Condition,
    Hopping,
    Inventory,
    LockAction,
    LockTarget,
    Output,
    ReaderInfo,
    ReportArea,
    Tag,
    WiegandSettings,
    WorkMode,
    WorkModeParameters,
    WorkModeSettings,
)

__version__ = "1.0.0"

__all__ = [
    "ANY_READER",
    "Band",
    "Bank",
    "BaudRate",
    "Condition",
    "CrcError",
    "Hopping",
    "Inventory",
    "LibraryNotFoundError",
    "LinkError",
    "LinkSuperseded",
    "LockAction",
    "LockTarget",
    "Output",
    "Reader",
    "ReaderError",
    "ReaderInfo",
    "ReaderRefused",
    "ReportArea",
    "SettingNotSaved",
    "Tag",
    "TagError",
    "WiegandSettings",
    "WorkMode",
    "WorkModeParameters",
    "WorkModeSettings",
    "codes",
    "library",
]
