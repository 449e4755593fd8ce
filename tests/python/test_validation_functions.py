import os
import signal
import subprocess
import sys
import threading
import time

import pytest

import karvel
import karvel._enums
from karvel import (ParseError, ProfileError, SafetyLimitError, SafetyLimits, ValidationError,
                    ValidationProfile, is_pdf_compliant, is_pdf_compliant_bytes, validate_pdf,
                    validate_pdf_bytes)
from pdf_files import pdfa_document

FILE_FUNCTIONS = [validate_pdf, is_pdf_compliant]
BYTES_FUNCTIONS = [validate_pdf_bytes, is_pdf_compliant_bytes]
ALL_FUNCTIONS = FILE_FUNCTIONS + BYTES_FUNCTIONS


@pytest.fixture
def pdf_path(tmp_path):
    path = tmp_path / "document.pdf"
    path.write_bytes(pdfa_document())
    return path


def first_argument(function, pdf_path):
    return str(pdf_path) if function in FILE_FUNCTIONS else pdf_path.read_bytes()


# A limit that the input cannot meet: the file forms fail while reading, so
# these calls show what the argument conversion accepted without a run.
TINY = SafetyLimits(max_input_size=10)


@pytest.mark.parametrize("function", FILE_FUNCTIONS)
@pytest.mark.parametrize("profile", [
    None, "ua1", "UA1", " pdfa-1b ", "PDF/A_2u", ValidationProfile.PdfUa1])
def test_accepted_profiles_reach_the_core(function, pdf_path, profile):
    with pytest.raises(SafetyLimitError) as caught:
        function(str(pdf_path), profile=profile, limits=TINY)
    size = pdf_path.stat().st_size
    assert str(caught.value) == f"input is {size} bytes, exceeding the 10-byte limit"


@pytest.mark.parametrize("function", ALL_FUNCTIONS)
@pytest.mark.parametrize("profile, error, message", [
    (5, TypeError, "profile must be a ValidationProfile, a string, or None"),
    (b"1b", TypeError, "profile must be a ValidationProfile, a string, or None"),
    (karvel.FailureCategory.Metadata, TypeError,
     "profile must be a ValidationProfile, a string, or None"),
    ("4b", ValueError, "unknown validation profile: 4b"),
    # The caller's text as written, blanks included.
    ("  pdfa-9z \t", ValueError, "unknown validation profile:   pdfa-9z \t"),
    ("", ValueError, "unknown validation profile: "),
    ("\ud800", ValueError, "unknown validation profile: \ud800"),
])
def test_refused_profiles(function, pdf_path, profile, error, message):
    with pytest.raises(error) as caught:
        function(first_argument(function, pdf_path), profile=profile)
    assert type(caught.value) is error
    assert caught.value.args == (message,)


class PathLike:
    def __init__(self, value):
        self.value = value

    def __fspath__(self):
        return self.value


@pytest.mark.parametrize("function", FILE_FUNCTIONS)
@pytest.mark.parametrize("path", [b"/tmp/x.pdf", PathLike(b"/tmp/x.pdf"), 7, None])
def test_path_must_be_text(function, path):
    with pytest.raises(TypeError, match="argument 'path'"):
        function(path)


@pytest.mark.parametrize("function", FILE_FUNCTIONS)
def test_path_like_is_read(function, pdf_path):
    for path in (pdf_path, PathLike(str(pdf_path))):
        with pytest.raises(SafetyLimitError):
            function(path, limits=TINY)
    # The name is not cut short at a NUL, which would open another file.
    with pytest.raises(ValueError, match="embedded null byte"):
        function(str(pdf_path) + "\0.txt", limits=TINY)


@pytest.mark.parametrize("function", BYTES_FUNCTIONS)
@pytest.mark.parametrize("data", [
    bytearray(b"%PDF-1.4"), memoryview(b"%PDF-1.4"), "%PDF-1.4", None])
def test_data_must_be_bytes(function, data):
    with pytest.raises(TypeError, match="argument 'data'"):
        function(data)


