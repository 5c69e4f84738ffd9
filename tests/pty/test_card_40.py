"""The whole card in a 40x25 terminal: one terminal cell per grid cell, in
the 16 ANSI colours, with the longest replies the card accepts."""

import cardterm
from test_card_80 import run_card

LONGEST_TO = "JOSEPHINE AB"                        # 12: first caption fills columns 1-38
SECOND_TO_LAST = "ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEF"  # 32: second caption fills 1-38


def test_full_card_single_width(binary):
    run_card(binary, 40, 25, "xterm", None, LONGEST_TO, SECOND_TO_LAST, "Escape")


if __name__ == "__main__":
    cardterm.main([test_full_card_single_width], needs_tmux=True)
