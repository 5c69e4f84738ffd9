"""Input that is not plain typing, through the real binary: keys in kitty's
keyboard protocol (which a program that crashed can leave on), a string a
terminal sends in the middle of a reply, and a byte from a terminal set to
Latin-1. Each is taken as the key it is, or as no key at all."""

import os

import cardstream
from cardstream import Run
from cardterm import check

TRUECOLOUR = {"TERM": "xterm-256color", "COLORTERM": "truecolor"}
FIRST = "WHO IS THE CARD TO? "
SECOND = "WHO IS CARD FROM? "


def send(run, data):
    os.write(run.master, data)
    run.for_seconds(0.06)


def to_the_second_question(run, keys):
    run.until(lambda: run.grid.contains(FIRST), "the first question")
    for data in keys:
        send(run, data)
    run.until(lambda: run.grid.contains(SECOND), "the second question")


def check_ended(run, what):
    run.until(run._reaped, "the card to end after %s" % what)
    check(run.status == 0, "exit status %r after %s" % (run.status, what))


def test_kitty_keys_edit_and_accept_the_reply(binary):
    run = Run(binary, 40, TRUECOLOUR)
    try:
        # ROMEO, then Esc (CSI 27 u) wipes it; EVE, then Enter (CSI 13 u).
        to_the_second_question(run, [b"ROMEO", b"\x1b[27u", b"EVE", b"\x1b[13u"])
        check(run.grid.contains(FIRST + "EVE"), "the first reply after Esc: %r" % run.grid.row_text(7))
        # Letters as kitty sends them with all keys reported, released too.
        send(run, b"\x1b[97;2u\x1b[97;2:3u\x1b[100u\x1b[97u\x1b[109u\x1b[13u")
        run.until(lambda: run.grid.row_text(25).strip() == "LOVE, Adam", "the captions: %r" % run.grid.row_text(25))
        check(run.grid.row_text(24).strip() == "EVE,WILL YOU BE MY VALENTINE?", "the first caption")
        send(run, b"\x1b[99;5u")  # Ctrl-C ends the captions like any key
        check_ended(run, "Ctrl-C")
    finally:
        run.close()


def test_a_string_inside_a_reply_is_not_typed(binary):
    run = Run(binary, 40, TRUECOLOUR)
    try:
        # A colour report and a settings answer land in the middle of a reply.
        to_the_second_question(run, [b"RO", b"\x1b]11;rgb:0000/0000/0000\x1b\\", b"ME",
                                     b"\x1bP1$r0m\x1b\\", b"O\r"])
        run.type("JULIET\r")
        run.until(lambda: run.grid.row_text(24).strip() == "ROMEO,WILL YOU BE MY VALENTINE?",
                  "the first caption: %r" % run.grid.row_text(24))
        # A string alone does not end the captions either; a key does.
        send(run, b"\x1b]10;rgb:ffff/ffff/ffff\x07")
        run.for_seconds(0.2)
        check(not run._reaped(), "a string ended the captions")
        run.end()
    finally:
        run.close()


def test_a_byte_that_starts_no_character_ends_the_captions(binary):
    run = Run(binary, 40, TRUECOLOUR)
    try:
        run.answer()
        send(run, b"\xe9")  # é from a terminal set to Latin-1
        check_ended(run, "the byte E9")
    finally:
        run.close()


if __name__ == "__main__":
    cardstream.cardterm.main([test_kitty_keys_edit_and_accept_the_reply, test_a_string_inside_a_reply_is_not_typed,
                              test_a_byte_that_starts_no_character_ends_the_captions])
