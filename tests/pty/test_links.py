"""Links that stall or answer late, signals from other processes, keys typed
ahead, and the shell's screen under a monochrome report: through the real
binary, with the terminal played by cardstream. Nothing may be left for the
shell: neither an answer nor a key."""

import os
import signal
import time

import cardstream
import cardterm
from cardstream import Run
from cardterm import check

# A terminal known to take synchronized updates: its frames are marked,
# and each is read as one.
TRUECOLOUR = {"TERM": "xterm-kitty", "COLORTERM": "truecolor"}
REPORT = "Error 5  at pgm-ctr: 10 "


def check_handed_back(run, what):
    problem = cardterm.ends_restored(bytes(run.data))
    check(problem is None, "%s: %s" % (what, problem))
    check(run.late_answers == 0, "%s: %d answers reached the shell" % (what, run.late_answers))
    check(run.left_for_the_shell() == 0, "%s: %d bytes were left for the shell" % (what, run.left_for_the_shell()))


def test_a_long_stall_still_hands_back(binary):
    # The terminal stops reading in the captions for 20 s; the key comes 15 s
    # in. When it reads on, it is handed back, and its answers to what it
    # reads then are collected, not left for the shell.
    run = Run(binary, 40, TRUECOLOUR)
    try:
        run.answer()
        time.sleep(15)
        os.write(run.master, b"x")
        time.sleep(5)
        run.until(run._reaped, "the card to end", timeout=15)
        run.for_seconds(0.5)
        check(run.status == 0, "exit status %r" % run.status)
        check_handed_back(run, "a stall of 20 s")
    finally:
        run.close()


def test_late_answers_at_a_signal(binary):
    for sig in (signal.SIGTERM, signal.SIGHUP, signal.SIGINT):
        run = Run(binary, 40, TRUECOLOUR, answer_delay=0.05)
        try:
            run.answer()
            run.for_seconds(0.5)
            os.kill(run.proc.pid, sig)
            run.until(run._reaped, "the card to end")
            run.for_seconds(0.3)
            check(run.status == -sig, "%s: exit status %r" % (sig.name, run.status))
            check_handed_back(run, sig.name)
        finally:
            run.close()


def test_type_ahead_shows_the_pass(binary):
    # The second reply, its Enter and the key that ends the captions in one
    # write: the captions are still shown once, in the first pass's colour.
    run = Run(binary, 40, TRUECOLOUR)
    try:
        run.until(lambda: run.grid.contains("WHO IS THE CARD TO? "), "the first question")
        run.type(cardstream.TO_NAME + "\r")
        run.until(lambda: run.grid.contains("WHO IS CARD FROM? "), "the second question")
        os.write(run.master, (cardstream.FROM_NAME + "\r\r").encode())
        run.until(run._reaped, "the card to end")
        check(run.status == 0, "exit status %r" % run.status)
        check(run.first_pass is not None, "the captions never reached the terminal")
        shown = [frame for frame in run.frames if frame[0] >= run.first_pass[0]]
        check(shown and shown[0][2:] == (15, 15), "the first pass is in colours %r" % (shown[:1],))
        check_handed_back(run, "type-ahead")
    finally:
        run.close()


def test_keys_typed_before_the_take_over(binary):
    # Typed while the shell still had the terminal in its modes, where Enter
    # gives LF: both replies are taken, each ended by its Enter.
    run = Run(binary, 40, TRUECOLOUR, before="sleep 0.3")
    try:
        os.write(run.master, b"ROMEO\rJULIET\r")
        run.until(lambda: run.first_pass is not None, "the captions")
        run.end()
        check(run.status == 0, "exit status %r" % run.status)
        check_handed_back(run, "keys typed before the take-over")
    finally:
        run.close()


def test_a_monochrome_report_keeps_the_shells_screen(binary):
    # Five lines of the shell, the cursor on the sixth: the report goes on the
    # row below the cursor, and nothing is cleared; from a terminal that does
    # not answer, too, where the card cannot know where the cursor is.
    lines = ["line %d of the shell" % n for n in range(1, 6)]
    shown = "".join(line + "\r\n" for line in lines).encode()
    for answers in (True, False):
        run = Run(binary, 80, {"TERM": "vt100", "COLORTERM": None}, shown=shown, answers=answers)
        try:
            run.until(run._reaped, "the card to end", timeout=20)
            check(run.status == 1, "exit status %r" % run.status)
            rows = ["".join(ch for ch, _ in line).rstrip() for line in run.term.grid]
            check(rows[:5] == lines and rows[5] == "" and rows[6] == REPORT.rstrip(),
                  "answers %s, the screen left:\n%s" % (answers, "\n".join(rows[:8])))
            check(b"\x1b[2J" not in run.data, "the screen was cleared")
            check(cardterm.ends_restored(bytes(run.data), alternate=False) is None, "not handed back")
        finally:
            run.close()


if __name__ == "__main__":
    cardterm.main([test_late_answers_at_a_signal, test_type_ahead_shows_the_pass,
                   test_keys_typed_before_the_take_over, test_a_monochrome_report_keeps_the_shells_screen,
                   test_a_long_stall_still_hands_back])
