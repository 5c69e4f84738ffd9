#!/usr/bin/env python3
"""Our GIF beside other encoders' results for the same frames, in one run.

    python3 bench/gif_compare.py build-bench/bench/gif_bench

Two sequences: the synthetic one shaped like the card, and the real card as
`card --gif` records it for ROMEO and JULIET. Rows for each: our file; ImageMagick's `convert <the frames> -layers Optimize`
(the frames as images, each with our delay); `gifsicle -O3` of our file.
A tool that is not installed is left out. ImageMagick must be the system's
own (/usr/bin/convert): a stand-in elsewhere on the path would be measured
as if it were it.
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

CONVERT = "/usr/bin/convert"


def cpu_of(command):
    """Runs a command; returns the CPU seconds (user + system) it took."""
    before = os.times()
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL)
    after = os.times()
    return (after.children_user - before.children_user) + (after.children_system - before.children_system)


def frame_count(path):
    info = subprocess.run(["gifsicle", "--info", path], check=True, capture_output=True, text=True).stdout
    return info.split("\n", 1)[0].split()[2]


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    bench = sys.argv[1]
    for title, gif_mode, frames_mode in (("synthetic sequence", "--gif", "--frames"),
                                         ("the card for ROMEO and JULIET", "--card-gif", "--card-frames")):
        print(f"{title}:")
        compare(bench, gif_mode, frames_mode)
        print()


def compare(bench, gif_mode, frames_mode):
    rows = []
    with tempfile.TemporaryDirectory() as folder:
        ours = os.path.join(folder, "ours.gif")
        rows.append(("ours", ours, cpu_of([bench, gif_mode, ours])))

        if os.access(CONVERT, os.X_OK):
            frames = os.path.join(folder, "frames")
            os.mkdir(frames)
            subprocess.run([bench, frames_mode, frames], check=True)
            with open(os.path.join(frames, "delays")) as f:
                delays = [int(line) for line in f]
            command = [CONVERT]
            for i, delay in enumerate(delays):
                command += ["-delay", f"{delay}x100", os.path.join(frames, f"{i:04d}.ppm")]
            magick = os.path.join(folder, "convert.gif")
            command += ["-loop", "0", "-layers", "Optimize", magick]
            rows.append(("convert -layers Optimize", magick, cpu_of(command)))
        else:
            print(f"({CONVERT} not installed: no ImageMagick row)")

        if shutil.which("gifsicle"):
            squeezed = os.path.join(folder, "gifsicle.gif")
            rows.append(("gifsicle -O3 of ours", squeezed, cpu_of(["gifsicle", "-O3", ours, "-o", squeezed])))
        else:
            print("(gifsicle not installed: no gifsicle row)")

        width = max(len(name) for name, _, _ in rows)
        counted = shutil.which("gifsicle") is not None
        print(f"{'encoder':<{width}}  {'bytes':>8}  {'vs ours':>7}  {'CPU ms':>7}" + ("  frames" if counted else ""))
        ours_size = os.path.getsize(ours)
        for name, path, cpu in rows:
            size = os.path.getsize(path)
            line = f"{name:<{width}}  {size:>8,}  {size / ours_size:>7.3f}  {cpu * 1000:>7.1f}"
            if counted:
                line += f"  {frame_count(path):>6}"
            print(line)
        print("(CPU of ours is the whole process: the frames are made too)")


if __name__ == "__main__":
    main()
