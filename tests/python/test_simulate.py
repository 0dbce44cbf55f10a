# ondrel.simulate, simulate_many and read_export against ondrel-sim, and the inputs they refuse.
import math
import os

import numpy as np
import pytest

import ondrel
from conftest import printed, read_columns

# Each case: the keywords, and the same settings as ondrel-sim arguments.
SAME_AS_CLI = {
    "defaults": ({}, []),
    "cyclic EC, implicit": (dict(scan="cyclic", V=0.1, mechanism=6, kf1=1e3),
                            ["scan=cyclic", "V=0.1", "mechanism=6", "kf1=1e3"]),
    "quasi-reversible, spherical": (dict(scan="cyclic", ks1=0.01, alph1=0.4, electrode="spherical", leng=0.01),
                                    ["scan=cyclic", "ks1=0.01", "alph1=0.4", "electrode=spherical", "leng=0.01"]),
    "charging and ohmic drop": (dict(Cdl=2e-5, Ru=100, engine="implicit"),
                                ["Cdl=2e-5", "Ru=100", "engine=implicit"]),
    "DPV, two couples": (dict(technique="DPV", pulse_mechanism=2, Eze2="0.1", C2=1e-3),
                         ["technique=DPV", "pulse-mechanism=2", "Eze2=0.1", "C2=1e-3"]),
    "texts as typed": (dict(Estep="2e-3", V=" .5", txttemp="30"), ["Estep=2e-3", "V= .5", "txttemp=30"]),
    "written EC, its rate in params": (dict(scan="cyclic", mechanism_text="A + e = B; B -> C", params={"kf.2": 10.0}),
                                       ["scan=cyclic", "mechanism-text=A + e = B; B -> C", "kf.2=10"]),
    "written catalysis, a species in params": (
        dict(mechanism_text="A = B + e; B + Z -> A + Y", params={"kf.2": 1e3, "C.Z": 0.1, "E0.1": 0.05}),
        ["mechanism-text=A = B + e; B + Z -> A + Y", "kf.2=1000", "C.Z=0.1", "E0.1=0.05"]),
}


@pytest.mark.parametrize("keywords,args", SAME_AS_CLI.values(), ids=SAME_AS_CLI.keys())
def test_same_curve_peaks_and_lines_as_ondrel_sim(ondrel_sim, tmp_path, keywords, args):
    cli = ondrel_sim(*args, "simulate", "find-peak", "export=curve.DAT", cwd=tmp_path)
    assert cli.returncode == 0, cli.stderr
    r = ondrel.simulate(**keywords)
    assert r.result_lines == cli.stdout.splitlines()
    rows = read_columns(tmp_path / "curve.DAT")
    assert len(rows) == len(r.potential) == len(r.current) == len(r.time)
    assert r.potential.dtype == r.current.dtype == r.time.dtype == np.float64
    # The export prints 15 significant digits: every value, printed so, reads back the same.
    assert [printed(e) for e in r.potential] == [float(e) for e, _ in rows]
    assert [printed(i) for i in r.current] == [float(i) for _, i in rows]
    # Find Peak's lines print what r.peaks holds.
    peak_lines = [line for line in r.result_lines if line.startswith("Peak ") and "Ep =" in line]
    assert len(peak_lines) == len(r.peaks) > 0
    for line, (ep, ip) in zip(peak_lines, r.peaks):
        fields = line.split()
        assert float(fields[fields.index("Ep") + 2]) == printed(ep)
        assert float(fields[fields.index("Ip") + 2]) == printed(ip)


@pytest.mark.parametrize("keywords,engine", [
    ({}, "explicit"),
    (dict(engine="implicit"), "implicit"),
    (dict(technique="NPV"), "closed form"),
    (dict(technique="NPV", pulse_mechanism=4, mechanism=6, kf1=10), "implicit"),
])
def test_engine_names_the_one_that_ran(keywords, engine):
    r = ondrel.simulate(**keywords)
    assert r.engine == engine
    # The Result window names the implicit engine, the one a run may choose on its own.
    assert ("Engine = implicit" in r.result_lines) == (engine == "implicit")


