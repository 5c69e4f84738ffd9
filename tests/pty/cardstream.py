"""The real card binary on a pseudo-terminal, read through a small terminal
interpreter that keeps the grid of cells and plays the terminal's side:
it answers status requests (ESC [ 5 n) and cursor position requests
(ESC [ 6 n) as a terminal does, or stays silent, and can read slowly.
Shared by the frame tests and the pty benchmark."""

import codecs
import fcntl
import os
import re
import select
import struct
import subprocess
import tempfile
import termios
import time

import cardterm

ROWS = 25
TO_NAME, FROM_NAME = "ROMEO", "JULIET"
FIRST_CAPTION = TO_NAME + ",WILL YOU BE MY VALENTINE?"
SECOND_CAPTION = "LOVE, " + FROM_NAME
TITLE = "COMPUTER VALENTINE'S CARD"
KEY_GAP = 0.02            # between typed keys: a fast typist
SLOW_RATE = 100_000       # bytes per second for the slow reader
SLOW_CHUNK = 512
DEADLINE = 10.0
STATUS_REQUEST = b"\x1b[5n"
STATUS_ANSWER = b"\x1b[0n"
CURSOR_REQUEST = b"\x1b[6n"
KEYBOARD_FLAGS_REQUEST = b"\x1b[?u"
SYNC_MODE_REQUEST = b"\x1b[?2026$p"
KEYBOARD_PUSH = b"\x1b[>1u"
KEYBOARD_POP = b"\x1b[<u"

# ---------------------------------------------------------------------------
# A terminal just big enough for what the card sends.

_TOKEN = re.compile(rb"\x1b\[([0-?]*)[ -/]*([@-~])|\x1b[^\[]|[\x00-\x1a\x1c-\x1f\x7f]|[^\x00-\x1f\x7f]+")
_MOVES = set(b"HfGd`ABCDEF")