@pytest.mark.parametrize("function", ALL_FUNCTIONS)
@pytest.mark.parametrize("call, fragment", [
    (lambda f, a: f(a, limits=5), "argument 'limits'"),
    (lambda f, a: f(a, limits=karvel.SafetyLimits), "argument 'limits'"),
    (lambda f, a: f(a, "1b"), "positional"),
    (lambda f, a: f(a, profiles="1b"), "profiles"),
    (lambda f, a: f(), "missing"),
])
def test_binding_errors(function, pdf_path, call, fragment):
    with pytest.raises(TypeError, match=fragment):
        call(function, first_argument(function, pdf_path))


@pytest.mark.parametrize("function", FILE_FUNCTIONS)
def test_reading_errors(function, tmp_path):
    # The system's own text, without the core's "could not read input" prefix.
    with pytest.raises(FileNotFoundError) as caught:
        function(str(tmp_path / "missing.pdf"))
    assert caught.value.args == ("No such file or directory (os error 2)",)
    with pytest.raises(FileNotFoundError):
        function(str(tmp_path / "missing" / "x.pdf"))

    with pytest.raises(OSError) as caught:
        function(str(tmp_path))
    assert type(caught.value) is OSError
    assert caught.value.args == ("Is a directory (os error 21)",)

    # OS errors are not validation errors.
    try:
        function(str(tmp_path / "missing.pdf"))
    except ValidationError:
        pytest.fail("a missing file is not a validation error")
    except FileNotFoundError:
        pass


@pytest.mark.parametrize("function", FILE_FUNCTIONS)
def test_input_limit_is_a_validation_error(function, pdf_path):
    with pytest.raises(ValidationError) as caught:
        function(str(pdf_path), limits=TINY)
    assert type(caught.value) is SafetyLimitError
    # A file at the limit is read.
    exact = SafetyLimits(max_input_size=pdf_path.stat().st_size)
    try:
        function(str(pdf_path), profile="1b", limits=exact)
    except SafetyLimitError:
        pytest.fail("a file of exactly the limit is read")
    except ParseError:
        pass  # the run itself may not be built yet


class ProbeProfile:
    """Stands in for the profile enumeration; reading `value` runs `on_read`."""

    on_read = None

    @property
    def value(self):
        type(self).on_read()
        return "1b"


@pytest.mark.parametrize("function", ALL_FUNCTIONS)
def test_limits_are_borrowed_for_the_call(function, pdf_path, monkeypatch):
    # The enumeration is looked up on every call, so a replaced class is used.
    monkeypatch.setattr(karvel._enums, "ValidationProfile", ProbeProfile)
    limits = SafetyLimits(max_input_size=10)
    seen = []

    def assign():
        try:
            limits.max_object_count = 5
        except RuntimeError as error:
            seen.append(str(error))

    monkeypatch.setattr(ProbeProfile, "on_read", staticmethod(assign))
    argument = first_argument(function, pdf_path)
    with pytest.raises(ValidationError):
        function(argument, profile=ProbeProfile(), limits=limits)
    assert seen == ["Already borrowed"]
    assert limits.max_object_count == SafetyLimits.DEFAULT_MAX_OBJECT_COUNT

    # Released on every way out, a refused argument included.
    monkeypatch.setattr(ProbeProfile, "on_read", staticmethod(lambda: None))
    monkeypatch.setattr(ProbeProfile, "value", property(lambda self: 7))
    with pytest.raises(TypeError):
        function(argument, profile=ProbeProfile(), limits=limits)
    limits.max_object_count = 5
    assert limits.max_object_count == 5


