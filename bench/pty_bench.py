#!/usr/bin/env python3
"""The real card binary on a pseudo-terminal: bytes, frame rate, latency,
start-up time and memory, as a person at the keyboard would meet them.

    pty_bench.py CARD [--console-bench PATH] [--runs N] [--seconds S]

Each run answers the two questions a key at a time, waits for the captions
to flash, watches them for a while and presses a key. The output is read
through a small terminal interpreter that keeps the grid of cells, so that
"the first caption pass" means the moment the captions really show on the
screen, whatever the width and the colour depth. Every figure is the median
over the runs. Prints Markdown tables.
"""

import argparse
import codecs
import json
import os
import re
import select
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "pty"))
import cardterm  # noqa: E402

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
ANSWER_STATUS = True      # --no-answers: a terminal that ignores status requests

CONFIGS = [
    ("40×25 truecolour", 40, {"TERM": "xterm-256color", "COLORTERM": "truecolor"}, "true"),
    ("40×25 16 colours", 40, {"TERM": "xterm", "COLORTERM": None}, "16"),
    ("80×25 truecolour", 80, {"TERM": "xterm-256color", "COLORTERM": "truecolor"}, "true"),
    ("80×25 16 colours", 80, {"TERM": "xterm", "COLORTERM": None}, "16"),
]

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
            self._count("cursor", size)
            return
        self._count("other", size)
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
# The least a writer must send to paint a screen like it.

_PC_TO_ANSI = [cardterm._ANSI_TO_PC.index(i % 8) for i in range(16)]


def _sgr(fg, depth):
    if depth == "16" and isinstance(fg, int):
        return "\x1b[%dm" % ((90 if fg >= 8 else 30) + _PC_TO_ANSI[fg])
    rgb = cardterm.PALETTE[fg] if isinstance(fg, int) else (fg or (170, 170, 170))
    return "\x1b[38;2;%d;%d;%dm" % rgb


def repaint_size(grid, depth, anchored=False):
    """Bytes of a straightforward full repaint of the cells: clear to black,
    then each row's visible characters, jumping over blanks with whichever is
    shorter of spaces or a column move, changing colour only when it
    changes. `anchored`: the cursor's column is set again after every
    non-ASCII glyph, for terminals that may give such a glyph two cells."""
    size = len("\x1b[0;40m\x1b[2J" if depth == "16" else "\x1b[0;48;2;0;0;0m\x1b[2J")
    fg = None
    for r, row in enumerate(grid):
        at, wide_before = None, False
        for c, (ch, f) in enumerate(row):
            if ch == " ":
                continue
            if at is None:
                size += len("\x1b[%d;%dH" % (r + 1, c + 1) if c else "\x1b[%dH" % (r + 1))
            elif anchored and wide_before:
                size += len("\x1b[%dG" % (c + 1))
            elif at != c:
                size += min(c - at, len("\x1b[%dG" % (c + 1)))
            if f != fg:
                size += len(_sgr(f, depth))
                fg = f
            size += len(ch.encode())
            wide_before = ord(ch) >= 0x80
            at = c + 1
    return size


# ---------------------------------------------------------------------------
# One run of the card.


class Run:
    def __init__(self, binary, cols, env, time_tool=None):
        self.cols = cols
        self.data = bytearray()
        self.frames = []            # (offset, time, row-24 colour, row-25 colour)
        self.first_pass = None      # (offset, time, repaint grid copy) when the captions first show
        self.now = 0.0
        self.term = Terminal(cols, ROWS, self._frame)
        self.grid = Grid(self.term)
        self._colours = (None, None)
        self.master, self.slave = os.openpty()
        cardterm.set_size(self.slave, cols, ROWS)
        self.rss_file = None
        argv = [binary]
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
        # Like a real terminal, answer each status request once it is read,
        # that is once everything before it has been shown.
        if ANSWER_STATUS:
            tail = bytes(self.data[-3:])
            for _ in range((tail + chunk).count(STATUS_REQUEST) - tail.count(STATUS_REQUEST)):
                try:
                    os.write(self.master, STATUS_ANSWER)
                except OSError:
                    pass
        self.data += chunk
        self.term.feed(chunk)

    def pump(self, timeout=0.005):
        """Fast reader: everything that waits, at once."""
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

    def pump_slow(self):
        """Slow reader: small reads with pauses, SLOW_RATE bytes a second."""
        try:
            chunk = os.read(self.master, SLOW_CHUNK)
        except (BlockingIOError, OSError):
            chunk = b""
        if chunk:
            self._take(chunk)
        time.sleep(SLOW_CHUNK / SLOW_RATE)

    def until(self, condition, what, slow=False, timeout=DEADLINE):
        deadline = time.perf_counter() + timeout
        while not condition():
            if time.perf_counter() > deadline:
                raise AssertionError("timed out waiting for %s; screen:\n%s" % (
                    what, "\n".join(self.grid.row_text(r).rstrip() for r in range(1, ROWS + 1))))
            self.pump_slow() if slow else self.pump()

    def for_seconds(self, seconds, slow=False):
        end = time.perf_counter() + seconds
        while time.perf_counter() < end:
            self.pump_slow() if slow else self.pump(min(0.005, max(end - time.perf_counter(), 0)))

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
        pressed = time.perf_counter()
        os.write(self.master, b"x")

        def restored():
            return (self.data.find(cardterm.LEAVE_ALT, mark) >= 0
                    and self.data.find(cardterm.SHOW_CURSOR, mark) >= 0)
        self.until(restored, "the terminal to be restored", slow=slow)
        latency = self.now - pressed
        self.until(self._reaped, "the card to end")
        return latency, len(self.data) - mark

    def _reaped(self):
        self.pump(0.002)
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


