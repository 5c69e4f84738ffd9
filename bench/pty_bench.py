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
import cardstream  # noqa: E402
from cardstream import ROWS, Run  # noqa: E402

ANSWER_STATUS = True      # --no-answers: a terminal that ignores status requests

CONFIGS = [
    ("40×25 truecolour", 40, {"TERM": "xterm-256color", "COLORTERM": "truecolor"}, "true"),
    ("40×25 16 colours", 40, {"TERM": "xterm", "COLORTERM": None}, "16"),
    ("80×25 truecolour", 80, {"TERM": "xterm-256color", "COLORTERM": "truecolor"}, "true"),
    ("80×25 16 colours", 80, {"TERM": "xterm", "COLORTERM": None}, "16"),
]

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
# Measurements


def caption_window(run, seconds):
    """Bytes, frames and colour changes while the captions flash."""
    start, bytes0, kinds0 = time.perf_counter(), len(run.data), dict(run.term.kinds)
    frames0 = len(run.frames)
    cpu0 = run.cpu_seconds()
    run.for_seconds(seconds)
    elapsed = time.perf_counter() - start
    cpu1 = run.cpu_seconds()
    cpu = None if cpu0 is None or cpu1 is None else (cpu1 - cpu0) / elapsed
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
    return dict(rate=sent / elapsed, fps=len(frames) / elapsed, changes=changes / elapsed, cpu=cpu,
                per_frame=sent / max(len(frames), 1),
                kinds={k: v / max(len(frames), 1) for k, v in kinds.items()})


def full_run(binary, cols, env, depth, seconds):
    run = Run(binary, cols, env, answers=ANSWER_STATUS)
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


def slow_run(binary, time_tool=None, answers=True, rate=cardstream.SLOW_RATE, stall=0.0,
             key_in_stall=None, watch=1.0, chunk=None):
    """40x25 true colour. During the captions the reader reads at `rate`
    bytes a second (in reads of at most `chunk` bytes, when given) for
    `watch` seconds, or reads nothing at all for `stall` seconds (the key
    pressed `key_in_stall` seconds into it, or after it), then the key; from
    the key on it reads at `rate`."""
    run = Run(binary, 40, CONFIGS[0][2], time_tool, answers=answers)
    run.slow_chunk = chunk
    try:
        run.answer()
        if stall and key_in_stall is not None:
            time.sleep(key_in_stall)
            pressed = time.perf_counter()
            os.write(run.master, b"x")
            # Still reading nothing, watch for the end.
            resume = pressed + stall - key_in_stall
            ended = None
            while time.perf_counter() < resume:
                if ended is None and run.proc.poll() is not None:
                    ended = time.perf_counter()
                time.sleep(0.001)
            run.until(run._reaped, "the card to end", slow=rate, timeout=30)
            ended = ended or time.perf_counter()
            # Whatever the card asked for is still answered, as the terminal
            # reads on: what lands now lands at the shell.
            run.for_seconds(0.5, slow=rate)
            return dict(exit=ended - pressed, late=run.late_answers + run.left_for_the_shell())
        if stall:
            time.sleep(stall)
        else:
            run.for_seconds(watch, slow=rate)
        latency, after = run.end(slow=rate)
        return dict(latency=latency, after=after, modes=run.modes_latency, unread=run.unread_at_key,
                    rss=run.rss_from_time() if time_tool else None)
    finally:
        run.close()


PASTE_BYTES = 10 * 1024 * 1024


