"""What the terminal is shown, frame by frame: each caption pass whole and in
the generator's colours, the monochrome refusal on any window, a clean end
on a narrow window, and the glyph-width question asked at take-over."""

import os

import cardstream
from cardstream import Run
from cardterm import check

COLOURS = [15, 10, 12, 9, 15, 9, 12, 15, 11, 14]
REPORT = "Error 5  at pgm-ctr: 10 "
XTERM16 = {"TERM": "xterm", "COLORTERM": None}
# A terminal known to take synchronized updates: its frames are marked,
# and each is read as one.
TRUECOLOUR = {"TERM": "xterm-kitty", "COLORTERM": "truecolor"}


def caption_frames(run):
    """Row 24 and row 25 colours of every frame since the captions showed."""
    start = run.first_pass[0]
    return [(top, bottom) for offset, _, top, bottom in run.frames if offset >= start]


def test_first_ten_caption_colours(binary):
    for cols, env in ((40, XTERM16), (80, TRUECOLOUR)):
        run = Run(binary, cols, env)
        try:
            run.answer()

            def seen():
                return len(dedupe([top for top, _ in caption_frames(run)])) >= len(COLOURS)
            run.until(seen, "ten caption colours")
            frames = caption_frames(run)
            mixed = [f for f in frames if f[0] != f[1]]
            check(not mixed, "%d×25: frames with the captions in two colours: %r" % (cols, mixed[:3]))
            shown = dedupe([top for top, _ in frames])[:len(COLOURS)]
            check(shown == COLOURS, "%d×25: caption colours %r" % (cols, shown))
            run.end()
        finally:
            run.close()


def dedupe(values):
    out = []
    for v in values:
        if not out or out[-1] != v:
            out.append(v)
    return out


def test_monochrome_refuses_forty_columns_on_any_window(binary):
    for term in ("vt100", "xterm-mono"):
        for cols in (40, 60, 80):
            run = Run(binary, cols, {"TERM": term, "COLORTERM": None})
            try:
                run.until(run._reaped, "the card to end")
                check(run.status == 1, "%s at %d columns: exit status %r" % (term, cols, run.status))
                rows = ["".join(ch for ch, _ in line) for line in run.term.grid]
                check(any(line.startswith(REPORT) for line in rows),
                      "%s at %d columns: no report:\n%s" % (term, cols, "\n".join(rows)))
                check("needs".encode() not in run.data, "%s at %d columns: a size notice" % (term, cols))
            finally:
                run.close()


def test_narrow_window_ends_on_a_blank_screen(binary):
    # 60 columns: the card is drawn single width, and its return to 80
    # columns at the end does not fit. The screen left is blank, the cursor
    # at the top-left, where the shell's prompt comes back.
    for term in ("linux", "xterm"):
        run = Run(binary, 60, {"TERM": term, "COLORTERM": None})
        try:
            run.answer()
            mark = len(run.data)
            os.write(run.master, b"x")
            run.until(run._reaped, "the card to end")
            check(run.status == 0, "%s: exit status %r" % (term, run.status))
            check(b"needs" not in run.data[mark:], "%s: a size notice at the end" % term)
            rows = ["".join(ch for ch, _ in line).rstrip() for line in run.term.grid]
            check(not any(rows), "%s: the last screen is not blank:\n%s" % (term, "\n".join(rows)))
            check((run.term.r, run.term.c) == (0, 0),
                  "%s: the cursor is left at %r" % (term, (run.term.r, run.term.c)))
        finally:
            run.close()


def test_glyph_width_answer_decides_the_moves(binary):
    for answers, wide, moves in ((True, False, False), (True, True, True), (False, False, True)):
        run = Run(binary, 40, TRUECOLOUR, answers=answers, wide=wide)
        try:
            run.answer()
            # A move to where a one-column glyph has left the cursor anyway.
            found = run.term.idle_moves
            what = "silent" if not answers else ("wide" if wide else "narrow")
            check((found > 0) == moves, "%s terminal: %d moves after glyphs" % (what, found))
            run.end()
        finally:
            run.close()


if __name__ == "__main__":
    cardstream.cardterm.main([test_first_ten_caption_colours,
                              test_monochrome_refuses_forty_columns_on_any_window,
                              test_narrow_window_ends_on_a_blank_screen,
                              test_glyph_width_answer_decides_the_moves])