# ---------------------------------------------------------------------------
# Measurements


def caption_window(run, seconds):
    """Bytes, frames and colour changes while the captions flash."""
    start, bytes0, kinds0 = time.perf_counter(), len(run.data), dict(run.term.kinds)
    frames0 = len(run.frames)
    run.for_seconds(seconds)
    elapsed = time.perf_counter() - start
    frames = run.frames[frames0:]
    # Only frames that ended a synchronised update count as frames shown.
    previous = run.frames[frames0 - 1][2] if frames0 else None
    changes = 0
    for frame in frames:
        if frame[2] != previous:
            changes += 1
        previous = frame[2]
    sent = len(run.data) - bytes0
    kinds = {k: run.term.kinds[k] - kinds0[k] for k in kinds0}
    return dict(rate=sent / elapsed, fps=len(frames) / elapsed, changes=changes / elapsed,
                per_frame=sent / max(len(frames), 1),
                kinds={k: v / max(len(frames), 1) for k, v in kinds.items()})


def full_run(binary, cols, env, depth, seconds):
    run = Run(binary, cols, env)
    try:
        startup, before_card = run.answer()
        offset, _, snapshot = run.first_pass
        result = dict(cols=cols, true=depth == "true", startup=startup, first=offset, card=offset - before_card,
                      repaint=repaint_size(snapshot, depth),
                      anchored=repaint_size(snapshot, depth, anchored=True))
        result.update(caption_window(run, seconds))
        result["rss"] = run.peak_rss_kb()
        result["latency"], _ = run.end()
        result["status"] = run.status
        return result
    finally:
        run.close()


STALL = 2.0   # long enough for the pty to fill up


def slow_run(binary, stall, time_tool):
    """40x25 true colour; during the captions the reader is slow (or reads
    nothing at all for STALL seconds when `stall`), then the key."""
    run = Run(binary, 40, CONFIGS[0][2], time_tool)
    try:
        run.answer()
        if stall:
            time.sleep(STALL)
        else:
            run.for_seconds(1.0, slow=True)
        latency, after = run.end(slow=True)
        return dict(latency=latency, after=after, rss=run.rss_from_time() if time_tool else None)
    finally:
        run.close()


def pty_capacity():
    """What a pty holds before a writer must wait, as the card's output is
    set up (no output processing)."""
    master, slave = os.openpty()
    try:
        cardterm.make_raw(slave)
        os.set_blocking(slave, False)
        held = 0
        try:
            while True:
                held += os.write(slave, b"x" * 256)
        except BlockingIOError:
            pass
        return held
    finally:
        os.close(master)
        os.close(slave)


def whole_card_bytes(console_bench):
    """RenderWholeCard's byte counts from the model benchmark, by width."""
    done = subprocess.run([console_bench, "--benchmark_filter=RenderWholeCard",
                           "--benchmark_format=json", "--benchmark_min_time=0.01"],
                          stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True, check=True)
    sizes = {}
    for bench in json.loads(done.stdout)["benchmarks"]:
        sizes[int(bench["name"].split("/")[1])] = int(bench["bytes"])
    return sizes


def median(values):
    values = [v for v in values if v is not None]
    return statistics.median(values) if values else None