def paste_run(binary, size=PASTE_BYTES):
    """`size` bytes pasted at the first question (words and spaces, no
    Enter), then Enter: the card's CPU seconds and the wall seconds from the
    first byte written until the refusal of the reply (it is far too long)
    shows that every byte before the Enter has been taken."""
    run = Run(binary, 40, CONFIGS[0][2])
    try:
        run.until(lambda: run.grid.contains("WHO IS THE CARD TO? "), "the first question")
        run.for_seconds(0.05)
        text = memoryview((b"ROMEO AND JULIET " * (size // 17 + 1))[:size] + b"\r")
        cpu0 = run.cpu_seconds()
        started = time.perf_counter()
        at = 0
        while at < len(text):
            readable, writable, _ = select.select([run.master], [run.master], [], 0.05)
            if readable:
                run.pump(0)
            if writable:
                try:
                    at += os.write(run.master, text[at:at + 65536])
                except BlockingIOError:
                    pass
        run.until(lambda: run.grid.contains("TOO LONG"), "the refusal", timeout=120)
        wall = run.now - started
        cpu = run.cpu_seconds() - cpu0
        return dict(cpu=cpu, wall=wall)
    finally:
        run.close()


def echo_run(binary, answers):
    """Seconds from the first key of the second reply to its echo read, for
    a terminal that answers only `answers` ("status", "cursor")."""
    run = Run(binary, 40, CONFIGS[0][2], answers=answers)
    try:
        run.until(lambda: run.grid.contains("WHO IS THE CARD TO? "), "the first question")
        run.type(cardstream.TO_NAME + "\r")
        run.until(lambda: run.grid.contains("WHO IS CARD FROM? "), "the second question")
        pressed = time.perf_counter()
        os.write(run.master, b"J")
        run.until(lambda: run.grid.contains("FROM? J"), "the echo", timeout=30)
        return run.now - pressed
    finally:
        run.close()


def half_answered_frames(binary, answers, seconds=2.0):
    """Caption frames a second for a terminal that answers only `answers`."""
    run = Run(binary, 40, CONFIGS[0][2], answers=answers)
    try:
        run.answer()
        frames0 = len(run.frames)
        started = time.perf_counter()
        run.for_seconds(seconds)
        fps = (len(run.frames) - frames0) / (time.perf_counter() - started)
        run.end()
        return fps
    finally:
        run.close()


def signal_run(binary, delay=0.05):
    """SIGTERM in the captions, the terminal answering `delay` seconds late:
    seconds to the exit, and answers or bytes left for the shell."""
    run = Run(binary, 40, CONFIGS[0][2], answer_delay=delay)
    try:
        run.answer()
        run.for_seconds(0.5)
        sent = time.perf_counter()
        os.kill(run.proc.pid, 15)
        run.until(run._reaped, "the card to end")
        ended = time.perf_counter()
        run.for_seconds(0.3)
        return dict(exit=ended - sent, late=run.late_answers + run.left_for_the_shell())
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
    """RenderWholeCard's byte counts from the model benchmark, by (width,
    narrow glyphs, 16 colours)."""
    done = subprocess.run([console_bench, "--benchmark_filter=RenderWholeCard",
                           "--benchmark_format=json", "--benchmark_min_time=0.01"],
                          stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True, check=True)
    sizes = {}
    for bench in json.loads(done.stdout)["benchmarks"]:
        cols, narrow, sixteen = (int(x) for x in bench["name"].split("/")[1:4])
        sizes[(cols, bool(narrow), bool(sixteen))] = int(bench["bytes"])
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
    parser.add_argument("--only", choices=["paste", "silent"],
                        help="only the 10 MB paste, or only the silent 2 KB/s links")
    args = parser.parse_args()
    global ANSWER_STATUS
    ANSWER_STATUS = not args.no_answers
    binary = os.path.abspath(args.card)
    started = time.perf_counter()
    if args.only:
        {"paste": print_paste, "silent": print_silent}[args.only](binary, args.runs)
        return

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
    slow = [slow_run(binary, time_tool) for _ in range(args.runs)]
    stalled = [slow_run(binary, stall=STALL) for _ in range(args.runs)]
    # A terminal that never answers, read at 2 KB/s: the frames it is sent
    # must not queue up.
    silent_slow = [slow_run(binary, answers=False, rate=2048, watch=3.0) for _ in range(args.runs)]
    # A terminal that answers, stalled for 5 s with the key pressed 1 s in.
    answered_stall = [slow_run(binary, stall=5.0, key_in_stall=1.0) for _ in range(args.runs)]
    # Terminals that answer one kind of request only.
    cursor_echo = [echo_run(binary, "cursor") for _ in range(args.runs)]
    status_fps = [half_answered_frames(binary, "status") for _ in range(args.runs)]
    cursor_fps = [half_answered_frames(binary, "cursor") for _ in range(args.runs)]
    signalled = [signal_run(binary) for _ in range(args.runs)]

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
    row("Full repaint of the finished card, from the stream, no column moves (bytes)", "repaint")
    row("… the same, column set again after each non-ASCII glyph", "anchored")
    if whole:
        row("The writer's own full repaint, no column moves (bytes)", None,
            of=lambda r: whole.get((r["cols"], True, not r["true"])))
        row("… with a column move after each non-ASCII glyph", None,
            of=lambda r: whole.get((r["cols"], False, not r["true"])))
    row("Start to first pass ÷ repaint from the stream", None, 2,
        of=lambda r: r["first"] / r["repaint"])
    if whole:
        row("Start to first pass ÷ the writer's own repaint, no moves", None, 2,
            of=lambda r: r["first"] / whole[(r["cols"], True, not r["true"])], target="≤ 1.1")
    row("Start to first pass ÷ re-anchored repaint from the stream", None, 2,
        of=lambda r: r["first"] / r["anchored"], target="≤ 1.5")
    row("After the second Enter ÷ repaint from the stream", None, 2,
        of=lambda r: r["card"] / r["repaint"])
    row("Caption loop: bytes/s", "rate", target="≤ 20,000")
    row("Caption loop: frames/s", "fps")
    row("Caption loop: colour changes/s (row 24)", "changes", target="≥ 60")
    row("Caption loop: bytes/frame", "per_frame", 1)
    row("Caption loop: CPU, user + system (% of a core)", "cpu", 1, 100, target="≤ 5")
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
    print("| Terminal that never answers, reader at 2 KB/s: key to leave sequence read (ms) | %s | ≤ 300 |"
          % fmt(median([s["latency"] for s in silent_slow]) * 1000, 1))
    print("| … key to the modes given back (ms) | %s | |" % fmt(median([s["modes"] for s in silent_slow]) * 1000, 1))
    print("| … bytes read after the key | %s | |" % fmt(median([s["after"] for s in silent_slow])))
    print("| Terminal that answers, stalled 5 s, key 1 s in: key to exit (ms) | %s | |"
          % fmt(median([s["exit"] for s in answered_stall]) * 1000))
    print("| … answers or bytes left for the shell (worst run) | %s | 0 |"
          % fmt(max(s["late"] for s in answered_stall)))
    print("| Terminal that answers 50 ms late, SIGTERM in the captions: signal to exit (ms) | %s | ≤ 500 |"
          % fmt(median([s["exit"] for s in signalled]) * 1000))
    print("| … answers or bytes left for the shell (worst run) | %s | 0 |"
          % fmt(max(s["late"] for s in signalled)))
    print("| Terminal that answers only cursor position requests: echo of a typed key (ms) | %s | ≤ 100 |"
          % fmt(median(cursor_echo) * 1000, 1))
    print("| … caption frames per second | %s | |" % fmt(median(cursor_fps)))
    print("| Terminal that answers only status requests: caption frames per second | %s | |"
          % fmt(median(status_fps)))
    print()
    print_silent(binary, args.runs, table=False)
    print_paste(binary, args.runs, table=False)
    print()
    print("(whole bench: %.0f s)" % (time.perf_counter() - started))


def silent_link_run(binary):
    """A terminal that never answers, read at 2,000 bytes a second in reads
    of at most 64 bytes from the start: the key 4 s after the first caption
    pass is seen."""
    run = Run(binary, 40, CONFIGS[0][2], answers=False)
    run.link = (2000, 64)
    try:
        run.answer()
        frames0, started = len(run.frames), time.perf_counter()
        run.for_seconds(4.0)
        fps = (len(run.frames) - frames0) / (time.perf_counter() - started)
        latency, after = run.end()
        return dict(latency=latency, after=after, modes=run.modes_latency, unread=run.unread_at_key, fps=fps)
    finally:
        run.close()


def silent_runs(binary, runs):
    return [silent_link_run(binary) for _ in range(runs)]


def print_silent(binary, runs, table=True):
    silent = silent_runs(binary, runs)
    if table:
        print("| Figure (median of %d) | Value | Target |" % runs)
        print("|---|---:|---|")
    print("| Terminal that never answers, reads of ≤ 64 bytes at 2,000 B/s, key 4 s in: key to leave sequence "
          "read (ms) | %s | ≤ 300 |" % fmt(median([s["latency"] for s in silent]) * 1000, 1))
    print("| … bytes unread at the key | %s | |" % fmt(median([s["unread"] for s in silent])))
    print("| … key to the modes given back (ms) | %s | |" % fmt(median([s["modes"] for s in silent]) * 1000, 1))
    print("| … caption frames per second read | %s | |" % fmt(median([s["fps"] for s in silent])))


def print_paste(binary, runs, table=True):
    pastes = [paste_run(binary) for _ in range(runs)]
    if table:
        print("| Figure (median of %d) | Value | Target |" % runs)
        print("|---|---:|---|")
    print("| 10 MB pasted at a question: CPU to take it (s) | %s | < 1 |"
          % fmt(median([p["cpu"] for p in pastes]), 2))
    print("| … wall time to take it (s) | %s | |" % fmt(median([p["wall"] for p in pastes]), 2))


if __name__ == "__main__":
    main()