def test_time_runs_at_the_scan_rate():
    single = ondrel.simulate(V=0.5)  # -0.3 V to 0.3 V
    assert single.time[0] == 0.0
    assert single.time[-1] == pytest.approx(0.6 / 0.5, rel=1e-12)
    assert np.all(np.diff(single.time) > 0)
    cyclic = ondrel.simulate(scan="cyclic", V=0.1)
    assert cyclic.time[-1] == pytest.approx(1.2 / 0.1, rel=1e-12)
    # The two points of the vertex are the same instant.
    vertex = int(np.argmax(cyclic.potential))
    assert cyclic.potential[vertex] == cyclic.potential[vertex + 1]
    assert cyclic.time[vertex] == cyclic.time[vertex + 1]
    pulses = ondrel.simulate(technique="NPV", td=0.5)
    assert pulses.time == pytest.approx(0.5 * np.arange(1, len(pulses.time) + 1))
    # A chronoamperogram's axis is the time; it runs on the implicit engine.
    steps = ondrel.simulate(technique="CA", steps="0.5@0.1,-0.5@0.1", tsample=0.001)
    assert steps.engine == "implicit"
    assert np.array_equal(steps.time, steps.potential)
    assert steps.time[-1] == pytest.approx(0.2, rel=1e-12)


def test_a_refusal_carries_the_program_message(ondrel_sim):
    cli = ondrel_sim("Estep=0", "simulate")
    assert cli.returncode == 1
    with pytest.raises(ondrel.Refused) as caught:
        ondrel.simulate(Estep=0)
    assert str(caught.value) == cli.stderr.strip() == "E step (V): must not be 0."
    assert isinstance(caught.value, ValueError)


class Odd:
    pass


# Each case: keywords, the exception, a piece of its message.
BAD_INPUT = {
    "unknown name, close ones named": (dict(Estpe=0.01), TypeError, "did you mean Estep"),
    "unknown name, case": (dict(eze1=0.1), TypeError, "Eze1"),
    "unknown name, nothing close": (dict(zzz=1), TypeError, "ondrel.settings()"),
    "command, not a setting": (dict(simulate=1), TypeError, "unknown setting"),
    "list for a number": (dict(V=[0.1, 0.2]), TypeError, "one value is needed"),
    "None": (dict(V=None), TypeError, "a number or a text"),
    "object": (dict(ks1=Odd()), TypeError, "a number or a text"),
    "bool for a number": (dict(V=True), TypeError, "on|off"),
    "NaN": (dict(V=math.nan), ondrel.Refused, "not a number"),
    "infinity": (dict(Eze1=-math.inf), ondrel.Refused, "not a number"),
    "numpy NaN": (dict(D1=np.float64("nan")), ondrel.Refused, "not a number"),
    "not a choice": (dict(scan="sideways"), ondrel.Refused, "is not one of the choices"),
    "mechanism out of range": (dict(mechanism=13), ondrel.Refused, "from 1 to 12"),
    "beyond a double": (dict(V="1e999"), ondrel.Refused, "v"),
    "step of zero": (dict(Estep="0"), ondrel.Refused, "E step"),
    "axis without limits": (dict(xaxis="wide"), ondrel.Refused, "MIN:MAX"),
}


@pytest.mark.parametrize("keywords,error,fragment", BAD_INPUT.values(), ids=BAD_INPUT.keys())
def test_bad_input_raises_never_crashes(keywords, error, fragment):
    with pytest.raises(error) as caught:
        ondrel.simulate(**keywords)
    assert fragment in str(caught.value)


