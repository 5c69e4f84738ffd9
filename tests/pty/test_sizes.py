"""Window sizes and job control: the size notice, resizes while the card
draws, and a stop and continue from another process."""

import os
import signal
import termios

import cardterm
from cardterm import check

# On a window 80 columns wide the 40-column card is drawn with doubled
# cells, so it asks for the rows those need.
NOTICES = ("needs 80×25, window is 80×24",)


def process_state(pid):
    with open("/proc/%d/stat" % pid) as f:
        return f.read().rsplit(")", 1)[1].split()[0]


def pane_modes(t):
    fd = os.open(t.var("pane_tty"), os.O_RDWR | os.O_NOCTTY)
    try:
        return termios.tcgetattr(fd)
    finally:
        os.close(fd)


def test_notice_while_too_small_then_card(binary):
    with cardterm.Tmux(binary, 80, 24) as t:
        screen = t.wait(lambda s: any(n in line for n in NOTICES for line in s.lines()), "the size notice")
        lines = screen.lines()
        row, notice = next((r, n) for r, line in enumerate(lines) for n in NOTICES if n in line)
        col = lines[row].index(notice)
        check(row in (11, 12), "the notice is on row %d, not centred" % row)
        check(abs(col - (80 - len(notice)) // 2) <= 1, "the notice starts at column %d" % col)
        check(sum(1 for line in lines if line.strip()) == 1, "more than the notice:\n" + screen.dump())

        # Keys typed while the card cannot be shown still go to it.
        t.type("ROMEO")
        t.key("Enter")
        t.resize(80, 25)
        t.wait_grid_text(9, "WHO IS CARD FROM? ", col=1)
        screen = t.wait_grid_text(7, "WHO IS THE CARD TO? ROMEO", col=1)
        check(t.layout().row_text(screen, 2).strip().startswith("♥ COMPUTER"), "title missing")


def test_resize_burst_during_heart(binary):
    with cardterm.Tmux(binary, 80, 25) as t:
        t.wait_grid_text(7, "WHO IS THE CARD TO? ", col=1)
        t.type("ROMEO")
        t.key("Enter")
        t.wait_grid_text(9, "WHO IS CARD FROM? ", col=1)
        # The second Enter and every resize go in one tmux command, so the
        # sizes change while the heart is being drawn.
        sizes = [(60, 20), (120, 40), (80, 24), (40, 25), (100, 30), (79, 25), (84, 27)]
        burst = ["send-keys", "-t", "card", "-l", "JULIET", ";", "send-keys", "-t", "card", "Enter"]
        for cols, rows in sizes:
            burst += [";", "resize-window", "-t", "card", "-x", str(cols), "-y", str(rows)]
        t.tmux(*burst)
        t.cols, t.rows = sizes[-1]

        layout = t.layout()
        check((layout.left, layout.top, layout.cell_width) == (2, 1, 2), "unexpected layout")
        screen = t.wait(lambda s: not cardterm.heart_differences(s, layout) and
                        "LOVE, JULIET" in layout.row_text(s, 25), "the heart after the resizes")
        # (capture-pane does not report the colour of cleared cells, so the
        # border colour outside the grid cannot be checked here.)
        outside = [screen.text(0), screen.text(26)] + [screen.text(r)[:2] + screen.text(r)[82:] for r in range(27)]
        check(not "".join(outside).strip(), "something outside the grid:\n" + screen.dump())
        t.key("Enter")
        check(t.wait_exit()[0] == 0, "exit status")


def test_stop_and_continue(binary):
    with cardterm.Tmux(binary, 80, 25) as t:
        t.wait_grid_text(7, "WHO IS THE CARD TO? ", col=1)
        t.type("ROM")
        t.wait_grid_text(7, "TO? ROM")
        pid = t.card_pid()

        os.kill(pid, signal.SIGTSTP)
        cardterm.wait_until(lambda: process_state(pid) == "T", "the card to stop")
        cardterm.wait_until(lambda: t.var("alternate_on") == "0", "the normal screen while stopped")
        check(t.var("cursor_flag") == "1", "the cursor is hidden while stopped")
        check(pane_modes(t)[3] & termios.ICANON, "the terminal is left raw while stopped")

        os.kill(pid, signal.SIGCONT)
        screen = t.wait_grid_text(7, "WHO IS THE CARD TO? ROM", col=1)
        check(t.layout().row_text(screen, 4).startswith("PRESS <ENTER> AFTER REPLY."), "card not redrawn")
        check(t.var("alternate_on") == "1", "not back on the alternate screen")
        check(not pane_modes(t)[3] & termios.ICANON, "the terminal is not raw again")

        # The line being typed survives the stop.
        t.type("EO")
        t.key("Enter")
        t.wait_grid_text(9, "WHO IS CARD FROM? ", col=1)
        t.type("JULIET")
        t.key("Enter")
        t.wait_grid_text(24, "ROMEO,WILL YOU BE MY VALENTINE?", col=4)
        t.key("Left")
        status, modes = t.wait_exit()
        check(status == 0, "exit status %d" % status)
        check(modes == "[modes %s]" % cardterm.COOKED, "terminal modes after the end: %s" % modes)


if __name__ == "__main__":
    cardterm.main([test_notice_while_too_small_then_card, test_resize_burst_during_heart,
                   test_stop_and_continue], needs_tmux=True)