def test_assignment_that_outlives_its_check_is_refused_during_a_call(pdf_path, monkeypatch):
    # The new value's __index__ runs Python code, during which another thread
    # may start a call holding the limits: the assignment must still fail.
    monkeypatch.setattr(karvel._enums, "ValidationProfile", ProbeProfile)
    limits = SafetyLimits(max_input_size=10)
    converting = threading.Event()
    resume = threading.Event()
    seen = []

    class SlowIndex:
        def __index__(self):
            converting.set()
            resume.wait(30)
            return 5

    def assign():
        try:
            limits.max_object_count = SlowIndex()
            seen.append("assigned")
        except RuntimeError as error:
            seen.append(str(error))

    assigner = threading.Thread(target=assign)
    assigner.start()
    assert converting.wait(30)

    def finish_assignment():
        resume.set()
        assigner.join(30)

    monkeypatch.setattr(ProbeProfile, "on_read", staticmethod(finish_assignment))
    with pytest.raises(ValidationError):
        validate_pdf_bytes(pdf_path.read_bytes(), profile=ProbeProfile(), limits=limits)
    assert not assigner.is_alive()
    assert seen == ["Already borrowed"]
    assert limits.max_object_count == SafetyLimits.DEFAULT_MAX_OBJECT_COUNT


@pytest.mark.skipif(not hasattr(os, "mkfifo"), reason="needs named pipes")
@pytest.mark.parametrize("function", FILE_FUNCTIONS)
def test_lock_released_and_limits_borrowed_while_reading(function, tmp_path):
    # The call blocks in the core, opening a pipe nobody writes yet. This
    # thread still runs, and finds the limits borrowed until the call ends.
    fifo = tmp_path / "pipe"
    os.mkfifo(fifo)
    limits = SafetyLimits(max_input_size=4)
    outcome = []

    def validate():
        try:
            function(str(fifo), limits=limits)
        except BaseException as error:  # noqa: BLE001 - reported below
            outcome.append(error)

    worker = threading.Thread(target=validate)
    worker.start()
    deadline = time.monotonic() + 30
    while True:
        try:
            limits.max_object_count = 7  # succeeds until the call holds the limits
        except RuntimeError as error:
            assert str(error) == "Already borrowed"
            break
        assert time.monotonic() < deadline, "the call never borrowed the limits"
        time.sleep(0.001)
    with open(fifo, "wb") as pipe:
        pipe.write(b"%PDF-1.4 and more than four bytes")
    worker.join(30)
    assert not worker.is_alive()
    (error,) = outcome
    assert type(error) is SafetyLimitError
    assert str(error) == "input is 5 bytes, exceeding the 4-byte limit"
    limits.max_object_count = 9
    assert limits.max_object_count == 9



def send_to_own_process(number):
    """Sends signal `number` to this process as a terminal would: the sending thread blocks
    it, else the kernel may hand it to the sender, whose handler interrupts no one."""
    signal.pthread_sigmask(signal.SIG_BLOCK, {number})
    os.kill(os.getpid(), number)


# Where the kernel keeps a thread that waits to open a pipe, or to read from one.
WAITS = {"open": "wait_for_partner", "read": "pipe_read"}


def wait_until_main_thread_waits(waiting_in):
    """A signal that comes before the system call only sets a flag for the interpreter, and
    the call then blocks: so signal only once the kernel shows the main thread waiting in
    it, or after a short delay where it does not tell."""
    wchan = f"/proc/self/task/{threading.main_thread().native_id}/wchan"
    deadline = time.monotonic() + 10
    while time.monotonic() < deadline:
        try:
            with open(wchan) as status:
                where = status.read()
        except OSError:
            where = "0"
        if where in ("", "0"):
            time.sleep(0.3)
            return
        if WAITS[waiting_in] in where:
            return
        time.sleep(0.01)


