"""The whole card in an 80x25 terminal: the 40-column grid in doubled cells."""

import cardterm
from cardterm import BLACK, COOKED, LIGHT_MAGENTA, LIGHT_RED, RED, WHITE, check

TITLE = "    ♥ COMPUTER VALENTINE'S CARD ♥"
TOO_LONG_FIRST = "ABCDEFGHIJKLM"                        # 13: one over the limit
TOO_LONG_SECOND = "ABCDEFGHIJKLMNOPQRSTUVWXYZ01234567"  # 34: one over the limit


def check_row_colours(t, screen, row, first, last, fg, bg=BLACK):
    # A blank shows no foreground, so only its background is looked at.
    for col in range(first, last + 1):
        for cell in t.layout().cells(screen, row, col):
            check(cell.bg == bg and (cell.fg == fg or cell.ch == " "),
                  "grid cell %d,%d is %r, want colours %r on %r" % (row, col, cell, fg, bg))


def check_cursor_at(t, row, col):
    layout = t.layout()
    want = (layout.left + (col - 1) * layout.cell_width, layout.top + row - 1)
    got = (int(t.var("cursor_x")), int(t.var("cursor_y")))
    check(t.var("cursor_flag") == "1", "the cursor is hidden while a reply is typed")
    check(got == want, "cursor at pane %r, want %r (grid %d,%d)" % (got, want, row, col))


def run_card(binary, cols, rows, term, colorterm, to_name, from_name, end_key):
    with cardterm.Tmux(binary, cols, rows, term, colorterm) as t:
        layout = t.layout()

        # Title, the line under it and the first question.
        screen = t.wait_grid_text(7, "WHO IS THE CARD TO? ", col=1)
        check(layout.row_text(screen, 2).rstrip() == TITLE, "title row: %r" % layout.row_text(screen, 2))
        for col in (5, 33):
            problem = layout.check_cell(screen, 2, col, "♥", LIGHT_RED)
            check(problem is None, problem)
        check_row_colours(t, screen, 2, 6, 32, LIGHT_RED)
        check(layout.row_text(screen, 4).startswith("PRESS <ENTER> AFTER REPLY.    "),
              "row 4: %r" % layout.row_text(screen, 4))
        check_row_colours(t, screen, 4, 1, 26, LIGHT_RED)
        for row in (1, 3, 5, 6, 8):
            check(layout.row_text(screen, row).strip() == "", "grid row %d should be empty" % row)

        # A too-long first reply: message two rows down, question two more.
        t.type(TOO_LONG_FIRST[:3])
        t.wait_grid_text(7, "TO? " + TOO_LONG_FIRST[:3])
        check_cursor_at(t, 7, 24)
        t.type(TOO_LONG_FIRST[3:])
        t.key("Enter")
        screen = t.wait_grid_text(11, "WHO IS THE CARD TO? ", col=1)
        check(layout.row_text(screen, 7).rstrip() == "WHO IS THE CARD TO? " + TOO_LONG_FIRST,
              "refused reply row: %r" % layout.row_text(screen, 7))
        check(layout.row_text(screen, 9).rstrip() == "TOO LONG! TRY AGAIN.", "row 9: %r" % layout.row_text(screen, 9))
        for row in (8, 10):
            check(layout.row_text(screen, row).strip() == "", "grid row %d should be empty" % row)

        # Accepted: the second question two rows below.
        t.type(to_name)
        t.key("Enter")
        t.wait_grid_text(13, "WHO IS CARD FROM? ", col=1)

        # A too-long second reply wraps to row 14; message on 16, question on 17.
        t.type(TOO_LONG_SECOND)
        t.key("Enter")
        screen = t.wait_grid_text(17, "WHO IS CARD FROM? ", col=1)
        check(layout.row_text(screen, 13) == "WHO IS CARD FROM? " + TOO_LONG_SECOND[:22],
              "row 13: %r" % layout.row_text(screen, 13))
        check(layout.row_text(screen, 14).rstrip() == TOO_LONG_SECOND[22:], "row 14: %r" % layout.row_text(screen, 14))
        check(layout.row_text(screen, 16).rstrip() == "TOO LONG! TRY AGAIN.", "row 16: %r" % layout.row_text(screen, 16))
        check(layout.row_text(screen, 15).strip() == "", "grid row 15 should be empty")

        t.type(from_name)
        t.key("Enter")

        # The heart, cell for cell, then the spot checks named by the design.
        screen = t.wait(lambda s: not cardterm.heart_differences(s, layout), "the finished heart")
        for row, col, glyph, colour in ((1, 10, "▓", WHITE), (19, 19, "█", RED),
                                        (17, 19, "┼", LIGHT_MAGENTA), (15, 19, "♥", LIGHT_RED)):
            problem = layout.check_cell(screen, row, col, glyph, colour)
            check(problem is None, problem)
        check(t.var("cursor_flag") == "0", "the cursor is shown over the heart")

        # Captions centred on rows 24 and 25, in changing bright colours.
        first = to_name + ",WILL YOU BE MY VALENTINE?"
        second = "LOVE, " + from_name
        k1, k2 = cardterm.caption_column(len(first)), cardterm.caption_column(len(second))
        seen = set()

        def caption_colours(screen):
            for row, text, col in ((24, first, k1), (25, second, k2)):
                line = layout.row_text(screen, row)
                check(line == " " * (col - 1) + text + " " * (41 - col - len(text)),
                      "caption row %d: %r" % (row, line))
                colours = {(c.fg, c.bg) for k in range(len(text))
                           for c in layout.cells(screen, row, col + k) if c.ch != " "}
                check(len(colours) == 1, "caption row %d in mixed colours %r" % (row, colours))
                fg, bg = colours.pop()
                check(fg in range(9, 16) and bg == BLACK, "caption colour %r on %r" % (fg, bg))
                seen.add(fg)
            check(layout.row_text(screen, 23).strip() == "", "row 23 should stay blank")
            return len(seen) >= 3

        t.wait(caption_colours, "the captions to change colour")

        # Any key ends the card; the terminal is given back.
        t.key(end_key)
        status, modes = t.wait_exit()
        check(status == 0, "exit status %d" % status)
        check(modes == "[modes %s]" % COOKED, "terminal modes after the end: %s" % modes)
        check(t.var("alternate_on") == "0", "still on the alternate screen")
        check(t.var("cursor_flag") == "1", "the cursor is still hidden")
        check(any("[exit 0]" in line for line in t.plain()), "[exit 0] is not visible")


def test_full_card_doubled(binary):
    run_card(binary, 80, 25, "xterm-256color", "truecolor", "ROMEO", "JULIET", "x")


if __name__ == "__main__":
    cardterm.main([test_full_card_doubled], needs_tmux=True)
