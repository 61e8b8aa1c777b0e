#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The file commands of virel-nx timed as whole processes against other programs doing the same kind of work on the
same machine at the same time.

Each comparison runs its two commands in pairs, in a shuffled order within every pair, and reports the wall-time
ratio pair by pair (median, min, max), so a change in the machine's load falls on both sides; every run's output is
checked. The load average is printed before and after.

usage: bench/whole_process.py BUILD_DIR [--size-mib N] [--pairs N] [--dir DIR] [--cpus LIST] [--only NAME,...]

BUILD_DIR is a release build with -DVIREL_BUILD_BENCH=ON. The files live in DIR (default /dev/shm), so the disk
does not decide the figures. A private PC/SC rig with one virtual device is started and stopped here.
"""
import argparse
import contextlib
import filecmp
import os
import random
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
RIG = os.path.join(ROOT, "tools", "pcsc-rig")


def card_secrets():
    secrets = {}
    with open(os.path.join(ROOT, "tools", "virtual-card-secrets"), encoding="utf-8") as file:
        for line in file:
            match = re.match(r"(?:readonly |export )?(VIREL_CARD_\w+)=['\"]?([^'\"\s]*)", line.strip())
            if match:
                secrets[match.group(1)] = match.group(2)
    return secrets


def run(command, output=None, secrets=None, env=None):
    """Runs one command; answers (wall seconds, peak resident MiB). secrets: texts for descriptors 3, 4, ..."""
    pipes = []
    for text in secrets or []:
        read, write = os.pipe()
        os.write(write, (text + "\n").encode())
        os.close(write)
        pipes.append(read)

    def place_secrets():
        for number, read in enumerate(pipes, start=3):
            os.dup2(read, number)

    sink = open(output, "wb") if output else subprocess.DEVNULL
    start = time.perf_counter()
    process = subprocess.Popen(command, stdout=sink, stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL,
                               env=env, preexec_fn=place_secrets, pass_fds=range(3, 3 + len(pipes)))
    _, status, usage = os.wait4(process.pid, 0)
    wall = time.perf_counter() - start
    process.returncode = os.waitstatus_to_exitcode(status)
    for read in pipes:
        os.close(read)
    if output:
        sink.close()
    if process.returncode != 0:
        sys.exit(f"failed ({process.returncode}): {' '.join(command)}")
    return wall, usage.ru_maxrss / 1024


def loadavg():
    return " ".join(f"{value:.2f}" for value in os.getloadavg())


@contextlib.contextmanager
def private_rig(sim, env, work_dir=None, sim_args=()):
    """A work folder and a private PC/SC rig with one virtual device, whose variables are set in env; both go at the
    end. Yields (work folder, rig folder)."""
    work = tempfile.mkdtemp(prefix="virel-bench.", dir=work_dir)
    rig_dir = os.path.join(work, "rig")
    extra = [argument for value in sim_args for argument in ("--sim-arg", value)]
    try:
        up = subprocess.run([RIG, "up", "--readers", "1", "--devices", "1", "--dir", rig_dir, "--sim", sim] + extra +
                            ["--watch", str(os.getpid())], check=True, capture_output=True, text=True).stdout
        for name, value in re.findall(r"export (\w+)=['\"]?([^'\"\n;]*)", up):
            env[name] = value
        yield work, rig_dir
    finally:
        subprocess.run([RIG, "down", "--dir", rig_dir], capture_output=True)
        shutil.rmtree(work, ignore_errors=True)


def compare_all(conditions, comparisons, pairs):
    """Prints the run's conditions and load, then each comparison's ratios."""
    print(f"{conditions}, {pairs} shuffled pairs, {len(os.sched_getaffinity(0))} processors; "
          f"ratio = our wall time / theirs")
    print(f"load average before: {loadavg()}", flush=True)
    for name, ours, theirs in comparisons:
        compare(name, ours, theirs, pairs)
    print(f"load average after:  {loadavg()}")


def compare(name, ours, theirs, pairs):
    """ours and theirs: functions that run once and check their output, answering (wall, peak MiB)."""
    ratios, our_times, their_times, our_peaks, their_peaks = [], [], [], [], []
    for _ in range(pairs):
        order = [True, False]
        random.shuffle(order)
        figures = {}
        for mine in order:
            figures[mine] = ours() if mine else theirs()
        ratios.append(figures[True][0] / figures[False][0])
        our_times.append(figures[True][0])
        their_times.append(figures[False][0])
        our_peaks.append(figures[True][1])
        their_peaks.append(figures[False][1])
    print(f"{name:<48} ratio {statistics.median(ratios):6.3f} (min {min(ratios):.3f}, max {max(ratios):.3f})"
          f"  ours {statistics.median(our_times):7.3f} s  theirs {statistics.median(their_times):7.3f} s"
          f"  peak {max(our_peaks):6.1f} / {max(their_peaks):6.1f} MiB", flush=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("build")
    parser.add_argument("--size-mib", type=int, default=256)
    parser.add_argument("--pairs", type=int, default=10)
    parser.add_argument("--dir", default="/dev/shm")
    parser.add_argument("--cpus", help="processors to run on, as taskset takes them (0-7, 2,3)")
    parser.add_argument("--only", help="comparisons to run, by the first word of their name")
    options = parser.parse_args()
    if options.cpus:
        cpus = set()
        for part in options.cpus.split(","):
            first, _, last = part.partition("-")
            cpus.update(range(int(first), int(last or first) + 1))
        os.sched_setaffinity(0, cpus)
    build = os.path.abspath(options.build)
    nx = os.path.join(build, "tools", "virel-nx", "virel-nx")
    gcrypt = os.path.join(build, "bench", "cipher", "gcrypt_gost_cfb")
    sim = os.path.join(build, "devicesim", "virel-sim")
    secrets = card_secrets()
    only = set(options.only.split(",")) if options.only else None

    env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    with private_rig(sim, env, work_dir=options.dir) as (work, _):
        plain = os.path.join(work, "plain")
        with open(plain, "wb") as file:
            for _ in range(options.size_mib):
                file.write(os.urandom(1 << 20))
        out = os.path.join(work, "out")
        nx_secrets = [secrets["VIREL_CARD_PIN"], "фраза"]
        nx_base = [nx, "--mode", "tt", "--yes", "--force", "--pin-fd", "3", "--pass-phrase-fd", "4"]
        sealed = os.path.join(work, "plain.vnx")
        run(nx_base + ["--fast", "encrypt-file", plain, sealed], secrets=nx_secrets, env=env)

        def checked(command, expected, output=None, secrets=None):
            def once():
                if os.path.exists(out):
                    os.unlink(out)
                figures = run(command, output=output, secrets=secrets, env=env)
                if expected and not filecmp.cmp(out, expected, shallow=False):
                    sys.exit(f"wrong output: {' '.join(command)}")
                return figures
            return once

        decrypt = checked(nx_base + ["decrypt-file", sealed, out], plain, secrets=nx_secrets)
        gost = os.path.join(work, "plain.gost")
        run([gcrypt, "encrypt", plain, gost])
        aes = os.path.join(work, "plain.aes")
        aes_key = ["-K", "00" * 32, "-iv", "00" * 16]
        run(["openssl", "enc", "-aes-256-ctr", "-nosalt"] + aes_key + ["-in", plain, "-out", aes])

        def sealed_check():
            # Our encryption's output is checked by decrypting it back (not timed).
            def once():
                figures = run(nx_base + ["--fast", "encrypt-file", plain, out], secrets=nx_secrets, env=env)
                back = os.path.join(work, "back")
                run(nx_base + ["decrypt-file", out, back], secrets=nx_secrets, env=env)
                if not filecmp.cmp(back, plain, shallow=False):
                    sys.exit("our encryption did not decrypt back")
                os.unlink(back)
                return figures
            return once

        comparisons = [
            ("decrypt-file / cat FILE > OUT", decrypt, checked(["cat", plain], plain, output=out)),
            ("decrypt-file / libgcrypt GOST CFB decryption (serial)", decrypt,
             checked([gcrypt, "decrypt", gost, out], plain)),
            ("decrypt-file / openssl enc -d -aes-256-ctr", decrypt,
             checked(["openssl", "enc", "-d", "-aes-256-ctr", "-nosalt"] + aes_key + ["-in", aes, "-out", out],
                     plain)),
        ]
        if shutil.which("age") and shutil.which("age-keygen"):
            identity = os.path.join(work, "age.key")
            subprocess.run(["age-keygen", "-o", identity], check=True, capture_output=True)
            recipient = subprocess.run(["age-keygen", "-y", identity], check=True, capture_output=True,
                                       text=True).stdout.strip()
            aged = os.path.join(work, "plain.age")
            run(["age", "-r", recipient, "-o", aged, plain])
            comparisons.append(("decrypt-file / age -d", decrypt,
                                checked(["age", "-d", "-i", identity, "-o", out, aged], plain)))
        comparisons.append(("encrypt-file --fast / libgcrypt GOST CFB encryption", sealed_check(),
                            checked([gcrypt, "encrypt", plain, out], gost)))

        chosen = [entry for entry in comparisons
                  if only is None or entry[0].split()[0] in only or entry[0].split(" / ")[1].split()[0] in only]
        compare_all(f"{options.size_mib} MiB in {options.dir}", chosen, options.pairs)


if __name__ == "__main__":
    main()
