"""Times ondrel.simulate() from Python: the defaults, and a cyclic run; and simulate_many against one by one.

Run with the module on the path: PYTHONPATH=build/python python3 bench/python_simulate.py
On a machine busy with other work (a build), as root, `chrt -f 50 python3 ...` gives the figures
of a quiet one: the runs then take the cores before the other work.
"""
import os
import time

import ondrel


def per_call(f, calls):
    f()  # the first call sets up what later calls reuse
    best = float("inf")
    for _ in range(3):
        start = time.perf_counter()
        for _ in range(calls):
            f()
        best = min(best, (time.perf_counter() - start) / calls)
    return best


def main():
    print(f"ondrel.simulate() with the defaults: {per_call(ondrel.simulate, 1000) * 1e6:8.1f} us per call "
          "(best of 3 x 1000 calls)")
    cyclic = dict(scan="cyclic", V=0.1)
    print(f"ondrel.simulate(scan='cyclic', V=0.1): {per_call(lambda: ondrel.simulate(**cyclic), 300) * 1e6:8.1f} us per call")
    runs = [dict(engine="implicit", scan="cyclic", ks1=10 ** (-4 + 4 * k / 199)) for k in range(200)]
    start = time.perf_counter()
    for r in runs:
        ondrel.simulate(**r)
    one_by_one = time.perf_counter() - start
    start = time.perf_counter()
    ondrel.simulate_many(runs)
    many = time.perf_counter() - start
    print(f"200 implicit runs: one by one {one_by_one:.3f} s, simulate_many {many:.3f} s "
          f"on {os.cpu_count()} cores: {one_by_one / many:.2f} times faster")


if __name__ == "__main__":
    main()
