"""What the card asks the terminal at the take-over and what it does with
the answers: the kitty keyboard protocol pushed where the terminal has it
and popped on every way out, synchronized output only where the terminal
says it has it, and answers however late taken as answers, never as keys
and never left for the shell. The terminal is played by cardstream."""

import os
import signal
import time

import cardstream
import cardterm
from cardstream import KEYBOARD_POP, KEYBOARD_PUSH, Run
from cardterm import LEAVE_ALT, check

TRUECOLOUR = {"TERM": "xterm-256color", "COLORTERM": "truecolor"}
SYNC_BEGIN = b"\x1b[?2026h"


def check_handed_back(run, what):
    problem = cardterm.ends_restored(bytes(run.data))
    check(problem is None, "%s: %s" % (what, problem))
    check(run.late_answers == 0, "%s: %d answers reached the shell" % (what, run.late_answers))
    left = run.left_for_the_shell()
    check(left == 0, "%s: %d bytes were left for the shell" % (what, left))


def pushes_and_pops(data):
    """The keyboard protocol's pushes (+) and pops (-) in the order sent."""
    events = []
    at = 0
    while True:
        push, pop = data.find(KEYBOARD_PUSH, at), data.find(KEYBOARD_POP, at)
        if push < 0 and pop < 0:
            return events
        if pop < 0 or 0 <= push < pop:
            events.append("+")
            at = push + 1
        else:
            events.append("-")
            at = pop + 1


def check_pops_before_leaving(data, what):
    # Every time the alternate screen is left, the flags pushed on it are
    # popped just before.
    at = 0
    while (at := data.find(LEAVE_ALT, at)) >= 0:
        push = data.rfind(KEYBOARD_PUSH, 0, at)
        check(push < 0 or data.rfind(KEYBOARD_POP, 0, at) > push,
              "%s: the alternate screen is left with the flags pushed: %r" % (what, data[max(0, at - 60):at + 8]))
        at += 1


def test_kitty_protocol_pushed_and_popped(binary):
    # With the protocol: pushed after the take-over, before the first
    # question, and popped before the end. Without it: nothing is sent.
    for kitty in (True, False):
        run = Run(binary, 40, TRUECOLOUR, kitty=kitty)
        try:
            run.answer()
            run.end()
            data = bytes(run.data)
            check(run.status == 0, "exit status %r" % run.status)
            check(data.count(cardstream.KEYBOARD_FLAGS_REQUEST) == 1, "the protocol asked once: %r" % data[:80])
            if kitty:
                push = data.find(KEYBOARD_PUSH)
                check(data.find(cardterm.ENTER_ALT) < push < data.find(b"WHO"), "the push comes after the take-over")
                check(pushes_and_pops(data) == ["+", "-"], "pushes and pops: %r" % pushes_and_pops(data))
                check_pops_before_leaving(data, "the end")
            else:
                check(pushes_and_pops(data) == [], "flags pushed on a terminal without the protocol")
            check_handed_back(run, "kitty %s" % kitty)
        finally:
            run.close()


def test_kitty_protocol_popped_at_signals(binary):
    # SIGTERM pops it before the hand-back; a stop pops it and the return
    # pushes it again (here the stop itself is discarded: the card's process
    # group has no shell to come back to, so it goes on at once).
    for stop in (False, True):
        run = Run(binary, 40, TRUECOLOUR, kitty=True)
        try:
            run.answer()
            run.for_seconds(0.3)
            if stop:
                os.kill(run.proc.pid, signal.SIGTSTP)
                run.for_seconds(0.5)
                os.kill(run.proc.pid, signal.SIGCONT)
                run.for_seconds(0.5)
                check(run.proc.poll() is None, "the card ended at a stop")
            os.kill(run.proc.pid, signal.SIGTERM)
            run.until(run._reaped, "the card to end")
            run.for_seconds(0.2)
            data = bytes(run.data)
            check(run.status == -signal.SIGTERM, "exit status %r" % run.status)
            want = ["+", "-", "+", "-"] if stop else ["+", "-"]
            check(pushes_and_pops(data) == want, "pushes and pops: %r" % pushes_and_pops(data))
            check_pops_before_leaving(data, "a stop" if stop else "SIGTERM")
            check_handed_back(run, "SIGTERM")
        finally:
            run.close()


def test_synchronized_output_follows_decrqm(binary):
    # TERM=xterm-256color gets no markers by its name; a set or reset
    # answer turns them on, "unknown", "permanently reset" and no answer
    # leave the name's rule.
    for mode in (1, 2, 0, 4, None):
        run = Run(binary, 40, TRUECOLOUR, sync_mode=mode)
        try:
            run.answer()
            run.end()
            data = bytes(run.data)
            check(data.count(cardstream.SYNC_MODE_REQUEST) == 1, "DECRQM asked once")
            if mode in (1, 2):
                check(SYNC_BEGIN in data, "mode %r: no synchronized output" % mode)
            else:
                check(SYNC_BEGIN not in data, "mode %r: synchronized output by a name without it" % mode)
            check_handed_back(run, "DECRQM %r" % mode)
        finally:
            run.close()


def test_late_answers_are_answers(binary):
    # Every answer comes 5 s or 10 s after its request was read. Without a
    # key the card does not end by itself; with a key before the answers
    # come, it ends and takes them, and the shell is left nothing.
    for delay in (5.0, 10.0):
        for key_early in (True, False):
            what = "%g s late, %s" % (delay, "a key before them" if key_early else "a key after them")
            run = Run(binary, 40, TRUECOLOUR, answer_delay=delay, kitty=True, sync_mode=1)
            try:
                run.answer()
                if not key_early:
                    run.for_seconds(delay + 2.0)
                    check(run.proc.poll() is None, "%s: the card ended by itself" % what)
                    check(run.answered > 0, "%s: nothing was answered" % what)
                run.end()
                run.for_seconds(0.5)
                check(run.status == 0, "%s: exit status %r" % (what, run.status))
                check_handed_back(run, what)
                check_pops_before_leaving(bytes(run.data), what)
            finally:
                run.close()


if __name__ == "__main__":
    cardterm.main([test_kitty_protocol_pushed_and_popped, test_kitty_protocol_popped_at_signals,
                   test_synchronized_output_follows_decrqm, test_late_answers_are_answers])
