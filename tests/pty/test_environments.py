"""Where the card can and cannot run: no terminal, no usable TERM, a
monochrome terminal, the Linux console, and answers from a pipe."""

import re
import subprocess

import cardterm
from cardterm import Pty, check

REPORT = "Error 5  at pgm-ctr: 10 "


def check_refused(stderr, status, stdout):
    check(status == 1, "exit status %r" % status)
    check(stdout == b"", "something was written to the terminal: %r" % stdout)
    lines = stderr.decode().splitlines()
    check(len(lines) == 1 and lines[0].startswith("card: "), "stderr: %r" % stderr)


def test_output_not_a_terminal(binary):
    done = subprocess.run([binary], stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, env=cardterm._clean_env({"TERM": "xterm"}),
                          timeout=cardterm.DEADLINE)
    check_refused(done.stderr, done.returncode, done.stdout)


def test_unusable_term(binary):
    for term in (None, "", "dumb"):
        with Pty(binary, env={"TERM": term}) as p:
            status = p.wait_exit()
            check_refused(p.stderr, status, p.output)
            check(p.modes() == p.before, "TERM=%r: the terminal modes changed" % term)


def test_monochrome_terminal_reports_and_keeps_the_report(binary):
    # 40 columns are refused on a monochrome display: the report row is
    # still on the screen once the terminal is given back.
    if not cardterm.tmux_executable():
        print("skip: no tmux for the monochrome report check")
        return
    with cardterm.Tmux(binary, 80, 25, term="vt100", colorterm=None) as t:
        status, modes = t.wait_exit()
        check(status == 1, "exit status %r" % status)
        check(modes == "[modes %s]" % cardterm.COOKED, "terminal modes after the end: %s" % modes)
        lines = t.plain()
        report = [i for i, line in enumerate(lines) if line.rstrip() == REPORT.strip()]
        ended = [i for i, line in enumerate(lines) if line.startswith("[exit 1]")]
        check(report and ended and report[0] < ended[0],
              "the report is not kept on the screen:\n" + "\n".join(lines))
        check(t.var("cursor_flag") == "1", "the cursor is still hidden")


def test_linux_console_has_no_alternate_screen(binary):
    with Pty(binary, env={"TERM": "linux", "COLORTERM": None}) as p:
        cardterm.answer_and_end(p)
        check(p.wait_exit() == 0, "exit status %r" % p.proc.returncode)
        problem = cardterm.ends_restored(p.output, alternate=False)
        check(problem is None, problem)


def test_answers_from_a_pipe(binary):
    # CR LF is one Enter; a lone LF is Enter too; the final key is waiting
    # when the captions start. Every key is there before the card asks, so
    # it runs straight through; its last frame is the proof it got to the
    # end: the blank screen of its return to 80 columns, cut to the window,
    # with the cursor at the top-left.
    with Pty(binary, stdin_pipe=True) as p:
        p.wait_output(b"WHO")
        p.send(b"ROMEO\r\nJULIET\nx")
        p.close_input()
        check(p.wait_exit() == 0, "exit status %r" % p.proc.returncode)
        # (xterm-256color is not known to take synchronized updates: the
        # frame comes without their markers.)
        check(re.search(rb"\x1b\[0;38;2;170;170;170;48;2;0;0;0m\x1b\[2J"
                        rb"\x1b\[H\x1b\[0m\x1b\[\?25h\x1b\[\?1049l\Z", bytes(p.output)),
              "the card did not reach its end: %r" % p.output[-300:])
        check(b"needs" not in p.output, "a size notice was shown")
        problem = cardterm.ends_restored(p.output)
        check(problem is None, problem)


if __name__ == "__main__":
    cardterm.main([test_output_not_a_terminal, test_unusable_term,
                   test_monochrome_terminal_reports_and_keeps_the_report,
                   test_linux_console_has_no_alternate_screen, test_answers_from_a_pipe])
