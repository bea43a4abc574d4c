"""Message boxes of the programs under test, read and answered by messages.

    text = answer_box(bench, prefix, build_dir, "错误")   # None when no box came

Keyboard focus (xdotool) serves only for boxes on the screen: under Wine's
WoW64 mode the boxes of the shipped i686 program lie at y = -32768. The
helper box_answer.exe (tests/tools/box_answer) runs in the same prefix, finds
the box by its caption, reads its text and clicks its default button by a
message, which works for the boxes of either build.
"""
import os
import subprocess
import urllib.parse


def answer_box(bench, prefix, build_dir, caption, wait_seconds=30):
    helper = os.path.join(build_dir, "win64", "bin", "box_answer.exe")
    encoded = urllib.parse.quote(caption, safe="".join(chr(c) for c in range(0x20, 0x7F) if chr(c) != "%"))
    try:
        proc = bench.run(prefix, helper, [encoded, str(int(wait_seconds * 1000))], timeout=wait_seconds + 60)
    except subprocess.TimeoutExpired:
        return None
    if proc.returncode != 0:
        return None
    return proc.stdout.decode("utf-8", "replace")
