"""Harness for running the real card binary in a real terminal.

Two ways in:
  * Tmux: a private tmux server per test, the card in a pane of a given
    size, keys sent with send-keys, the pane read back with capture-pane and
    parsed into cells (character, foreground, background).
  * Pty: the card directly on a pseudo-terminal pair, for byte-level checks
    and for the terminal modes (termios) before and after a run.

Colours are given as PC palette numbers 0-15, whatever depth the card used
on the wire (true colour, 256 colours or the 16 ANSI colours); None is the
terminal's default colour.

Run as `python3 cardterm.py --launch PIDFILE PROGRAM...` this file is also
the small job-control launcher used inside the tmux pane (see launch()).
"""

import fcntl
import os
import resource
import selectors
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import termios
import time
import traceback
import unicodedata
from typing import NamedTuple

SKIP = 77
DEADLINE = 10.0
# A terminal that never answers is waited for at the end until the card's
# first request is 12 s old: it may be one that answers late.
EXIT_DEADLINE = 20.0

# ---------------------------------------------------------------------------
# Colours

PALETTE = [
    (0x00, 0x00, 0x00), (0x00, 0x00, 0xAA), (0x00, 0xAA, 0x00), (0x00, 0xAA, 0xAA),
    (0xAA, 0x00, 0x00), (0xAA, 0x00, 0xAA), (0xAA, 0x55, 0x00), (0xAA, 0xAA, 0xAA),
    (0x55, 0x55, 0x55), (0x55, 0x55, 0xFF), (0x55, 0xFF, 0x55), (0x55, 0xFF, 0xFF),
    (0xFF, 0x55, 0x55), (0xFF, 0x55, 0xFF), (0xFF, 0xFF, 0x55), (0xFF, 0xFF, 0xFF),
]
BLACK, RED, WHITE, LIGHT_RED, LIGHT_MAGENTA = 0, 4, 15, 12, 13

# ANSI colour order (black red green yellow blue magenta cyan white) as PC numbers.
_ANSI_TO_PC = [0, 4, 2, 6, 1, 5, 3, 7]


def _nearest_pc(rgb):
    return min(range(16), key=lambda i: sum((a - b) ** 2 for a, b in zip(PALETTE[i], rgb)))


