#!/usr/bin/env python3
"""Whole-process comparison of `tarvelon-bench embed` with steghide (see compare-steghide.sh).

The runs are started with posix_spawn, which does not copy the starting process's page tables
as a shell's fork does: on a virtual machine where each page fault is dear, that copy alone
would weigh more on a 15 ms run than the run itself.
"""
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time


def spawn_ms(argv):
    """Wall time of one run, in milliseconds; the run must succeed."""
    with open(os.devnull, "wb") as null:
        t0 = time.perf_counter()
        pid = os.posix_spawnp(argv[0], argv, os.environ, file_actions=[
            (os.POSIX_SPAWN_DUP2, null.fileno(), 1), (os.POSIX_SPAWN_DUP2, null.fileno(), 2)])
        _, status = os.waitpid(pid, 0)
        took = (time.perf_counter() - t0) * 1000
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit(f"failed: {' '.join(argv)}")
    return took


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    build = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "build")
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 7
    bench = os.path.join(build, "bin", "tarvelon-bench")
    key = os.path.join(root, "data", "key files", "8bit key.tvlk")
    work = tempfile.mkdtemp()
    try:
        cover = os.path.join(work, "cover.bmp")
        payload = os.path.join(work, "payload.bin")
        subprocess.run([bench, "cover", "--width", "2000", "--height", "1500", "--out", cover],
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        with open(payload, "wb") as f:
            f.write(os.urandom(51200))
        out = {name: os.path.join(work, name) for name in
               ("tvl.bmp", "tvl-nosync.bmp", "steg.bmp", "steg-sync.bmp")}

        def tvl(to, *extra):
            return [bench, "embed", "--cover", cover, "--key-file", key, "--string-key", "compare",
                    "--out", to, *extra, payload]

        def steg(to):
            return ["steghide", "embed", "-cf", cover, "-ef", payload, "-sf", to, "-p", "compare",
                    "-f", "-q"]

        def fresh(path):
            # Each run writes a file that is not there: no run pays for dropping an earlier one.
            if os.path.exists(path):
                os.unlink(path)
            return path

        commands = {
            "nosync": lambda: [tvl(fresh(out["tvl-nosync.bmp"]), "--sync", "0")],
            "sync": lambda: [tvl(fresh(out["tvl.bmp"]))],
            # The floor of any run of the bench: starting the process and leaving it.
            "start": lambda: [[bench, "--help"]],
            "steg": lambda: [steg(fresh(out["steg.bmp"]))],
            "stegsync": lambda: [steg(fresh(out["steg-sync.bmp"])), ["sync", "--data", out["steg-sync.bmp"]]],
        }
        # As benchmark tools do: per command one run to warm up, then its rounds one after the
        # other, so that each is timed in its own steady state.
        runs = {}
        for k, make in commands.items():
            runs[k] = []
            for r in range(rounds + 1):
                took = sum(spawn_ms(argv) for argv in make())
                if r > 0:
                    runs[k].append(took)

        # Both must really have hidden the payload, and the two writes must agree.
        extracted = os.path.join(work, "out")
        os.mkdir(extracted)
        subprocess.run([bench, "extract", "--cover", cover, "--key-file", key, "--string-key",
                        "compare", "--in", out["tvl.bmp"], "--to", extracted],
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        original = open(payload, "rb").read()
        if open(os.path.join(extracted, "payload.bin"), "rb").read() != original:
            sys.exit("tarvelon-bench did not round-trip")
        steg_out = os.path.join(work, "steg.out")
        subprocess.run(["steghide", "extract", "-sf", out["steg.bmp"], "-xf", steg_out, "-p",
                        "compare", "-f", "-q"], check=True)
        if open(steg_out, "rb").read() != original:
            sys.exit("steghide did not round-trip")
        if open(out["tvl.bmp"], "rb").read() != open(out["tvl-nosync.bmp"], "rb").read():
            sys.exit("the unflushed write differs")

        best = {k: min(v) for k, v in runs.items()}
        median = {k: statistics.median(v) for k, v in runs.items()}

        def line(label, k):
            print(f"{label} best {best[k]:.1f} ms, median {median[k]:.1f} ms "
                  f"(runs: {' '.join(f'{t:.1f}' for t in runs[k])})")

        load = " ".join(f"{x:.2f}" for x in os.getloadavg())
        print(f"load: {load} on {os.cpu_count()} processors")
        line("tarvelon-bench embed, no flush:", "nosync")
        line("tarvelon-bench embed, flushed: ", "sync")
        line("tarvelon-bench --help (start): ", "start")
        line("steghide embed:                ", "steg")
        line("steghide embed + sync --data:  ", "stegsync")

        def ratio(label, steg_key, tvl_key):
            print(f"steghide / tarvelon, {label}: best {best[steg_key] / best[tvl_key]:.0f}x, "
                  f"median {median[steg_key] / median[tvl_key]:.0f}x")

        ratio("as written (neither flushes)", "steg", "nosync")
        ratio("as flushed (both flush)", "stegsync", "sync")
        ratio("steghide written, tarvelon flushed", "steg", "sync")
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