def fmt(value, digits=0):
    if value is None:
        return "–"
    return "{:,.{}f}".format(value, digits)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("card")
    parser.add_argument("--console-bench", help="console_bench binary, for RenderWholeCard")
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--seconds", type=float, default=3.0, help="caption loop watched per run")
    parser.add_argument("--no-answers", action="store_true",
                        help="play a terminal that does not answer status requests")
    args = parser.parse_args()
    global ANSWER_STATUS
    ANSWER_STATUS = not args.no_answers
    binary = os.path.abspath(args.card)
    started = time.perf_counter()

    whole = whole_card_bytes(args.console_bench) if args.console_bench else {}
    results = []
    for _, cols, env, depth in CONFIGS:
        runs = [full_run(binary, cols, env, depth, args.seconds) for _ in range(args.runs)]
        results.append({k: median([r[k] for r in runs]) for k in runs[0] if k != "kinds"})
        results[-1]["kinds"] = {k: median([r["kinds"][k] for r in runs]) for k in runs[0]["kinds"]}
        results[-1]["status"] = max(r["status"] for r in runs)
        results[-1]["true"] = depth == "true"
    # The card's own peak: a child forked straight from this interpreter
    # would carry the interpreter's pages in its ru_maxrss, so a small
    # parent that reports its child's rusage runs it instead.
    time_tool = "/usr/bin/time" if os.access("/usr/bin/time", os.X_OK) else None
    slow = [slow_run(binary, False, time_tool) for _ in range(args.runs)]
    stalled = [slow_run(binary, True, None) for _ in range(args.runs)]

    def row(label, key, digits=0, scale=1.0, target="", of=None):
        cells = []
        for res in results:
            value = of(res) if of else res[key]
            cells.append(fmt(None if value is None else value * scale, digits))
        print("| %s | %s | %s |" % (label, " | ".join(cells), target))

    print("| Figure (median of %d) | %s | Target |" % (args.runs, " | ".join(c[0] for c in CONFIGS)))
    print("|---|%s---|" % ("---:|" * len(CONFIGS)))
    row("Start-up to the title (ms)", "startup", 1, 1000)
    row("Bytes from start to the first caption pass", "first")
    row("… of which after the second Enter", "card")
    row("Full repaint of the finished card, from the stream (bytes)", "repaint")
    row("… the same, column set again after each non-ASCII glyph", "anchored")
    if whole:
        row("Full repaint, RenderWholeCard, true colour (bytes)", None,
            of=lambda r: whole.get(r["cols"]) if r["true"] else None)
    row("Start to first pass ÷ repaint from the stream", None, 2,
        of=lambda r: r["first"] / r["repaint"], target="≤ 1.5")
    if whole:
        row("Start to first pass ÷ RenderWholeCard", None, 2,
            of=lambda r: r["first"] / whole[r["cols"]] if r["true"] and r["cols"] in whole else None,
            target="≤ 1.5")
    row("Start to first pass ÷ re-anchored repaint from the stream", None, 2,
        of=lambda r: r["first"] / r["anchored"], target="≤ 1.5")
    row("After the second Enter ÷ repaint from the stream", None, 2,
        of=lambda r: r["card"] / r["repaint"])
    row("Caption loop: bytes/s", "rate", target="≤ 20,000")
    row("Caption loop: frames/s", "fps")
    row("Caption loop: colour changes/s (row 24)", "changes", target="≥ 60")
    row("Caption loop: bytes/frame", "per_frame", 1)
    row("Key to terminal restored, fast reader (ms)", "latency", 1, 1000, target="≤ 50")
    row("Peak memory, VmHWM (KB)", "rss", target="≤ 4,096")
    row("Exit status (worst run)", "status")
    print()
    print("Bytes per frame by kind (text / colour / cursor / synchronised-update markers / other):")
    for (name, *_), res in zip(CONFIGS, results):
        k = res["kinds"]
        print("- %s: %s" % (name, " / ".join(fmt(k[x], 1) for x in ("text", "colour", "cursor", "sync", "other"))))
    print()
    print("| 40×25 truecolour, reader at 100 KB/s (median of %d) | Value | Target |" % args.runs)
    print("|---|---:|---|")
    print("| Key to terminal restored, reader at 100 KB/s (ms) | %s | ≤ 50 |"
          % fmt(median([s["latency"] for s in slow]) * 1000, 1))
    print("| … bytes read after the key | %s | |" % fmt(median([s["after"] for s in slow])))
    print("| Key to terminal restored, reader stalled %g s then 100 KB/s (ms) | %s | ≤ 50 |"
          % (STALL, fmt(median([s["latency"] for s in stalled]) * 1000, 1)))
    print("| … bytes read after the key | %s | |" % fmt(median([s["after"] for s in stalled])))
    print("| … of which the pty itself can hold | %s | |" % fmt(pty_capacity()))
    print("| Peak memory, ru_maxrss from wait4 in a small parent (KB) | %s | ≤ 4,096 |"
          % fmt(median([s["rss"] for s in slow])))
    print()
    print("(whole bench: %.0f s)" % (time.perf_counter() - started))


if __name__ == "__main__":
    main()
