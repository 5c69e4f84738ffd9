"""The card's colours on every terminal: no erase while a background is set
where the terminal has no back-colour erase (GNU screen), every cell
written in explicit colours, and the cursor's cell in its own text colour,
which terminals with a light theme draw the cursor in."""

import cardstream
from cardstream import Run
from cardterm import _apply_sgr, check

# Erase and insert sequences: each fills cells with the background in force
# on a terminal with back-colour erase, and with its own without.
_FILLS = b"JKX@LMPST"


def stream_faults(data):
    """What in `data` depends on the terminal's own colours: an erase while
    a background is set (`erases`), text written in a default colour
    (`defaults`)."""
    sgr = dict(fg=None, bg=None, reverse=False, blink=False)
    erases, defaults = [], []
    # The glyph-width probe at take-over comes before any colour, and the
    # first frame wipes it out: drawing starts with the first colours.
    drawing = False
    for m in cardstream._TOKEN.finditer(bytes(data)):
        token = m.group(0)
        if token[0] == 0x1B and m.group(2) is not None:
            params, final = m.group(1), m.group(2)
            if final == b"m" and not params.startswith(b"?"):
                _apply_sgr(sgr, params.decode())
                drawing = True
            elif final[0] in _FILLS and not params.startswith(b"?") and sgr["bg"] is not None:
                erases.append((m.start(), token))
        elif drawing and token[0] >= 0x20 and token[0] != 0x7F and (sgr["fg"] is None or sgr["bg"] is None):
            defaults.append((m.start(), token[:20]))
    return erases, defaults


def cursor_cell(run):
    """The character and foreground under the terminal's cursor."""
    return run.term.grid[run.term.r][run.term.c]


def test_without_back_colour_erase_the_card_writes_its_blanks(binary):
    for cols, env in ((40, {"TERM": "screen", "COLORTERM": None}),
                      (80, {"TERM": "screen-256color", "COLORTERM": None}),
                      (40, {"TERM": "screen.xterm-256color", "COLORTERM": "truecolor"})):
        what = "%s at %d columns" % (env["TERM"], cols)
        run = Run(binary, cols, env)
        try:
            run.answer()
            run.end()
            check(run.status == 0, "%s: exit status %r" % (what, run.status))
            erases, defaults = stream_faults(run.data)
            check(not erases, "%s: erases while a background is set: %r" % (what, erases[:3]))
            check(not defaults, "%s: text in the terminal's own colours: %r" % (what, defaults[:3]))
        finally:
            run.close()


def test_a_light_theme_sees_every_cell_and_the_cursor(binary):
    # Where the terminal erases in colour, erasing stays; still, no text is
    # written in a default colour, and at each question the cursor's cell,
    # a blank, carries the text colour of the PC's attribute there.
    for cols, env in ((40, {"TERM": "xterm", "COLORTERM": None}),
                      (80, {"TERM": "xterm-256color", "COLORTERM": "truecolor"})):
        what = "%s at %d columns" % (env["TERM"], cols)
        run = Run(binary, cols, env)
        try:
            for question, reply in (("WHO IS THE CARD TO? ", cardstream.TO_NAME),
                                    ("WHO IS CARD FROM? ", cardstream.FROM_NAME)):
                run.until(lambda: run.grid.contains(question), "the question")
                for typed in [""] + list(reply):
                    if typed:
                        run.type(typed)
                    run.for_seconds(0.05)
                    ch, fg = cursor_cell(run)
                    check(ch == " " and fg is not None,
                          "%s: after %r at %r the cursor's cell is %r" % (what, typed, question, (ch, fg)))
                run.type("\r")
            run.until(lambda: run.first_pass is not None, "the captions")
            run.end()
            erases, defaults = stream_faults(run.data)
            check(not defaults, "%s: text in the terminal's own colours: %r" % (what, defaults[:3]))
        finally:
            run.close()


if __name__ == "__main__":
    cardstream.cardterm.main([test_without_back_colour_erase_the_card_writes_its_blanks,
                              test_a_light_theme_sees_every_cell_and_the_cursor])
