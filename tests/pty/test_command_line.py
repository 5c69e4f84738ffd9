"""Command lines through the real binary: help and version on standard
output, usage errors on standard error with status 2, and in neither case is
the terminal touched; names given with --to and --from typed into the card
as a person would type them."""

import re
import subprocess

import cardterm
from cardstream import Run
from cardterm import Pty, check

TRUECOLOUR = {"TERM": "xterm-256color", "COLORTERM": "truecolor"}


def on_pty(binary, args):
    """(status, what reached the terminal, stderr) with the card on a pty."""
    with Pty(binary, args=args) as p:
        status = p.wait_exit()
        check(p.modes() == p.before, "%s changed the terminal's modes" % args)
        return status, p.output, p.stderr


def on_pipe(binary, args):
    done = subprocess.run([binary, *args], stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, timeout=cardterm.DEADLINE,
                          env=cardterm._clean_env({"TERM": "xterm-256color"}))
    return done.returncode, done.stdout, done.stderr


def test_help(binary):
    texts = []
    for args in (["--help"], ["-h"]):
        for run in (on_pty, on_pipe):
            status, out, err = run(binary, args)
            where = "%s on a %s" % (" ".join(args), "pty" if run is on_pty else "pipe")
            check(status == 0, "%s: exit status %r" % (where, status))
            check(err == b"", "%s: stderr %r" % (where, err))
            check(b"\x1b" not in out, "%s: an escape byte in %r" % (where, out[:200]))
            check(out.startswith(b"Usage: card "), "%s: %r" % (where, out[:200]))
            texts.append(out.replace(b"\r\n", b"\n"))
    check(len(set(texts)) == 1, "the help differs between -h, --help, pty and pipe")


def test_version(binary):
    for args in (["--version"], ["-V"]):
        for run in (on_pty, on_pipe):
            status, out, err = run(binary, args)
            lines = out.replace(b"\r\n", b"\n").decode().split("\n")
            check(status == 0 and err == b"", "%s: status %r, stderr %r" % (args, status, err))
            check(re.fullmatch(r"card [0-9]+\.[0-9]+(\.[0-9]+)?", lines[0]), "first line %r" % lines[0])
            # Copyright, licence, free software, no warranty; then the last line end.
            check(len(lines) == 6 and lines[1].startswith("Copyright (C) ")
                  and "NO WARRANTY" in lines[4] and lines[5] == "", "%s: %r" % (args, out))


def test_usage_errors(binary):
    cases = [(["--bogus"], "'--bogus'"), (["--to"], "'--to' requires"), (["stray"], "'stray'"),
             (["--to", "ROMEO", "--from"], "'--from' requires"), (["--=x"], "'--=x'")]
    for args, named in cases:
        status, out, err = on_pty(binary, args)
        check(status == 2, "%s: exit status %r" % (args, status))
        check(out == b"", "%s: the terminal got %r" % (args, out))
        lines = err.decode().split("\n")
        check(len(lines) == 3 and named in lines[0] and lines[0].startswith("card: ")
              and lines[1] == "Try 'card --help'." and lines[2] == "",
              "%s: stderr %r" % (args, err))


def test_names_with_input_from_a_pipe(binary):
    # Typed as from the keyboard; the end of the input ends the card as usual.
    with Pty(binary, args=["--to", "ROMEO", "--from=JULIET"], stdin_pipe=True) as p:
        p.wait_output(b"VALENTINE?")
        p.close_input()
        check(p.wait_exit() == 0, "exit status %r" % p.proc.returncode)
        check(p.modes() == p.before, "terminal modes differ after the end")
        check(cardterm.ends_restored(p.output) is None, cardterm.ends_restored(p.output))
        check(p.stderr == b"", "stderr: %r" % p.stderr)


def test_named_card_goes_straight_to_the_heart(binary):
    run = Run(binary, 40, TRUECOLOUR, args=["--to", "ROMEO", "--from", "JULIET"])
    try:
        run.until(lambda: run.first_pass is not None, "the captions")
        check(run.grid.row_text(24).strip() == "ROMEO,WILL YOU BE MY VALENTINE?", "first caption")
        check(run.grid.row_text(25).strip() == "LOVE, JULIET", "second caption")
        run.end()
        check(run.status == 0, "exit status %r" % run.status)
    finally:
        run.close()


def test_a_refused_name_leaves_the_card_to_the_person(binary):
    run = Run(binary, 40, TRUECOLOUR, args=["--to", "ABCDEFGHIJKLM", "--from", "JULIET"])
    try:
        run.until(lambda: run.grid.contains("TOO LONG! TRY AGAIN."), "the refusal")
        run.until(lambda: run.grid.row_text(11).startswith("WHO IS THE CARD TO? "), "the question again")
        run.for_seconds(0.3)
        check(run.grid.row_text(11).rstrip() == "WHO IS THE CARD TO?", "row 11: %r" % run.grid.row_text(11))
        check(not run.grid.contains("JULIET"), "JULIET was typed")
        # The person answers from there.
        run.type("ROMEO\r")
        run.until(lambda: run.grid.contains("WHO IS CARD FROM? "), "the second question")
        run.type("EVE\r")
        run.until(lambda: run.first_pass is not None or run.grid.row_text(25).strip() == "LOVE, EVE",
                  "the captions")
        run.end()
    finally:
        run.close()


if __name__ == "__main__":
    cardterm.main([test_help, test_version, test_usage_errors, test_names_with_input_from_a_pipe,
                   test_named_card_goes_straight_to_the_heart, test_a_refused_name_leaves_the_card_to_the_person])
