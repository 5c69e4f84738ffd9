"""Every way out gives the terminal back: the card on a pty of its own,
terminal modes compared before and after, the last bytes it wrote checked."""

import os
import signal
import termios

import cardterm
from cardterm import Pty, check


def check_given_back(p):
    check(p.modes() == p.before, "terminal modes differ after the end:\n before %r\n after  %r"
          % (p.before, p.modes()))
    problem = cardterm.ends_restored(p.output)
    check(problem is None, problem)


def test_normal_end(binary):
    with Pty(binary) as p:
        p.wait_output(b"WHO")
        lflag = p.modes()[3]
        check(not lflag & (termios.ICANON | termios.ECHO | termios.ISIG),
              "the terminal is not raw while the card runs")
        cardterm.answer_and_end(p)
        check(p.wait_exit() == 0, "exit status %r" % p.proc.returncode)
        check_given_back(p)
        stray = sorted({b for b in p.output if b < 0x20} - {0x1b, 0x0d})
        check(not stray, "raw control bytes %r reached the terminal" % stray)
        check(p.stderr == b"", "stderr: %r" % p.stderr)


def test_signals_at_a_prompt(binary):
    # Every signal whose default action ends the process, not only the
    # usual four: the card is handed back and the signal still ends it.
    for sig in (signal.SIGTERM, signal.SIGHUP, signal.SIGINT, signal.SIGQUIT, signal.SIGUSR1,
                signal.SIGALRM):
        with Pty(binary) as p:
            p.wait_output(b"WHO")
            os.kill(p.proc.pid, sig)
            status = p.wait_exit()
            check(status == -sig, "after %s the exit status is %r" % (sig.name, status))
            check_given_back(p)


def test_end_of_input(binary):
    with Pty(binary, stdin_pipe=True) as p:
        p.wait_output(b"WHO")
        p.send(b"ROM")
        p.close_input()
        status = p.wait_exit()
        check(status == 0, "exit status %r at the end of input" % status)
        check_given_back(p)


def test_hang_up(binary):
    # The terminal closed under the card: as its controlling terminal, which
    # sends SIGHUP, and as a terminal it only reads and writes (no SIGHUP
    # comes), with keys from it or from a pipe, at a question and in the
    # captions. Every way, the card ends as the hang-up would have ended it.
    for controlling, stdin_pipe, at_the_captions in ((True, False, False), (False, False, False),
                                                     (False, False, True), (False, True, False)):
        with Pty(binary, controlling=controlling, stdin_pipe=stdin_pipe) as p:
            p.wait_output(b"WHO")
            if at_the_captions:
                p.send(b"ROMEO\r")
                p.wait_output(b"FROM?")
                p.send(b"JULIET\r")
                p.wait_output(b"VALENTINE")
            p.hang_up()
            status = p.wait_exit(timeout=5)
            check(status == -signal.SIGHUP, "controlling %s, keys from a pipe %s, at the captions %s: "
                  "after the terminal went away the exit status is %r"
                  % (controlling, stdin_pipe, at_the_captions, status))


def test_raw_terminal_is_given_back_raw(binary):
    with Pty(binary, raw=True) as p:
        cardterm.answer_and_end(p)
        check(p.wait_exit() == 0, "exit status %r" % p.proc.returncode)
        check(not p.modes()[3] & termios.ICANON, "a raw terminal came back cooked")
        check_given_back(p)


if __name__ == "__main__":
    cardterm.main([test_normal_end, test_signals_at_a_prompt, test_end_of_input, test_hang_up,
                   test_raw_terminal_is_given_back_raw])
