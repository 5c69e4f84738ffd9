"""card --gif through the real binary: the file written whole and the
terminal it is started from never touched; the refusals (a name too long,
no names, a folder that is not there, a full disk) with their status and
one line, and never a file or a temporary one left behind."""

import os
import stat
import subprocess
import tempfile

import cardterm
from cardterm import Pty, check

NAMES = ["--to", "ROMEO", "--from", "JULIET"]


def run(binary, args, stdout=subprocess.PIPE):
    done = subprocess.run([binary, *args], stdin=subprocess.DEVNULL, stdout=stdout, stderr=subprocess.PIPE,
                          timeout=cardterm.DEADLINE, env=cardterm._clean_env({}))
    return done.returncode, done.stdout, done.stderr


def test_writes_the_file_from_a_terminal_without_touching_it(binary):
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "card.gif")
        with open(path, "wb") as old:
            old.write(b"the file before")
        with Pty(binary, args=[*NAMES, "--gif", path]) as p:
            status = p.wait_exit()
            check(status == 0, "exit status %r, stderr %r" % (status, p.stderr))
            check(p.output == b"", "the terminal got %r" % p.output[:200])
            check(p.stderr == b"", "stderr %r" % p.stderr)
            check(p.modes() == p.before, "the terminal's modes changed")
        with open(path, "rb") as f:
            written = f.read()
        check(written.startswith(b"GIF89a") and written.endswith(b"\x3b"), "not a whole GIF: %r" % written[:16])
        check(os.listdir(folder) == ["card.gif"], "left in the folder: %r" % os.listdir(folder))
        # The modes any new file gets, not the temporary file's private ones.
        mode = stat.S_IMODE(os.stat(path).st_mode)
        mask = os.umask(0)
        os.umask(mask)
        check(mode == 0o666 & ~mask, "mode %o under umask %o" % (mode, mask))
        # Standard output gets the same bytes, and nothing else.
        status, out, err = run(binary, [*NAMES, "--gif", "-"])
        check(status == 0 and err == b"" and out == written,
              "--gif -: status %r, stderr %r, %d bytes against %d" % (status, err, len(out), len(written)))
        # In the current folder, by a bare name.
        status, _, err = subprocess.run([binary, *NAMES, "--gif=here.gif"], cwd=folder, capture_output=True,
                                        timeout=cardterm.DEADLINE).returncode, None, None
        check(status == 0 and sorted(os.listdir(folder)) == ["card.gif", "here.gif"],
              "a bare name: status %r, folder %r" % (status, os.listdir(folder)))


def test_refusals_leave_nothing_behind(binary):
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "card.gif")
        with open(os.path.join(folder, "plain"), "w") as f:
            f.write("a file, not a folder")
        cases = [
            # (arguments, exit status, what the one line says)
            (["--to", "ABCDEFGHIJKLM", "--from", "JULIET", "--gif", path], 2, "'--to' is too long (at most 12"),
            (["--to", "ROMEO", "--from", "J" * 34, "--gif", path], 2, "'--from' is too long (at most 33"),
            (["--to", "ROMEO", "--gif", path], 2, "option '--gif' needs '--from'"),
            (["--gif", path, "--from", "JULIET"], 2, "option '--gif' needs '--to'"),
            (["--to", "ROMEO", "--from", "JULIET", "--gif="], 2, "option '--gif' requires an argument"),
            ([*NAMES, "--gif", os.path.join(folder, "missing", "card.gif")], 1,
             os.path.join(folder, "missing", "card.gif") + ": No such file or directory"),
            ([*NAMES, "--gif", os.path.join(folder, "plain", "card.gif")], 1, ": Not a directory"),
            ([*NAMES, "--gif", folder], 1, folder + ": Is a directory"),
        ]
        for args, expected, says in cases:
            status, out, err = run(binary, args)
            lines = err.decode().split("\n")
            check(status == expected, "%s: exit status %r, stderr %r" % (args, status, err))
            check(out == b"", "%s: standard output got %r" % (args, out[:100]))
            check(says in lines[0] and lines[0].startswith("card: "), "%s: stderr %r" % (args, err))
            # A usage error points to --help; a file error is the one line.
            check(lines[1:] == (["Try 'card --help'.", ""] if expected == 2 else [""]), "%s: stderr %r" % (args, err))
            check(sorted(os.listdir(folder)) == ["plain"], "%s: left in the folder: %r" % (args, os.listdir(folder)))
    # A full disk under standard output.
    with open("/dev/full", "wb") as full:
        status, _, err = run(binary, [*NAMES, "--gif", "-"], stdout=full)
    check(status == 1 and err == b"card: standard output: No space left on device\n",
          "/dev/full: status %r, stderr %r" % (status, err))


if __name__ == "__main__":
    cardterm.main([test_writes_the_file_from_a_terminal_without_touching_it, test_refusals_leave_nothing_behind])
