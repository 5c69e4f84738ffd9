"""Too little memory at start: the card refuses with its message, whatever the
limit, and never dies of a signal. Run under address-space limits from where
the loader itself fails up to where the card starts."""

import os
import resource
import subprocess

import cardterm
from cardterm import check

REFUSAL = b"Program too big to fit in memory"
LOADER_FAILED = 127  # the dynamic loader could not map the program's libraries
STEP_KB = 4


def run_limited(binary, limit_kb):
    """(exit status, bytes on the terminal, stderr) with the address space
    limited to `limit_kb`; input empty, so a card that starts ends at once."""
    master, slave = os.openpty()
    cardterm.set_size(slave, 80, 25)

    def limit():
        resource.setrlimit(resource.RLIMIT_CORE, (0, 0))
        resource.setrlimit(resource.RLIMIT_AS, (limit_kb * 1024, limit_kb * 1024))

    proc = subprocess.Popen([binary], stdin=subprocess.DEVNULL, stdout=slave, stderr=subprocess.PIPE,
                            env=cardterm._clean_env({"TERM": "xterm-256color"}), preexec_fn=limit)
    os.close(slave)
    output = b""
    while True:
        try:
            chunk = os.read(master, 65536)
        except OSError:  # EIO once the card has closed its side
            break
        if not chunk:
            break
        output += chunk
    os.close(master)
    stderr = proc.stderr.read()
    proc.stderr.close()
    return proc.wait(timeout=cardterm.DEADLINE), output, stderr


def outcome(binary, limit_kb):
    status, output, stderr = run_limited(binary, limit_kb)
    if status == 0:
        return "started"
    if status == 1 and REFUSAL in output:
        # Written last, with no line break after it, and nothing of the card.
        check(output.endswith(REFUSAL) and b"WHO" not in output.replace(b" ", b""),
              "limit %d KB: the refusal is not all that was shown: %r" % (limit_kb, output[-200:]))
        return "refused"
    if status == LOADER_FAILED:
        return "loader"
    raise AssertionError("limit %d KB: exit status %d, stderr %r, terminal %r"
                         % (limit_kb, status, stderr[-200:], output[-200:]))


def test_every_limit_refuses_or_starts(binary):
    # The lowest limit at which the card starts, found by halving.
    low, high = 1024, 1024 * 1024
    check(outcome(binary, high) == "started", "the card does not start within %d KB" % high)
    while high - low > STEP_KB:
        middle = (low + high) // 2 // STEP_KB * STEP_KB
        if outcome(binary, middle) == "started":
            high = middle
        else:
            low = middle
    # Page by page below it, down to where the loader fails: each limit gives
    # the refusal (or the loader's failure), never an abort.
    seen = set()
    limit = high - STEP_KB
    loader_failures = 0
    while limit > 1024 and loader_failures < 8:
        result = outcome(binary, limit)
        seen.add(result)
        loader_failures = loader_failures + 1 if result == "loader" else 0
        limit -= STEP_KB
    check("refused" in seen, "no limit below %d KB gave the refusal: %r" % (high, seen))


if __name__ == "__main__":
    import sys
    if len(sys.argv) == 2 and "libasan" in subprocess.run(["ldd", sys.argv[1]], capture_output=True,
                                                         text=True).stdout:
        print("SKIP: a sanitizer build reserves more address space than any limit allows")
        sys.exit(cardterm.SKIP)
    cardterm.main([test_every_limit_refuses_or_starts])
