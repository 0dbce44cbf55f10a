"""Times ondrel.simulate() from Python: the defaults, and a cyclic run; and simulate_many against one by one.

Run with the module on the path: PYTHONPATH=build/python python3 bench/python_simulate.py
On a machine busy with other work (a build), as root, `chrt -f 50 python3 ...` gives the figures
of a quiet one: the runs then take the cores before the other work.
"""
import os
import time

import ondrel


def best_of(f, times):
    best = float("inf")
    for _ in range(times):
        start = time.perf_counter()
        f()
        best = min(best, time.perf_counter() - start)
    return best


def per_call(f, calls):
    f()  # the first call sets up what later calls reuse
    return best_of(lambda: [f() for _ in range(calls)], 3) / calls


def main():
    print(f"ondrel.simulate() with the defaults: {per_call(ondrel.simulate, 1000) * 1e6:8.1f} us per call "
          "(best of 3 x 1000 calls)")
    cyclic = dict(scan="cyclic", V=0.1)
    print(f"ondrel.simulate(scan='cyclic', V=0.1): {per_call(lambda: ondrel.simulate(**cyclic), 300) * 1e6:8.1f} us per call")
    runs = [dict(engine="implicit", scan="cyclic", ks1=10 ** (-4 + 4 * k / 199)) for k in range(200)]
    one_by_one = best_of(lambda: [ondrel.simulate(**r) for r in runs], 7)
    many = best_of(lambda: ondrel.simulate_many(runs), 7)
    print(f"200 implicit runs (best of 7): one by one {one_by_one:.3f} s, simulate_many {many:.3f} s "
          f"on {os.cpu_count()} cores: {one_by_one / many:.2f} times faster")


if __name__ == "__main__":
    main()