@pytest.mark.skipif(not hasattr(os, "mkfifo"), reason="needs named pipes")
@pytest.mark.parametrize("function", FILE_FUNCTIONS)
@pytest.mark.parametrize("waiting_in", ["open", "read"])
def test_ctrl_c_stops_a_blocked_call(function, waiting_in, tmp_path):
    fifo = tmp_path / "pipe"
    os.mkfifo(fifo)
    writers = []
    if waiting_in == "read":
        # A writer that opens the pipe and writes nothing keeps the read waiting.
        threading.Thread(target=lambda: writers.append(os.open(fifo, os.O_WRONLY)),
                         daemon=True).start()

    def end_the_wait():
        try:
            os.close(os.open(fifo, os.O_WRONLY | os.O_NONBLOCK))
        except OSError:
            pass  # nobody waits in open
        while writers:
            os.close(writers.pop())

    sent = []

    def interrupt_the_wait():
        wait_until_main_thread_waits(waiting_in)
        sent.append(time.monotonic())
        send_to_own_process(signal.SIGINT)

    interrupt = threading.Thread(target=interrupt_the_wait)
    # Should the signal go unheeded, the wait is ended: the test fails, it does not hang.
    rescue = threading.Timer(15, end_the_wait)
    interrupt.start()
    rescue.start()
    try:
        with pytest.raises(KeyboardInterrupt):
            function(str(fifo))
    finally:
        interrupt.join()
        rescue.cancel()
        rescue.join()
        end_the_wait()
    assert time.monotonic() - sent[0] < 2


@pytest.mark.skipif(not hasattr(os, "mkfifo"), reason="needs named pipes")
@pytest.mark.parametrize("function", FILE_FUNCTIONS)
def test_signal_handler_that_returns_lets_the_read_go_on(function, tmp_path):
    fifo = tmp_path / "pipe"
    os.mkfifo(fifo)
    handled = threading.Event()
    previous = signal.signal(signal.SIGUSR1, lambda number, frame: handled.set())
    handled_while_waiting = []

    def signal_then_write():
        wait_until_main_thread_waits("open")
        send_to_own_process(signal.SIGUSR1)
        handled_while_waiting.append(handled.wait(10))
        with open(fifo, "wb") as pipe:
            pipe.write(pdfa_document())

    writer = threading.Thread(target=signal_then_write)
    writer.start()
    try:
        outcome = function(str(fifo))
    finally:
        writer.join(30)
        signal.signal(signal.SIGUSR1, previous)
    assert handled_while_waiting == [True]
    bytes_form = {validate_pdf: validate_pdf_bytes, is_pdf_compliant: is_pdf_compliant_bytes}
    assert repr(outcome) == repr(bytes_form[function](pdfa_document()))


# Forty /Pages nodes, each listing the next one twice: under unlimited limits the page-tree walk
# grows until memory runs out.
OUT_OF_MEMORY_SCRIPT = r"""
import resource, sys
import karvel
objects = [b"<< /Type /Catalog /Pages 2 0 R >>"]
for node in range(2, 42):
    kid = b"%d 0 R" % (node + 1)
    objects.append(b"<< /Type /Pages /Kids [" + kid + b" " + kid + b"] >>")
objects.append(b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] >>")
data, offsets = b"%PDF-1.4\n", []
for number, body in enumerate(objects, 1):
    offsets.append(len(data))
    data += b"%d 0 obj\n" % number + body + b"\nendobj\n"
table = len(data)
data += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
data += b"".join(b"%010d 00000 n \n" % offset for offset in offsets)
data += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, table)
with open("/proc/self/status") as status:
    mapped = int(status.read().split("VmSize:")[1].split()[0]) * 1024
resource.setrlimit(resource.RLIMIT_AS, (mapped + (256 << 20), resource.RLIM_INFINITY))
try:
    getattr(karvel, sys.argv[1])(data, profile="1b", limits=karvel.SafetyLimits.unlimited())
except MemoryError:
    sys.exit(0)
sys.exit(1)
"""


@pytest.mark.parametrize("function", ["validate_pdf_bytes", "is_pdf_compliant_bytes"])
def test_exhausted_memory_is_memory_error(function):
    # In a child process, whose address space is capped.
    child = subprocess.run([sys.executable, "-c", OUT_OF_MEMORY_SCRIPT, function],
                           env=dict(os.environ, PYTHONPATH=os.pathsep.join(sys.path)),
                           capture_output=True, timeout=120)
    assert child.returncode == 0, child.stderr.decode(errors="replace")
