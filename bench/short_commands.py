#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""`virel-nx device` timed as a whole process against a bare PC/SC client that sends the APDUs it sends.

The two run in pairs, in a shuffled order within every pair, on a private rig with one virtual device; the wall-time
ratio is taken pair by pair (median, min, max). Every run's output is checked (the serial number and version), and
the APDUs each sends are counted once from the virtual device's log and compared, so the baseline's work is shown to
be the same. The load average is printed before and after.

usage: bench/short_commands.py BUILD_DIR [--pairs N] [--nx PATH]

BUILD_DIR is a release build with -DVIREL_BUILD_BENCH=ON; --nx times another virel-nx (an older build's, say)
against the same baseline. To pin the run, start it under taskset.
"""
import argparse
import os
import re
import sys

from whole_process import compare_all, private_rig, run


def apdus(log, since):
    """The command headers the virtual device logged after byte `since` of its log."""
    with open(log, encoding="utf-8", errors="replace") as file:
        file.seek(since)
        return re.findall(r"^virel-sim: APDU (.+)$", file.read(), re.MULTILINE)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("build")
    parser.add_argument("--pairs", type=int, default=10)
    parser.add_argument("--nx", help="the virel-nx to time (default: the build's)")
    options = parser.parse_args()
    build = os.path.abspath(options.build)
    nx = os.path.abspath(options.nx) if options.nx else os.path.join(build, "tools", "virel-nx", "virel-nx")
    bare = os.path.join(build, "bench", "pcsc", "pcsc_device_bare")
    sim = os.path.join(build, "devicesim", "virel-sim")

    env = dict(os.environ)
    with private_rig(sim, env, sim_args=("--log-apdus", "yes")) as (work, rig_dir):
        log = os.path.join(rig_dir, "device1.log")
        out = os.path.join(work, "out")

        def checked(command):
            def once():
                figures = run(command, output=out, env=env)
                with open(out, encoding="utf-8") as file:
                    shown = file.read().splitlines()[:2]
                if len(shown) != 2 or not re.fullmatch(r"serial: [0-9A-F]{14}", shown[0]) or \
                        not re.fullmatch(r"version: \d+", shown[1]):
                    sys.exit(f"wrong output of {' '.join(command)}: {shown}")
                return figures
            return once

        ours, theirs = checked([nx, "device"]), checked([bare])
        sent = {}
        for name, once in (("ours", ours), ("theirs", theirs)):
            since = os.path.getsize(log)
            once()
            sent[name] = apdus(log, since)
        same = "the same" if sent["ours"] == sent["theirs"] else "NOT the same"
        print(f"APDUs: virel-nx device {len(sent['ours'])}, bare client {len(sent['theirs'])} ({same} commands)")
        compare_all("one virtual device", [("virel-nx device / bare PC/SC client", ours, theirs)], options.pairs)


if __name__ == "__main__":
    main()