class Terminal:
    """Cells of (character, foreground), a cursor, the SGR state, and byte
    counts by kind. `on_frame(offset)` is called at the end of every
    synchronised update, or after every chunk if the stream has none."""

    def __init__(self, cols, rows, on_frame):
        self.cols, self.rows = cols, rows
        self.on_frame = on_frame
        self.sgr = dict(fg=None, bg=None, reverse=False, blink=False)
        self.grid = [[(" ", None)] * cols for _ in range(rows)]
        self.r = self.c = 0
        self.wrap = False
        self.offset = 0                 # bytes interpreted so far
        self.pending = b""
        self.text = codecs.getincrementaldecoder("utf-8")("replace")
        self.synced = False
        self.touched = set()            # rows written since the last look
        self.kinds = dict(text=0, colour=0, cursor=0, sync=0, other=0)
        self.cursor_reports = []        # (row, col), 1-based, at each ESC [ 6 n
        self.idle_moves = 0             # moves in frames to where the cursor already was
        self.in_frame = False

    def feed(self, data):
        buf = self.pending + data
        pos = 0
        while pos < len(buf):
            m = _TOKEN.match(buf, pos)
            if m is None:
                if len(buf) - pos < 64:
                    break               # an escape sequence cut by the read
                self._count("other", 1)
                self.offset += 1
                pos += 1
                continue
            token = m.group(0)
            pos = m.end()
            self.offset += len(token)
            if token[0] == 0x1b:
                if m.group(2) is not None:
                    self._csi(m.group(1), m.group(2)[0], len(token))
                else:
                    self._count("other", len(token))
            elif token[0] < 0x20 or token[0] == 0x7f:
                self._control(token[0])
                self._count("cursor" if token[0] in (8, 10, 13) else "other", 1)
            else:
                self._put(self.text.decode(token))
                self._count("text", len(token))
        self.pending = buf[pos:]
        if not self.synced:
            self.on_frame(self.offset)

    def _count(self, kind, n):
        self.kinds[kind] += n

    def _csi(self, params, final, size):
        private = params.startswith(b"?")
        args = [int(p) if p.isdigit() else 0 for p in params.lstrip(b"?").split(b";")] if params else []

        def arg(i, default=1):
            return args[i] if len(args) > i and args[i] else default

        if final == ord("m") and not private:
            cardterm._apply_sgr(self.sgr, params.decode())
            self._count("colour", size)
            return
        if private and final in (ord("h"), ord("l")):
            if 2026 in args:
                self.in_frame = final == ord("h")
                self._count("sync", size)
                if final == ord("l"):
                    self.synced = True
                    self.on_frame(self.offset)
                return
            if 1049 in args and final == ord("h"):
                self._erase(0, 0, self.rows - 1, self.cols - 1)
            self._count("other", size)
            return
        if final in _MOVES:
            before = None if self.wrap else (self.r, self.c)
            self.wrap = False
            if final in b"Hf":
                self.r, self.c = arg(0) - 1, arg(1) - 1
            elif final in b"G`":
                self.c = arg(0) - 1
            elif final == ord("d"):
                self.r = arg(0) - 1
            elif final == ord("A"):
                self.r -= arg(0)
            elif final == ord("B"):
                self.r += arg(0)
            elif final == ord("C"):
                self.c += arg(0)
            elif final == ord("D"):
                self.c -= arg(0)
            elif final in b"EF":
                self.r += arg(0) if final == ord("E") else -arg(0)
                self.c = 0
            self.r = min(max(self.r, 0), self.rows - 1)
            self.c = min(max(self.c, 0), self.cols - 1)
            if before == (self.r, self.c) and self.in_frame:
                self.idle_moves += 1
            self._count("cursor", size)
            return
        self._count("other", size)
        if final == ord("n") and params == b"6":
            self.cursor_reports.append((self.r + 1, self.c + 1))
        if final == ord("J"):
            mode = arg(0, 0)
            if mode in (2, 3):
                self._erase(0, 0, self.rows - 1, self.cols - 1)
            elif mode == 0:
                self._erase(self.r, self.c, self.rows - 1, self.cols - 1)
            else:
                self._erase(0, 0, self.r, self.c)
        elif final == ord("K"):
            mode = arg(0, 0)
            first, last = {0: (self.c, self.cols - 1), 1: (0, self.c)}.get(mode, (0, self.cols - 1))
            self._erase(self.r, first, self.r, last)
        elif final == ord("X"):
            self._erase(self.r, self.c, self.r, min(self.c + arg(0) - 1, self.cols - 1))

    def _erase(self, r0, c0, r1, c1):
        # Cells from (r0, c0) to (r1, c1) in reading order.
        for r in range(r0, r1 + 1):
            first = c0 if r == r0 else 0
            last = c1 if r == r1 else self.cols - 1
            row = self.grid[r]
            for c in range(first, last + 1):
                row[c] = (" ", None)
            self.touched.add(r)

    def _control(self, code):
        self.wrap = False if code in (8, 13) else self.wrap
        if code == 13:
            self.c = 0
        elif code == 10:
            self._line_feed()
        elif code == 8:
            self.c = max(self.c - 1, 0)
        elif code == 9:
            self.c = min((self.c // 8 + 1) * 8, self.cols - 1)

    def _line_feed(self):
        if self.r == self.rows - 1:
            self.grid.pop(0)
            self.grid.append([(" ", None)] * self.cols)
            self.touched.update(range(self.rows))
        else:
            self.r += 1

    def _put(self, text):
        fg = self.sgr["fg"]
        for ch in text:
            if self.wrap:
                self.wrap = False
                self.c = 0
                self._line_feed()
            self.grid[self.r][self.c] = (ch, fg)
            self.touched.add(self.r)
            if self.c == self.cols - 1:
                self.wrap = True
            else:
                self.c += 1


class Grid:
    """The card's 25x40 grid as it sits on the terminal."""

    def __init__(self, term):
        self.term = term
        self.layout = cardterm.Layout(term.cols, term.rows)

    def row_text(self, row):
        lay = self.layout
        line = self.term.grid[lay.top + row - 1]
        return "".join(line[lay.left + (c - 1) * lay.cell_width][0] for c in range(1, 41))

    def row_colour(self, row):
        """Foreground of the first visible character of grid row `row`."""
        lay = self.layout
        line = self.term.grid[lay.top + row - 1]
        for c in range(1, 41):
            ch, fg = line[lay.left + (c - 1) * lay.cell_width]
            if ch != " ":
                return fg
        return None

    def contains(self, text):
        return any(text in self.row_text(r) for r in range(1, ROWS + 1))


# ---------------------------------------------------------------------------
# One run of the card.


class Run:
    """`answers`: True answers every request, False none, "status" or
    "cursor" only that kind. `answer_delay`: seconds from reading a request
    to answering it. `wide`: the ambiguous-width glyphs count two columns in
    cursor position answers. `before`: a shell command run first, in the
    same terminal, and `shown`: what the terminal shows before the card.
    `args`: the card's command line. `kitty`: the terminal has the kitty
    keyboard protocol and answers CSI ? u; `sync_mode`: the state it gives in
    answer to DECRQM for mode 2026 (None: it does not answer DECRQM)."""

    def __init__(self, binary, cols, env, time_tool=None, answers=True, wide=False, rows=ROWS,
                 answer_delay=0.0, before=None, shown=b"", args=(), kitty=False, sync_mode=None):
        self.cols = cols
        self.answers = answers
        self.kitty = kitty
        self.sync_mode = sync_mode
        self.answer_delay = answer_delay
        self.due_answers = []       # (time, bytes) not yet written
        self.wide = wide
        self.answered = 0
        self.late_answers = 0       # answers written once the card had ended
        self.data = bytearray()
        self.frames = []            # (offset, time, row-24 colour, row-25 colour)
        self.first_pass = None      # (offset, time, repaint grid copy) when the captions first show
        self.now = 0.0
        self.term = Terminal(cols, rows, self._frame)
        self.grid = Grid(self.term)
        self._colours = (None, None)
        if shown:
            # What the shell left: no part of the card's stream.
            self.term.feed(shown)
            self.term.offset = 0
            self.frames.clear()
        self.master, self.slave = os.openpty()
        cardterm.set_size(self.slave, cols, rows)
        self.modes_before = termios.tcgetattr(self.slave)
        self.modes_latency = None   # seconds from the key to the modes given back
        self.rss_file = None
        argv = [binary, *args]
        if before:
            argv = ["/bin/sh", "-c", before + '; exec "$0" "$@"', binary, *args]
        if time_tool:
            fd, self.rss_file = tempfile.mkstemp(prefix="card-rss-")
            os.close(fd)
            argv = [time_tool, "-f", "%M", "-o", self.rss_file, binary]
        self.spawned = time.perf_counter()
        self.proc = subprocess.Popen(argv, stdin=self.slave, stdout=self.slave,
                                     stderr=subprocess.DEVNULL, env=cardterm._clean_env(env),
                                     start_new_session=True, preexec_fn=cardterm._child_setup)
        os.set_blocking(self.master, False)
        self.status = None
        self.slow_chunk = None      # the slow reader's largest read; None: by its rate
        self.link = None            # (bytes a second, largest read): every read is that slow
        self._link_budget = None    # (when, bytes read by then) for the link's pace

    # Reading ---------------------------------------------------------------

    def _frame(self, offset):
        touched = self.term.touched
        if 23 + self.grid.layout.top in touched or 24 + self.grid.layout.top in touched:
            self._colours = (self.grid.row_colour(24), self.grid.row_colour(25))
            if self.first_pass is None and self.grid.row_text(24).strip() == FIRST_CAPTION \
                    and self.grid.row_text(25).strip() == SECOND_CAPTION:
                snapshot = [list(row) for row in self.term.grid]
                self.first_pass = (offset, self.now, snapshot)
        touched.clear()
        self.frames.append((offset, self.now) + self._colours)

    def _take(self, chunk):
        self.now = time.perf_counter()
        tail = bytes(self.data[-9:])

        def count(request):
            return (tail + chunk).count(request) - tail.count(request)
        requests = count(STATUS_REQUEST)
        features = []
        if self.answers:
            # Asked just before the take-over's cursor request: answered first.
            if self.kitty:
                features += [b"\x1b[?0u"] * count(KEYBOARD_FLAGS_REQUEST)
            if self.sync_mode is not None:
                features += [b"\x1b[?2026;%d$y" % self.sync_mode] * count(SYNC_MODE_REQUEST)
        reports = len(self.term.cursor_reports)
        self.data += chunk
        self.term.feed(chunk)
        if not self.answers:
            return
        # Like a real terminal, answer each request once it is read, that is
        # once everything before it has been shown.
        answers = features + ([STATUS_ANSWER] * requests if self.answers in (True, "status") else [])
        if self.answers in (True, "cursor"):
            for row, col in self.term.cursor_reports[reports:]:
                if self.wide and row == 1:
                    col = 1 + 2 * (col - 1)
                answers.append(b"\x1b[%d;%dR" % (row, col))
        self.due_answers += [(self.now + self.answer_delay, answer) for answer in answers]
        self._send_due()

    def _send_due(self):
        now = time.perf_counter()
        while self.due_answers and self.due_answers[0][0] <= now:
            answer = self.due_answers.pop(0)[1]
            # Late when the card had ended before it was written: an answer
            # the card reads just before it ends is not.
            ended = self.proc.poll() is not None
            try:
                os.write(self.master, answer)
                self.answered += 1
                if ended:
                    self.late_answers += 1
            except OSError:
                pass

    def unread(self):
        """Bytes the card has written that this terminal has not read yet."""
        return struct.unpack("i", fcntl.ioctl(self.master, termios.FIONREAD, b"\0\0\0\0"))[0]

    def left_for_the_shell(self):
        """Bytes waiting in the terminal's input once the card has ended."""
        return struct.unpack("i", fcntl.ioctl(self.slave, termios.FIONREAD, b"\0\0\0\0"))[0]

    def _pump_link(self, timeout):
        """A slow link from the start: reads of at most `chunk` bytes, never
        more than `rate` bytes a second counted by the clock, and no credit
        for a quiet spell beyond one read."""
        rate, chunk = self.link
        now = time.perf_counter()
        if self._link_budget is None:
            self._link_budget = (now, 0)
        since, taken = self._link_budget
        allowed = (now - since) * rate - taken
        if allowed > chunk:
            taken += allowed - chunk
            allowed = chunk
        if allowed < chunk:
            time.sleep(min((chunk - allowed) / rate, max(timeout, 0.001)))
            self._link_budget = (since, taken)
            return
        try:
            data = os.read(self.master, chunk)
        except (BlockingIOError, OSError):
            data = b""
        self._link_budget = (since, taken + len(data))
        if data:
            self._take(data)
        else:
            time.sleep(0.001)

    def pump(self, timeout=0.005):
        """Fast reader: everything that waits, at once."""
        if self.link:
            return self._pump_link(timeout)
        if not select.select([self.master], [], [], timeout)[0]:
            return
        while True:
            try:
                chunk = os.read(self.master, 65536)
            except (BlockingIOError, OSError):
                return
            if not chunk:
                return
            self._take(chunk)

    def pump_slow(self, rate=SLOW_RATE):
        """Slow reader: small reads with pauses, `rate` bytes a second."""
        chunk_size = self.slow_chunk or min(SLOW_CHUNK, max(rate // 50, 1))
        try:
            chunk = os.read(self.master, chunk_size)
        except (BlockingIOError, OSError):
            chunk = b""
        if chunk:
            self._take(chunk)
        time.sleep(chunk_size / rate)

    def until(self, condition, what, slow=False, timeout=DEADLINE):
        """`slow`: False reads at once, True at SLOW_RATE, a number at that rate."""
        deadline = time.perf_counter() + timeout
        while not condition():
            if time.perf_counter() > deadline:
                raise AssertionError("timed out waiting for %s; screen:\n%s" % (
                    what, "\n".join(self.grid.row_text(r).rstrip() for r in range(1, ROWS + 1))))
            self._read(slow)

    def _read(self, slow, timeout=0.005):
        self._send_due()
        if slow is False or self.link:
            self.pump(timeout)
        else:
            self.pump_slow(SLOW_RATE if slow is True else slow)

    def for_seconds(self, seconds, slow=False):
        end = time.perf_counter() + seconds
        while time.perf_counter() < end:
            self._read(slow, min(0.005, max(end - time.perf_counter(), 0)))

    def cpu_seconds(self):
        """User and system time of the card so far."""
        try:
            with open("/proc/%d/stat" % self.proc.pid) as f:
                fields = f.read().rsplit(")", 1)[1].split()
            return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")
        except (OSError, IndexError, ValueError):
            return None

    def type(self, text):
        for ch in text:
            os.write(self.master, ch.encode())
            self.for_seconds(KEY_GAP)

    # The card --------------------------------------------------------------

    def answer(self):
        """Title, both replies typed; returns start-up seconds and the stream
        offset just before the second Enter."""
        self.until(lambda: TITLE in self.grid.row_text(2), "the title")
        startup = self.now - self.spawned
        self.until(lambda: self.grid.contains("WHO IS THE CARD TO? "), "the first question")
        self.type(TO_NAME + "\r")
        self.until(lambda: self.grid.contains("WHO IS CARD FROM? "), "the second question")
        self.type(FROM_NAME)
        self.until(lambda: self.grid.contains("FROM? " + FROM_NAME), "the second reply's echo")
        self.for_seconds(0.03)
        before_card = len(self.data)
        self.type("\r")
        self.until(lambda: self.first_pass is not None, "the first caption pass")
        return startup, before_card

    def peak_rss_kb(self):
        try:
            with open("/proc/%d/status" % self.proc.pid) as f:
                for line in f:
                    if line.startswith("VmHWM:"):
                        return int(line.split()[1])
        except OSError:
            pass
        return None

    def end(self, slow=False):
        """Presses a key; seconds until the hand-back's restore sequence has
        been read, and the bytes read after the key."""
        mark = len(self.data)
        self.unread_at_key = self.unread()
        pressed = time.perf_counter()
        os.write(self.master, b"x")

        def modes_back():
            if self.modes_latency is None and termios.tcgetattr(self.slave) == self.modes_before:
                self.modes_latency = time.perf_counter() - pressed
            return self.modes_latency is not None

        def restored():
            modes_back()
            return (self.data.find(cardterm.LEAVE_ALT, mark) >= 0
                    and self.data.find(cardterm.SHOW_CURSOR, mark) >= 0)
        self.until(restored, "the terminal to be restored", slow=slow)
        latency = self.now - pressed
        self.until(lambda: self._reaped() and modes_back(), "the card to end", timeout=cardterm.EXIT_DEADLINE)
        return latency, len(self.data) - mark

    def _reaped(self):
        self.pump(0.002)
        if self.proc.returncode is not None:  # reaped already, by poll()
            self.status = self.proc.returncode
            return True
        pid, status, _ = os.wait4(self.proc.pid, os.WNOHANG)
        if pid == 0:
            return False
        self.status = os.waitstatus_to_exitcode(status)
        self.proc.returncode = self.status
        return True

    def rss_from_time(self):
        try:
            with open(self.rss_file) as f:
                return int(f.read().split()[-1])
        except (OSError, ValueError, IndexError):
            return None

    def close(self):
        if self.proc.returncode is None:
            self.proc.kill()
            self.proc.wait()
        for fd in (self.master, self.slave):
            os.close(fd)
        if self.rss_file:
            os.unlink(self.rss_file)


