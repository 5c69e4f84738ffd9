"""Keys as a person presses them, through the real binary: each one is one PC
keystroke. Keys without a meaning to the line editor leave the reply as it
is, and end the caption loop like any other key."""

import os
import subprocess
import termios
import time

import cardterm
from cardterm import COOKED, check

FIRST_PROMPT = "WHO IS THE CARD TO? "
SECOND_PROMPT = "WHO IS CARD FROM? "
CAPTION = "ROMEO,WILL YOU BE MY VALENTINE?"
TOO_LONG = "TOO LONG! TRY AGAIN."

# (what is pressed, how tmux is told): a tmux key name, or raw bytes where
# tmux has no name for the key or would send something else for it.
IGNORED_IN_A_REPLY = [
    ("Alt-Enter", "M-Enter"),
    ("Alt-1", "M-1"),
    ("Alt-Space", "M-Space"),
    ("Alt-Backspace", "M-BSpace"),
    ("Ctrl-Left", "C-Left"),
    ("Alt-Left", "M-Left"),
    ("Shift-Left", "S-Left"),
    ("keypad 5", b"\x1b[E"),
    ("F13", b"\x1b[25~"),
    ("a typed ♪", "♪".encode()),
    ("a typed ←", "←".encode()),
    ("a typed ◘", "◘".encode()),
]

ENDING_THE_CAPTIONS = [
    ("F13", b"\x1b[25~"),
    ("keypad 5", b"\x1b[E"),
    ("Alt-[", b"\x1b["),
]


def press(t, how):
    if isinstance(how, bytes):
        t.tmux("send-keys", "-t", "card", "-H", *["%02x" % b for b in how])
    else:
        t.key(how)


def reply_row(t, screen):
    return t.layout().row_text(screen, 7).rstrip()


def answer_to_the_captions(t):
    """ROMEO accepted, JULIET too; waits for the first caption."""
    t.key("Enter")
    t.wait_grid_text(9, SECOND_PROMPT, col=1)
    t.type("JULIET")
    t.key("Enter")
    t.wait_grid_text(24, CAPTION)


def check_ended(t):
    status, modes = t.wait_exit()
    check(status == 0, "exit status %d" % status)
    check(modes == "[modes %s]" % COOKED, "terminal modes after the end: %s" % modes)


def test_keys_without_meaning_leave_the_reply(binary):
    with cardterm.Tmux(binary, 40, 25, "xterm", None) as t:
        t.wait_grid_text(7, FIRST_PROMPT, col=1)
        t.type("ROMEO")
        t.wait_grid_text(7, FIRST_PROMPT + "ROMEO", col=1)
        for name, how in IGNORED_IN_A_REPLY:
            press(t, how)
            # A marker typed after the key shows that the key has been read;
            # Backspace takes the marker away again.
            t.type("X")
            screen = t.wait(lambda s: reply_row(t, s).endswith("X") or reply_row(t, s) != FIRST_PROMPT + "ROMEO",
                            "the marker after %s" % name)
            check(reply_row(t, screen) == FIRST_PROMPT + "ROMEOX",
                  "after %s the reply row reads %r" % (name, reply_row(t, screen)))
            t.key("BSpace")
            t.wait(lambda s: reply_row(t, s) == FIRST_PROMPT + "ROMEO", "the marker erased after %s" % name)
        # Enter accepts exactly ROMEO: the caption is built from it.
        answer_to_the_captions(t)
        t.key("Escape")
        check_ended(t)


def test_keys_without_a_pc_character_end_the_captions(binary):
    for name, how in ENDING_THE_CAPTIONS:
        with cardterm.Tmux(binary, 40, 25, "xterm", None) as t:
            t.wait_grid_text(7, FIRST_PROMPT, col=1)
            t.type("ROMEO")
            answer_to_the_captions(t)
            press(t, how)
            try:
                check_ended(t)
            except AssertionError as e:
                raise AssertionError("%s did not end the captions: %s" % (name, e))


def test_closed_input_ends_at_once(binary):
    master, slave = os.openpty()
    cardterm.set_size(slave, 40, 25)
    before = termios.tcgetattr(slave)
    started = time.monotonic()
    proc = subprocess.Popen([binary], stdin=slave, stdout=slave, stderr=subprocess.PIPE,
                            env=cardterm._clean_env({"TERM": "xterm-256color"}),
                            preexec_fn=lambda: os.close(0))
    output = b""
    os.set_blocking(master, False)
    try:
        while proc.poll() is None and time.monotonic() - started < cardterm.DEADLINE:
            try:
                output += os.read(master, 65536)
            except (BlockingIOError, OSError):
                time.sleep(0.01)
        check(proc.poll() is not None, "the card still runs with its input closed")
        try:
            output += os.read(master, 65536)
        except (BlockingIOError, OSError):
            pass
        check(proc.returncode == 0, "exit status %r with the input closed" % proc.returncode)
        check(time.monotonic() - started < 2.0, "the card took %.1f s to end" % (time.monotonic() - started))
        check(termios.tcgetattr(slave) == before, "terminal modes differ after the end")
        problem = cardterm.ends_restored(output)
        check(problem is None, problem)
        check(proc.stderr.read() == b"", "something was written on standard error")
    finally:
        if proc.poll() is None:
            proc.kill()
            proc.wait()
        proc.stderr.close()
        os.close(master)
        os.close(slave)


def test_a_long_paste_ends_in_the_refusal(binary):
    with cardterm.Tmux(binary, 40, 25, "xterm", None) as t:
        t.wait_grid_text(7, FIRST_PROMPT, col=1)
        # One paste of 5,000 characters and its Enter: nothing is lost, so the
        # reply holds its 255 characters and the Enter refuses it.
        t.tmux("set-buffer", "-b", "paste", "ABCDEFGHIJ" * 500 + "\r")
        t.tmux("paste-buffer", "-b", "paste", "-t", "card")
        t.wait(lambda s: any(TOO_LONG in t.layout().row_text(s, row) for row in range(1, 26)),
               "the refusal of the pasted reply", timeout=30)
        t.type("ROMEO")
        t.key("Enter")
        t.wait(lambda s: any(SECOND_PROMPT in t.layout().row_text(s, row) for row in range(1, 26)),
               "the second question after the refused paste")


if __name__ == "__main__":
    cardterm.main([test_keys_without_meaning_leave_the_reply, test_keys_without_a_pc_character_end_the_captions,
                   test_closed_input_ends_at_once, test_a_long_paste_ends_in_the_refusal], needs_tmux=True)
