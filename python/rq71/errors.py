"""The exceptions a :class:`rq71.Reader` raises.

Every failure of a command is an exception; no method returns a result
code. The tree::

    ReaderError
    +-- LinkError            the link failed: silent reader, port unusable,
    |   |                    link closed, reply for another command
    |   +-- LinkSuperseded   a later TCP link took over this one's replies
    +-- CrcError             the reply's CRC does not check
    +-- ReaderRefused        the reader answered with a non-success status
        +-- TagError         status 0xFC: the tag gave an error code
        +-- SettingNotSaved  status 0x13: the setting holds until power-off

Arguments that cannot be sent raise :class:`ValueError` (or
:class:`TypeError`) before anything goes to the reader, and
:class:`LibraryNotFoundError`, an :class:`ImportError`, says where the
library was looked for.
"""

from __future__ import annotations

from . import codes

__all__ = [
    "ReaderError",
    "LinkError",
    "LinkSuperseded",
    "CrcError",
    "ReaderRefused",
    "TagError",
    "SettingNotSaved",
    "LibraryNotFoundError",
    "error_for",
]


class ReaderError(Exception):
    """Base of every error a reader command raises.

    ``code`` is the library's result code behind the error, or ``None`` when
    the package itself detected it; ``command`` names the method that failed.
    """

    def __init__(self, message: str, *, code: int | None = None, command: str = "") -> None:
        super().__init__(f"{command}: {message}" if command else message)
        self.code = code
        self.command = command


class LinkError(ReaderError):
    """The link failed: no complete reply in time, the port is unusable or
    already open, the link is closed, or the reply was for another command."""


class LinkSuperseded(LinkError):
    """The command was for a TCP link whose replies no longer reach this
    process, because a TCP link opened later has taken over reception.

    The library receives on one TCP link at a time, the most recently
    opened one. Close this reader and open it again to use it.
    """


class CrcError(ReaderError):
    """The reply's CRC-16 does not check; its content was not used."""


class ReaderRefused(ReaderError):
    """The reader answered with a status other than success.

    ``status`` is the reader's status byte and ``meaning`` its text.
    """

    def __init__(self, status: int, *, command: str = "", detail: str = "") -> None:
        self.status = status
        self.meaning = codes.result_text(status)
        text = f"reader status 0x{status:02X}: {self.meaning}"
        super().__init__(f"{text} ({detail})" if detail else text, code=status, command=command)


class TagError(ReaderRefused):
    """The tag itself reported an error (reader status 0xFC).

    ``error_code`` is the tag's error code and ``meaning`` its text.
    """

    def __init__(self, error_code: int, *, command: str = "") -> None:
        self.error_code = error_code
        meaning = codes.tag_error_text(error_code)
        super().__init__(codes.TAG_ERROR, command=command, detail=f"tag error 0x{error_code:02X}: {meaning}")
        self.meaning = meaning


class SettingNotSaved(ReaderRefused):
    """The reader applied the setting but could not store it (status 0x13):
    the value is in force until the reader is powered off."""


class LibraryNotFoundError(ImportError):
    """The RQ71_C library could not be loaded; the message lists where it
    was looked for."""


def error_for(code: int, *, command: str = "", error_code: int | None = None) -> ReaderError:
    """The exception for a non-zero result code of the library.

    ``error_code`` is the tag's error code, used when ``code`` is 0xFC.
    """
    if code == codes.CRC_ERROR:
        return CrcError(codes.result_text(code), code=code, command=command)
    if code in codes.LIBRARY_CODES:
        return LinkError(codes.result_text(code), code=code, command=command)
    if code == codes.TAG_ERROR and error_code is not None and error_code >= 0:
        return TagError(error_code, command=command)
    if code == codes.SETTING_NOT_SAVED:
        return SettingNotSaved(code, command=command)
    return ReaderRefused(code, command=command)