def _rgb_of_256(index):
    if index < 16:
        return PALETTE[_ANSI_TO_PC[index % 8] + (8 if index >= 8 else 0)]
    if index < 232:
        levels = [0, 95, 135, 175, 215, 255]
        index -= 16
        return (levels[index // 36], levels[(index // 6) % 6], levels[index % 6])
    grey = 8 + 10 * (index - 232)
    return (grey, grey, grey)


def _colour_from_rgb(rgb):
    """A PC number for an exact palette colour; the raw triple otherwise, so
    a wrong shade shows up in a failure message instead of being rounded."""
    return PALETTE.index(rgb) if rgb in PALETTE else rgb


# ---------------------------------------------------------------------------
# Cells from capture-pane -e


class Cell(NamedTuple):
    ch: str
    fg: object = None
    bg: object = None
    reverse: bool = False
    blink: bool = False


BLANK = Cell(" ")


def _apply_sgr(state, params):
    codes = [p for p in params.replace(":", ";").split(";")] or ["0"]
    i = 0
    while i < len(codes):
        code = int(codes[i]) if codes[i] else 0
        if code == 0:
            state.update(fg=None, bg=None, reverse=False, blink=False)
        elif code == 5:
            state["blink"] = True
        elif code == 25:
            state["blink"] = False
        elif code == 7:
            state["reverse"] = True
        elif code == 27:
            state["reverse"] = False
        elif 30 <= code <= 37:
            state["fg"] = _ANSI_TO_PC[code - 30]
        elif 90 <= code <= 97:
            state["fg"] = _ANSI_TO_PC[code - 90] + 8
        elif 40 <= code <= 47:
            state["bg"] = _ANSI_TO_PC[code - 40]
        elif 100 <= code <= 107:
            state["bg"] = _ANSI_TO_PC[code - 100] + 8
        elif code == 39:
            state["fg"] = None
        elif code == 49:
            state["bg"] = None
        elif code in (38, 48):
            key = "fg" if code == 38 else "bg"
            mode = int(codes[i + 1]) if i + 1 < len(codes) and codes[i + 1] else 0
            if mode == 5:
                state[key] = _nearest_pc(_rgb_of_256(int(codes[i + 2])))
                i += 2
            elif mode == 2:
                rest = [int(c) if c else 0 for c in codes[i + 2:i + 5]]
                state[key] = _colour_from_rgb(tuple(rest))
                i += 4
        i += 1


class Screen:
    """A captured pane: rows of Cells, 0-based."""

    def __init__(self, text, width, height):
        self.width, self.height = width, height
        self.rows = []
        state = dict(fg=None, bg=None, reverse=False, blink=False)
        for line in text.split("\n")[:height]:
            row, i = [], 0
            while i < len(line):
                if line[i] == "\x1b" and line[i + 1:i + 2] == "[":
                    j = i + 2
                    while j < len(line) and not ("\x40" <= line[j] <= "\x7e"):
                        j += 1
                    if j < len(line) and line[j] == "m":
                        _apply_sgr(state, line[i + 2:j])
                    i = j + 1
                    continue
                cell = Cell(line[i], **state)
                row.append(cell)
                if unicodedata.east_asian_width(line[i]) in "WF":
                    row.append(cell._replace(ch=""))
                i += 1
            self.rows.append((row + [BLANK] * width)[:width])
        while len(self.rows) < height:
            self.rows.append([BLANK] * width)

    def cell(self, row, col):
        return self.rows[row][col]

    def text(self, row):
        return "".join(c.ch for c in self.rows[row])

    def lines(self):
        return [self.text(r).rstrip() for r in range(self.height)]

    def dump(self):
        return "\n".join("%2d|%s" % (r, line) for r, line in enumerate(self.lines()))


# ---------------------------------------------------------------------------
# The 25-row grid on the terminal: centred, cells doubled on wide terminals.

_DOUBLED_BLOCKS = set("░▒▓█▄▌▐▀")
_RIGHT_STROKE = {"┼": "─", "─": "─", "┬": "─", "┴": "─", "├": "─", "└": "─", "┌": "─",
                 "═": "═", "╬": "═", "╦": "═", "╩": "═", "╠": "═", "╚": "═", "╔": "═"}


class Layout:
    """Where grid cells (1-based) sit on a terminal of `cols` x `rows`."""

    def __init__(self, cols, rows, grid_width=40):
        self.grid_width = grid_width
        self.cell_width = 2 if grid_width == 40 and cols >= 80 else 1
        self.top = (rows - 25) // 2
        self.left = (cols - grid_width * self.cell_width) // 2

    def cells(self, screen, row, col):
        """The terminal cells showing grid cell (row, col)."""
        r = self.top + row - 1
        c = self.left + (col - 1) * self.cell_width
        return [screen.cell(r, c + k) for k in range(self.cell_width)]

    def cell(self, screen, row, col):
        return self.cells(screen, row, col)[0]

    def row_text(self, screen, row):
        return "".join(self.cell(screen, row, c).ch for c in range(1, self.grid_width + 1))

    def second_half(self, ch):
        """What a doubled cell shows in its right half."""
        if ch in _DOUBLED_BLOCKS:
            return ch
        return _RIGHT_STROKE.get(ch, " ")

    def check_cell(self, screen, row, col, ch, fg, bg=BLACK):
        """A grid cell shows `ch` in fg on bg, right half included."""
        got = self.cells(screen, row, col)
        want = [Cell(ch, fg, bg)] + [Cell(self.second_half(ch), fg, bg)] * (self.cell_width - 1)
        # A blank shows no foreground, so only its background is compared.
        got = [Cell(c.ch, fg if c.ch == " " else c.fg, c.bg) for c in got]
        if got != want:
            return "grid cell %d,%d: want %r, got %r" % (row, col, want, got)
        return None


# The heart picture as the card's data list stores it.
HEART_DATA = [
    4, 15, 178, 3, 35, 6, 9, 5, 10, 4, 11, 3, 12, 3, 13, 2, 14, 2, 14, 1, 15, 1, 16, 1, 17, 1, 17,
    2, 18, 2, 19, 3, 19, 3, 20, 4, 21, 5, 22, 4, 21, 3, 20, 3, 19, 2, 19, 2, 18, 1, 17, 1, 17, 1,
    16, 1, 15, 2, 14, 2, 14, 3, 13, 3, 12, 4, 11, 5, 10, 6, 9, 4, 219, 7, 31, 7, 9, 6, 10, 5, 11,
    4, 12, 4, 13, 4, 14, 4, 15, 5, 16, 5, 17, 6, 18, 6, 18, 7, 19, 8, 20, 7, 19, 6, 18, 6, 18, 5,
    17, 5, 16, 4, 15, 4, 14, 4, 13, 4, 12, 5, 11, 6, 10, 7, 9, 13, 197, 12, 26, 8, 10, 7, 11, 7,
    12, 7, 13, 7, 14, 8, 15, 9, 16, 10, 17, 9, 16, 8, 15, 7, 14, 7, 13, 7, 12, 7, 11, 8, 10, 12,
    3, 13, 25, 9, 9, 8, 10, 8, 11, 9, 12, 10, 13, 10, 14, 11, 15, 10, 14, 10, 13, 9, 12, 8, 11, 8,
    10, 9, 9,
]
_GLYPHS = {178: "▓", 219: "█", 197: "┼", 3: "♥"}


def heart_cells():
    """{(row, col): (glyph, colour)} of the finished picture, by painting the
    layers in order as the card does."""
    data = iter(HEART_DATA)
    cells = {}
    for _ in range(next(data)):
        colour, code, first, last = next(data), next(data), next(data), next(data)
        for col in range(first, last + 1):
            top, bottom = next(data), next(data)
            for row in range(top, bottom + 1):
                cells[(row, col)] = (_GLYPHS[code], colour)
    return cells


def heart_differences(screen, layout, limit=5):
    """Cells of grid rows 1-23 that differ from the finished heart."""
    expected = heart_cells()
    problems = []
    for row in range(1, 24):
        for col in range(1, 41):
            ch, fg = expected.get((row, col), (" ", None))
            if fg is None:
                if layout.cell(screen, row, col).ch != " ":
                    problems.append("grid cell %d,%d should be blank" % (row, col))
            else:
                problem = layout.check_cell(screen, row, col, ch, fg)
                if problem:
                    problems.append(problem)
            if len(problems) >= limit:
                return problems
    return problems


def caption_column(length):
    """Start column of a centred caption: (40 - length) / 2, ties to even."""
    return round((40 - length) / 2)


# ---------------------------------------------------------------------------
# Waiting


def wait_until(condition, what, timeout=DEADLINE, interval=0.02, describe=None):
    """Polls `condition` until it gives a true value, which is returned."""
    deadline = time.monotonic() + timeout
    while True:
        result = condition()
        if result:
            return result
        if time.monotonic() > deadline:
            detail = ("\n" + describe()) if describe else ""
            raise AssertionError("timed out waiting for %s%s" % (what, detail))
        time.sleep(interval)


def _clean_env(overrides):
    env = {k: v for k, v in os.environ.items() if k not in ("TERM", "COLORTERM", "TMUX", "TMUX_PANE")}
    for key, value in overrides.items():
        if value is None:
            env.pop(key, None)
        else:
            env[key] = value
    return env


# ---------------------------------------------------------------------------
# The card in a tmux pane


def tmux_executable():
    # The build passes what it found: empty or "...-NOTFOUND" when nothing.
    if "TMUX_EXECUTABLE" in os.environ:
        path = os.environ["TMUX_EXECUTABLE"]
        return path if path and os.access(path, os.X_OK) else None
    return shutil.which("tmux")


class Tmux:
    """One private tmux server with the card in its only pane.

    The pane runs the launcher, which prints "[exit N]" and a line of
    terminal modes once the card has ended, then waits to be killed."""

    _count = 0

    def __init__(self, binary, cols, rows, term="xterm-256color", colorterm="truecolor"):
        Tmux._count += 1
        self.socket = "card-test-%d-%d" % (os.getpid(), Tmux._count)
        self.binary, self.cols, self.rows = binary, cols, rows
        self.pidfile = os.path.join(tempfile.gettempdir(), self.socket + ".pid")
        self.env = {"TERM": term, "COLORTERM": colorterm}

    def __enter__(self):
        launcher = [sys.executable, os.path.abspath(__file__), "--launch", self.pidfile, self.binary]
        assignments = ["%s=%s" % (k, v) for k, v in self.env.items() if v is not None]
        unsets = [a for k, v in self.env.items() if v is None for a in ("-u", k)]
        command = " ".join(_quote(a) for a in ["env"] + unsets + assignments + launcher)
        self.tmux("start-server", ";", "set", "-g", "exit-empty", "off", ";",
                  "set", "-g", "escape-time", "0", ";", "set", "-g", "status", "off", ";",
                  "set", "-g", "remain-on-exit", "on", ";",
                  "new-session", "-d", "-s", "card", "-x", str(self.cols), "-y", str(self.rows),
                  command)
        return self

    def __exit__(self, *exc):
        subprocess.run([tmux_executable(), "-L", self.socket, "kill-server"],
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            os.unlink(self.pidfile)
        except OSError:
            pass

    def tmux(self, *args):
        done = subprocess.run([tmux_executable(), "-L", self.socket, "-f", "/dev/null"] + list(args),
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                              env=_clean_env({}))
        if done.returncode != 0:
            raise AssertionError("tmux %s failed: %s" % (" ".join(args), done.stderr.strip()))
        return done.stdout

    def type(self, text):
        self.tmux("send-keys", "-t", "card", "-l", text)

    def key(self, name):
        self.tmux("send-keys", "-t", "card", name)

    def screen(self):
        text = self.tmux("capture-pane", "-t", "card", "-e", "-p", "-N")
        return Screen(text, self.cols, self.rows)

    def plain(self, history=False):
        args = ["capture-pane", "-t", "card", "-p"] + (["-S", "-"] if history else [])
        return self.tmux(*args).split("\n")

    def var(self, name):
        return self.tmux("display-message", "-p", "-t", "card", "#{%s}" % name).strip()

    def resize(self, cols, rows):
        self.cols, self.rows = cols, rows
        self.tmux("resize-window", "-t", "card", "-x", str(cols), "-y", str(rows))

    def layout(self):
        return Layout(self.cols, self.rows)

    def card_pid(self):
        text = wait_until(lambda: _read(self.pidfile), "the card's pid")
        return int(text)

    def wait(self, condition, what, timeout=DEADLINE):
        """Waits until condition(screen) holds on a fresh capture; gives that capture."""
        holder = {}

        def attempt():
            holder["screen"] = self.screen()
            return condition(holder["screen"])

        wait_until(attempt, what, timeout, describe=lambda: holder["screen"].dump())
        return holder["screen"]

    def wait_grid_text(self, row, text, col=None, timeout=DEADLINE):
        """Waits until grid row `row` holds `text` (at grid column `col`)."""
        def found(screen):
            line = self.layout().row_text(screen, row)
            return line.find(text) + 1 == col if col else text in line
        return self.wait(found, "%r on grid row %d" % (text, row), timeout)

    def wait_exit(self, timeout=DEADLINE):
        """Waits for the launcher's "[exit N]" line; gives N and the modes line."""
        def ended():
            lines = self.plain(history=True)
            for i, line in enumerate(lines):
                if line.startswith("[exit "):
                    modes = next((m for m in lines[i:] if m.startswith("[modes ")), None)
                    if modes:
                        return int(line[6:line.index("]")]), modes
            return None
        return wait_until(ended, "the card to end",
                          timeout, describe=lambda: "\n".join(self.plain(history=True)))


def _quote(arg):
    return "'" + arg.replace("'", "'\\''") + "'"


def _read(path):
    try:
        with open(path) as f:
            return f.read().strip()
    except OSError:
        return None


def launch(pidfile, argv):
    """Runs argv as a foreground job of the pane's terminal, the way a shell
    with job control would, so that a stop signal really stops it; then
    reports the exit status and the terminal's modes."""
    signal.signal(signal.SIGTTOU, signal.SIG_IGN)
    pid = os.fork()
    if pid == 0:
        os.setpgid(0, 0)
        try:
            os.tcsetpgrp(0, os.getpid())
        except OSError:
            pass
        signal.signal(signal.SIGTTOU, signal.SIG_DFL)
        try:
            os.execv(argv[0], argv)
        finally:
            os._exit(127)
    try:
        os.setpgid(pid, pid)
    except OSError:
        pass
    try:
        os.tcsetpgrp(0, pid)
    except OSError:
        pass
    with open(pidfile + ".tmp", "w") as f:
        f.write(str(pid))
    os.rename(pidfile + ".tmp", pidfile)
    _, status = os.waitpid(pid, 0)
    try:
        os.tcsetpgrp(0, os.getpgrp())
    except OSError:
        pass
    code = os.waitstatus_to_exitcode(status)
    sys.stdout.write("[exit %d]\r\n" % (code if code >= 0 else 128 - code))
    sys.stdout.write("[modes %s]\r\n" % " ".join(describe_modes(termios.tcgetattr(0))))
    sys.stdout.flush()
    # Stay until the server is killed: a dead pane gets tmux's own notice
    # and a hidden cursor, which would hide what the card left behind.
    while True:
        signal.pause()


def describe_modes(attrs):
    """The modes a cooked terminal has, each prefixed with '-' when off."""
    iflag, oflag, _, lflag = attrs[:4]
    flags = [("icanon", lflag, termios.ICANON), ("echo", lflag, termios.ECHO),
             ("isig", lflag, termios.ISIG), ("icrnl", iflag, termios.ICRNL),
             ("opost", oflag, termios.OPOST)]
    return [("" if value & bit else "-") + name for name, value, bit in flags]


COOKED = "icanon echo isig icrnl opost"

# ---------------------------------------------------------------------------
# The card on a pseudo-terminal of its own


def set_size(fd, cols, rows):
    fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", rows, cols, 0, 0))


def make_raw(fd):
    attrs = termios.tcgetattr(fd)
    attrs[0] &= ~(termios.BRKINT | termios.ICRNL | termios.INPCK | termios.ISTRIP | termios.IXON)
    attrs[1] &= ~termios.OPOST
    attrs[3] &= ~(termios.ECHO | termios.ICANON | termios.IEXTEN | termios.ISIG)
    attrs[6][termios.VMIN], attrs[6][termios.VTIME] = 1, 0
    termios.tcsetattr(fd, termios.TCSANOW, attrs)


def _no_cores():
    resource.setrlimit(resource.RLIMIT_CORE, (0, 0))


def _child_setup():
    # Own session with the pty as controlling terminal, as a login would give;
    # no core files from the SIGQUIT test.
    fcntl.ioctl(1, termios.TIOCSCTTY, 0)
    _no_cores()


class Pty:
    """The card, with `args`, on a fresh pty pair. stdin is the pty, or a
    pipe when `stdin_pipe`; stderr is captured separately. `controlling`:
    the pty is the card's controlling terminal, so that closing it sends
    the card SIGHUP; otherwise only its reads and writes can tell."""

    def __init__(self, binary, cols=40, rows=25, env=None, stdin_pipe=False, raw=False, args=(),
                 controlling=True):
        self.master, self.slave = os.openpty()
        set_size(self.slave, cols, rows)
        if raw:
            make_raw(self.slave)
        self.before = termios.tcgetattr(self.slave)
        self.output = b""
        self.pipe_w = None
        stdin = self.slave
        if stdin_pipe:
            stdin, self.pipe_w = os.pipe()
        defaults = {"TERM": "xterm-256color", "COLORTERM": "truecolor"}
        defaults.update(env or {})
        self.proc = subprocess.Popen([binary, *args], stdin=stdin, stdout=self.slave,
                                     stderr=subprocess.PIPE, env=_clean_env(defaults),
                                     start_new_session=True,
                                     preexec_fn=_child_setup if controlling else _no_cores)
        if stdin_pipe:
            os.close(stdin)
        os.set_blocking(self.master, False)
        self.selector = selectors.DefaultSelector()
        self.selector.register(self.master, selectors.EVENT_READ)
        self.stderr = b""

    def close(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()
        for fd in (self.master, self.slave, self.pipe_w):
            if fd is not None:
                try:
                    os.close(fd)
                except OSError:
                    pass
        if self.proc.stderr:
            self.proc.stderr.close()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def pump(self, timeout=0.02):
        """Reads what the card has written so far."""
        if self.master is None:
            return
        for _ in self.selector.select(timeout):
            try:
                while True:
                    chunk = os.read(self.master, 65536)
                    if not chunk:
                        break
                    self.output += chunk
            except (BlockingIOError, OSError):
                pass

    def send(self, data):
        if self.pipe_w is not None:
            os.write(self.pipe_w, data)
        else:
            os.write(self.master, data)

    def close_input(self):
        os.close(self.pipe_w)
        self.pipe_w = None

    def hang_up(self):
        self.selector.unregister(self.master)
        os.close(self.master)
        self.master = None

    def wait_output(self, token, count=1, timeout=DEADLINE):
        def seen():
            self.pump()
            return self.output.count(token) >= count
        wait_until(seen, "%r in the output" % token, timeout,
                   describe=lambda: repr(self.output[-600:]))

    def wait_exit(self, timeout=EXIT_DEADLINE):
        """The exit status (negative: killed by that signal)."""
        def ended():
            self.pump()
            return self.proc.poll() is not None
        wait_until(ended, "the card to end", timeout, describe=lambda: repr(self.output[-600:]))
        self.pump(0.05)
        self.stderr = self.proc.stderr.read()
        return self.proc.returncode

    def modes(self):
        return termios.tcgetattr(self.slave)


# Byte sequences the card must leave with.
SHOW_CURSOR = b"\x1b[?25h"
HIDE_CURSOR = b"\x1b[?25l"
ENTER_ALT = b"\x1b[?1049h"
LEAVE_ALT = b"\x1b[?1049l"


# Answers both questions and ends the captions with a key.
def answer_and_end(p):
    p.wait_output(b"WHO")
    p.send(b"ROMEO\r")
    p.wait_output(b"FROM")
    p.send(b"JULIET\r")
    p.wait_output(b"VALENTINE?")
    p.send(b"x")


def ends_restored(output, alternate=True):
    """None when the output ends by giving the terminal back: the cursor shown
    after it was last hidden, and the alternate screen left after it was last
    entered, with nothing drawn after that."""
    if output.rfind(SHOW_CURSOR) < output.rfind(HIDE_CURSOR) or SHOW_CURSOR not in output:
        return "the cursor is not shown again at the end: %r" % output[-80:]
    if alternate:
        if not output.endswith(LEAVE_ALT):
            return "the output does not end by leaving the alternate screen: %r" % output[-80:]
    elif ENTER_ALT in output or LEAVE_ALT in output:
        return "alternate screen codes were used"
    return None


# ---------------------------------------------------------------------------
# A tiny runner: each test_* function of the script, in order.


def main(tests, needs_tmux=False):
    if len(sys.argv) != 2:
        print("usage: %s <card-binary>" % sys.argv[0])
        sys.exit(2)
    binary = os.path.abspath(sys.argv[1])
    if needs_tmux and not tmux_executable():
        print("SKIP: tmux was not found")
        sys.exit(SKIP)
    failed = 0
    for test in tests:
        started = time.monotonic()
        try:
            test(binary)
            print("ok   %s (%.1fs)" % (test.__name__, time.monotonic() - started))
        except Exception:
            failed += 1
            print("FAIL %s" % test.__name__)
            traceback.print_exc(file=sys.stdout)
        sys.stdout.flush()
    print("%d failed" % failed if failed else "all passed")
    sys.exit(1 if failed else 0)


def check(condition, message):
    if not condition:
        raise AssertionError(message)


if __name__ == "__main__" and len(sys.argv) >= 4 and sys.argv[1] == "--launch":
    launch(sys.argv[2], sys.argv[3:])