def test_a_written_mechanisms_rate_in_params_acts_on_the_curve():
    # A oxidised on the scan upward; a follow-up reaction B -> C takes B away before the way
    # back: the reverse peak shrinks relative to the forward one as kf grows (Nicholson and Shain), none at kf = 0.
    ratios = []
    for kf in (0.0, 1.0, 10.0):
        r = ondrel.simulate(scan="cyclic", V=0.1, mechanism_text="A = B + e; B -> C", params={"kf.2": kf})
        forward = np.max(np.abs(r.current[: len(r.current) // 2]))
        reverse = np.max(np.abs(r.current[len(r.current) // 2:]))
        ratios.append(reverse / forward)
    assert ratios[0] > ratios[1] > ratios[2]
    plain = ondrel.simulate(scan="cyclic", V=0.1)
    none = ondrel.simulate(scan="cyclic", V=0.1, mechanism_text="A = B + e; B -> C", params={})
    assert np.allclose(none.current, ondrel.simulate(scan="cyclic", V=0.1, mechanism_text="A = B + e; B -> C",
                                                     params={"kf.2": 0}).current)
    assert ratios[0] == pytest.approx(np.max(np.abs(plain.current[121:])) / np.max(np.abs(plain.current[:121])),
                                      rel=0.02)


WRITTEN = "A + e = B; B -> C"
# Each case: the keywords, the exception, a piece of its message.
BAD_PARAMS = {
    "not a dict": (dict(mechanism_text=WRITTEN, params=[("kf.2", 1)]), TypeError, "params: a dict"),
    "not a written name": (dict(mechanism_text=WRITTEN, params={"kf2": 1}), ondrel.Refused, "'kf2' is not a written"),
    "no such step": (dict(mechanism_text=WRITTEN, params={"kf.9": 1}), ondrel.Refused, "params: kf.9"),
    "no such species": (dict(mechanism_text=WRITTEN, params={"C.Z": 0.1}), ondrel.Refused, "params: C.Z"),
    "step of the other kind": (dict(mechanism_text=WRITTEN, params={"kf.1": 1}), ondrel.Refused, "params: kf.1"),
    "text for a number": (dict(mechanism_text=WRITTEN, params={"kf.2": "10"}), TypeError, "kf.2: a number"),
    "bool for a number": (dict(mechanism_text=WRITTEN, params={"kf.2": True}), TypeError, "kf.2: a number"),
    "complex": (dict(mechanism_text=WRITTEN, params={"kf.2": 1j}), TypeError, "kf.2: a number"),
    "NaN": (dict(mechanism_text=WRITTEN, params={"kf.2": math.nan}), ondrel.Refused, "kf.2: nan"),
    "out of its range": (dict(mechanism_text=WRITTEN, params={"D.A": -1e-5}), ondrel.Refused, "D.A: must be"),
    "no written mechanism": (dict(params={"kf.2": 10}), ondrel.Refused, "params: kf.2 belongs to a written mechanism"),
    "a built-in one chosen after": (dict(mechanism_text=WRITTEN, mechanism=6, params={"kf.2": 10}), ondrel.Refused,
                                    "none is chosen"),
    "as a keyword": (dict(mechanism_text=WRITTEN, **{"kf.2": 10}), TypeError, "params={'kf.2': value}"),
}


@pytest.mark.parametrize("keywords,error,fragment", BAD_PARAMS.values(), ids=BAD_PARAMS.keys())
def test_bad_params_raise_naming_them(keywords, error, fragment):
    with pytest.raises(error) as caught:
        ondrel.simulate(**keywords)
    assert fragment in str(caught.value)
    with pytest.raises(error) as caught:
        ondrel.simulate_many([{}, keywords])
    assert fragment in str(caught.value)


def test_parts_of_a_value_join_as_the_syntax_joins_them(ondrel_sim):
    r = ondrel.simulate(overlap=True, xaxis=(-0.5, 0.5), yaxis=[0, 2e-3])
    cli = ondrel_sim("overlap=on", "xaxis=-0.5:0.5", "yaxis=0:0.002", "simulate", "find-peak")
    assert r.result_lines == cli.stdout.splitlines()
    assert r.peaks


def test_every_setting_of_ondrel_sim_is_a_keyword(ondrel_sim):
    help_text = ondrel_sim("--help").stdout
    names = ondrel.settings()
    for name in ("Estart", "Eze1", "kf3", "D4", "Ru", "scan", "pulse_mechanism", "engine", "fit_window"):
        assert name in names
    for name in names:
        assert name.replace("_", "-") in help_text
    for command in ("simulate", "find_peak", "export", "import", "fit"):
        assert command not in names


RUNS = [
    dict(),
    dict(scan="cyclic", mechanism_text="A + e = B; B -> C", params={"kf.2": 3.0}),
    dict(scan="cyclic", V=0.1, mechanism=6, kf1=1e3),
    dict(scan="cyclic", ks1=1e-3),
    dict(technique="DPV"),
    dict(engine="implicit", Cdl=1e-5),
    dict(scan="cyclic", mechanism=2, Eze2=-0.1, Estart=-0.5, Eend=0.5),
    dict(V=10, electrode="cylindrical", leng=1e-3),
]


@pytest.mark.parametrize("threads", [0, 1, 3])
def test_simulate_many_equals_simulate_one_by_one(threads):
    together = ondrel.simulate_many(RUNS, threads=threads)
    assert len(together) == len(RUNS)
    for keywords, many in zip(RUNS, together):
        one = ondrel.simulate(**keywords)
        assert np.array_equal(one.potential, many.potential)
        assert np.array_equal(one.current, many.current)
        assert np.array_equal(one.time, many.time)
        assert one.peaks == many.peaks
        assert one.engine == many.engine
        assert one.result_lines == many.result_lines


def test_ctrl_c_stops_simulate_many():
    # Some 2000 implicit runs, a minute or more one by one; Ctrl-C after 0.3 s ends them.
    import os
    import signal
    import threading
    import time

    sent = []

    def ctrl_c():
        sent.append(time.monotonic())
        os.kill(os.getpid(), signal.SIGINT)

    interrupt = threading.Timer(0.3, ctrl_c)
    interrupt.start()
    try:
        with pytest.raises(KeyboardInterrupt):
            ondrel.simulate_many([dict(engine="implicit", scan="cyclic", ks1=k) for k in np.logspace(-4, 0, 2000)])
    finally:
        interrupt.cancel()
    assert time.monotonic() - sent[0] < 2.0


def test_simulate_many_refusals():
    with pytest.raises(ondrel.Refused, match="run 2: E step"):
        ondrel.simulate_many([{}, dict(V=2), dict(Estep=0), {}])
    with pytest.raises(TypeError, match="run 1"):
        ondrel.simulate_many([{}, [("V", 1)]])
    with pytest.raises(TypeError, match="did you mean"):
        ondrel.simulate_many([dict(Vv=1)])
    assert ondrel.simulate_many([]) == []


@pytest.mark.parametrize("threads", [-1, 1025, 2**40])
def test_a_thread_count_out_of_range_is_refused_naming_it(threads):
    with pytest.raises(ValueError) as caught:
        ondrel.simulate_many([{}], threads=threads)
    assert "threads" in str(caught.value) and "0" in str(caught.value) and "1024" in str(caught.value)
    assert "incompatible" not in str(caught.value)
    with pytest.raises(TypeError, match="threads"):
        ondrel.simulate_many([{}], threads=2.0)
    assert len(ondrel.simulate_many([{}, {}], threads=1024)) == 2


def test_read_export_reads_what_ondrel_sim_exports(ondrel_sim, tmp_path):
    cli = ondrel_sim("scan=cyclic", "simulate", "export=cv.DAT", cwd=tmp_path)
    assert cli.returncode == 0, cli.stderr
    e, i = ondrel.read_export(tmp_path / "cv.DAT")
    rows = read_columns(tmp_path / "cv.DAT")
    assert e.dtype == i.dtype == np.float64
    assert list(e) == [float(x) for x, _ in rows]
    assert list(i) == [float(y) for _, y in rows]


def test_read_export_of_a_text_export(tmp_path):
    path = tmp_path / "scan.txt"
    lines = ["Pt\tT\tVf\tIm\tCycle"]
    for k in range(40):
        lines.append(f"{k}\t{k * 0.01}\t{-0.2 + 0.01 * k}\t{1e-6 * k}\t1")
    path.write_text("\n".join(lines) + "\n")
    e, i = ondrel.read_export(path, columns=("Vf", "Im"), current="as-is")
    assert e == pytest.approx([-0.2 + 0.01 * k for k in range(40)])
    assert i == pytest.approx([1e-6 * k for k in range(40)])
    # Its column T is the time of each point.
    e, i, t = ondrel.read_export(path, columns=("Vf", "Im"), current="as-is", time=True)
    assert t == pytest.approx([0.01 * k for k in range(40)])
    untimed = tmp_path / "untimed.txt"
    untimed.write_text("E (V)\tI (A)\n" + "".join(f"{0.01 * k}\t{1e-6 * k}\n" for k in range(40)))
    assert ondrel.read_export(untimed, time=True)[2] is None


def test_read_export_refusals(tmp_path):
    with pytest.raises(ondrel.Refused, match="missing.DAT"):
        ondrel.read_export(tmp_path / "missing.DAT")
    with pytest.raises(ondrel.Refused):
        ondrel.read_export("")
    with pytest.raises(TypeError):
        ondrel.read_export(42)
    with pytest.raises(ondrel.Refused, match="not one of the choices"):
        ondrel.read_export(tmp_path / "x.txt", current="upside-down")


def test_read_export_refuses_a_nul_byte_in_the_path(ondrel_sim, tmp_path):
    # The file up to the NUL byte exists: the path must not be cut short there and read.
    assert ondrel_sim("simulate", "export=chi.txt", cwd=tmp_path).returncode == 0
    for path in (str(tmp_path / "chi.txt") + "\x00x", os.fsencode(tmp_path / "chi.txt") + b"\x00x"):
        with pytest.raises(ondrel.Refused) as caught:
            ondrel.read_export(path)
        assert str(caught.value).startswith("path: ") and "NUL" in str(caught.value)


def test_help_shows_the_docstrings():
    assert "Refused" in ondrel.simulate.__doc__ and "keywords" in ondrel.simulate.__doc__
    for function in (ondrel.simulate, ondrel.simulate_many, ondrel.fit):
        assert "params" in function.__doc__
    assert "parallel" in ondrel.simulate_many.__doc__
    assert "Ctrl-C" in ondrel.fit.__doc__
