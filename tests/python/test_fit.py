# ondrel.fit: fitted values against the ones that made the curve, ondrel-sim's fit, bad arrays, Ctrl-C.
import math
import os
import signal
import threading
import time
import warnings

import numpy as np
import pytest

import ondrel


@pytest.fixture(scope="module")
def measured():
    r = ondrel.simulate(scan="cyclic", V=0.1, Eze1=0.02, ks1=0.01)
    return r.potential, r.current


def test_fit_finds_the_values_that_made_the_curve(measured):
    e, i = measured
    f = ondrel.fit(potential=e, current=i, settings=dict(scan="cyclic", V=0.1, Eze1=0, ks1=0.03),
                   parameters=["Eze1", "ks1"], bounds={"ks1": (1e-4, 1)})
    assert f.values["Eze1"] == pytest.approx(0.02, abs=1e-6)
    assert f.values["ks1"] == pytest.approx(0.01, rel=1e-4)
    assert set(f.sigma) == {"Eze1", "ks1"}
    assert f.r2 == pytest.approx(1.0, abs=1e-9)
    assert f.rms < 1e-9 * np.max(np.abs(i))
    assert len(f.curves) == 1 and f.curves[0].dtype == np.float64
    assert f.curves[0] == pytest.approx(i, rel=1e-6, abs=1e-12)
    assert f.converged and f.limit == ""
    assert "ks (cm/s) of reaction 1" in f.table


def test_the_correlation_matrix_holds_every_pair(measured):
    # The peak current goes with C·√D: D and C of a nearly reversible couple are confounded.
    e, i = measured
    f = ondrel.fit(potential=e, current=i, settings=dict(scan="cyclic", V=0.1, Eze1=0.01, ks1=0.01,
                                                         D1=2e-5, C1=0.8e-3),
                   parameters=["Eze1", "D1", "C1"])
    m = f.correlation_matrix
    assert m.shape == (3, 3)
    assert np.all(np.diag(m) == 1.0)
    assert np.array_equal(m, m.T)
    assert np.all(np.abs(m) <= 1.0)
    names = list(f.values)
    for (a, b), r in f.correlation.items():
        assert m[names.index(a), names.index(b)] == r
    assert abs(m[names.index("D1"), names.index("C1")]) > 0.95


def test_measured_times_set_the_scan_rate():
    # Measured at 0.1 V/s, through vertices that start and stop inside the window; v typed wrong.
    r = ondrel.simulate(vertices="0.4,-0.3,0.45", V=0.1, Eze1=0.02, ks1=0.01)
    f = ondrel.fit(potential=r.potential, current=r.current, time=r.time,
                   settings=dict(V=1, Eze1=0, ks1=0.03), parameters=["Eze1", "ks1"])
    assert f.values["Eze1"] == pytest.approx(0.02, abs=1e-5)
    assert f.values["ks1"] == pytest.approx(0.01, rel=1e-3)
    with pytest.raises(ondrel.Refused, match="potential and time have different lengths"):
        ondrel.fit(potential=r.potential, current=r.current, time=r.time[:-1], parameters=["Eze1"])
    backwards = np.array(r.time)
    backwards[10] = -1.0
    with pytest.raises(ondrel.Refused, match="runs backwards at point 11"):
        ondrel.fit(potential=r.potential, current=r.current, time=backwards, parameters=["Eze1"])


def test_fit_prints_what_ondrel_sim_fit_prints(ondrel_sim, measured):
    e, i = measured
    cli = ondrel_sim("scan=cyclic", "V=0.1", "Eze1=0.02", "ks1=0.01", "simulate", "Eze1=0", "ks1=0.03",
                     "fit=Eze1,ks1:1e-4:1")
    assert cli.returncode == 0, cli.stderr
    f = ondrel.fit(potential=e, current=i, settings=dict(scan="cyclic", V=0.1, Eze1=0, ks1=0.03),
                   parameters=["Eze1", "ks1"], bounds={"ks1": (1e-4, 1)})
    for name in ("Eze1", "ks1"):
        line = next(line for line in cli.stdout.splitlines() if line.startswith(f"Fit {name} = "))
        assert float(line.split()[3]) == pytest.approx(f.values[name], rel=1e-5)


WRITTEN_EC = dict(scan="cyclic", V=0.1, mechanism_text="A + e = B; B -> C")


def test_a_written_mechanisms_parameters_fit_as_in_ondrel_sim(ondrel_sim):
    r = ondrel.simulate(**WRITTEN_EC, params={"E0.1": 0.03, "kf.2": 5.0})
    cli = ondrel_sim("scan=cyclic", "V=0.1", "mechanism-text=A + e = B; B -> C", "E0.1=0.03", "kf.2=5", "simulate",
                     "E0.1=0", "kf.2=1", "fit=E0.1,kf.2")
    assert cli.returncode == 0, cli.stderr
    f = ondrel.fit(r.potential, r.current, settings=WRITTEN_EC, params={"E0.1": 0.0, "kf.2": 1.0},
                   parameters=["E0.1", "kf.2"])
    assert f.values["E0.1"] == pytest.approx(0.03, abs=1e-6)
    assert f.values["kf.2"] == pytest.approx(5.0, rel=1e-4)
    for name in ("E0.1", "kf.2"):
        line = next(line for line in cli.stdout.splitlines() if line.startswith(f"Fit {name} = "))
        assert float(line.split()[3]) == pytest.approx(f.values[name], rel=1e-5)
    assert "kf of step 2" in f.table


def test_a_written_parameter_starts_from_its_default_or_from_starts():
    # E0.1 untyped starts from its default, 0 V; starts= overrides it, as for the dialog's names.
    r = ondrel.simulate(scan="cyclic", V=0.1, mechanism_text="A + e = B", params={"E0.1": 0.02})
    settings = dict(scan="cyclic", V=0.1, mechanism_text="A + e = B")
    f = ondrel.fit(r.potential, r.current, settings=settings, parameters=["E0.1"])
    assert f.values["E0.1"] == pytest.approx(0.02, abs=1e-6)
    f = ondrel.fit(r.potential, r.current, settings=settings, parameters=["E0.1"], starts={"E0.1": -0.1},
                   bounds={"E0.1": (-0.2, 0.2)})
    assert f.values["E0.1"] == pytest.approx(0.02, abs=1e-6)


def test_curves_with_their_own_written_parameters():
    # A concentration series: each curve its own C.A, the rate shared and fitted.
    runs = ondrel.simulate_many([dict(WRITTEN_EC, params={"C.A": c, "kf.2": 2.0}) for c in (1e-3, 2e-3)])
    f = ondrel.fit(curves=[dict(potential=r.potential, current=r.current, params={"C.A": c})
                           for r, c in zip(runs, (1e-3, 2e-3))],
                   settings=WRITTEN_EC, params={"kf.2": 0.5}, parameters=["kf.2"])
    assert f.values["kf.2"] == pytest.approx(2.0, rel=1e-4)
    assert np.max(np.abs(f.curves[1])) == pytest.approx(2 * np.max(np.abs(f.curves[0])), rel=1e-6)
    with pytest.raises(ondrel.Refused, match="curves\\[1\\]: params: C.Q"):
        ondrel.fit(curves=[dict(potential=r.potential, current=r.current, params=p)
                           for r, p in zip(runs, ({}, {"C.Q": 1.0}))], settings=WRITTEN_EC, parameters=["kf.2"])
    with pytest.raises(ondrel.Refused, match="params: kf.2 belongs to a written mechanism"):
        ondrel.fit(runs[0].potential, runs[0].current, params={"kf.2": 1.0}, parameters=["Eze1"])


def test_curves_with_their_own_settings():
    runs = ondrel.simulate_many([dict(scan="cyclic", V=v, Eze1=0.01, ks1=0.005) for v in (0.1, 1.0)])
    f = ondrel.fit(curves=[dict(potential=r.potential, current=r.current, settings=dict(V=v))
                           for r, v in zip(runs, (0.1, 1.0))],
                   settings=dict(scan="cyclic", Eze1=0, ks1=0.02), parameters=["Eze1", "ks1"])
    assert f.values["Eze1"] == pytest.approx(0.01, abs=1e-6)
    assert f.values["ks1"] == pytest.approx(0.005, rel=1e-4)
    assert len(f.curves) == 2


GOOD = np.linspace(-0.3, 0.3, 50)
# Each case: the arrays, the exception, a piece of its message.
BAD_ARRAYS = {
    "different lengths": (GOOD, GOOD[:-1], ondrel.Refused, "different lengths"),
    "empty": ([], [], ondrel.Refused, "empty"),
    "NaN current": (GOOD, np.where(GOOD > 0, np.nan, GOOD), ondrel.Refused, "NaN"),
    "infinite potential": (np.append(GOOD[:-1], np.inf), GOOD, ondrel.Refused, "NaN or infinite"),
    "two-dimensional": (GOOD.reshape(5, 10), GOOD.reshape(5, 10), ondrel.Refused, "one-dimensional"),
    "texts": (["a"] * 50, GOOD, TypeError, "array of numbers"),
    "list in a list": ([[1, 2], [3]], GOOD, TypeError, "array of numbers"),
    # The cast to real numbers would drop the imaginary parts with only numpy's warning.
    "complex current": (GOOD, GOOD + 1e-6j, TypeError, "current: an array of real numbers"),
    "complex, nothing imaginary": (GOOD.astype(complex), GOOD, TypeError, "potential: an array of real numbers"),
    "complex in a list": (GOOD, [complex(x) for x in GOOD], TypeError, "current: an array of real numbers"),
    "complex among objects": (np.array(list(GOOD[:-1]) + [1j], dtype=object), GOOD, TypeError,
                              "potential: an array of real numbers"),
}


@pytest.mark.parametrize("e,i,error,fragment", BAD_ARRAYS.values(), ids=BAD_ARRAYS.keys())
def test_bad_arrays_raise(e, i, error, fragment):
    with warnings.catch_warnings():
        warnings.simplefilter("error")  # refused, not cast with a warning
        with pytest.raises(error) as caught:
            ondrel.fit(potential=e, current=i, parameters=["Eze1"])
    assert fragment in str(caught.value)


def test_refused_requests_carry_the_program_message(measured):
    e, i = measured
    with pytest.raises(ondrel.Refused, match="Eze9"):
        ondrel.fit(potential=e, current=i, parameters=["Eze9"])
    with pytest.raises(ondrel.Refused, match="v \\(V/s\\): must not be 0"):
        ondrel.fit(potential=e, current=i, settings=dict(V=0), parameters=["Eze1"])
    with pytest.raises(TypeError, match="not among the parameters"):
        ondrel.fit(potential=e, current=i, parameters=["Eze1"], bounds={"ks1": (0, 1)})
    with pytest.raises(TypeError, match="two numbers"):
        ondrel.fit(potential=e, current=i, parameters=["Eze1"], bounds={"Eze1": 0.1})
    with pytest.raises(ondrel.Refused, match="not a number"):
        ondrel.fit(potential=e, current=i, parameters=["Eze1"], bounds={"Eze1": (math.nan, 1)})
    with pytest.raises(TypeError, match="either"):
        ondrel.fit(potential=e, current=i, curves=[], parameters=["Eze1"])
    with pytest.raises(ValueError, match="threads: 1099511627776 is outside .* from 0 .* to 1024"):
        ondrel.fit(potential=e, current=i, parameters=["Eze1"], threads=2**40)


# A cyclic curve fitted with five parameters on the implicit engine from far off: some 35
# iterations and several seconds when left alone.
LONG_FIT = dict(scan="cyclic", V=0.1, engine="implicit", Eze1=-0.1, ks1=1, alph1=0.7, D1=3e-5, C1=5e-4)
LONG_PARAMETERS = ["Eze1", "ks1", "alph1", "D1", "C1"]


def long_fit_curve(measured):
    e, _ = measured
    return e, 1e-4 * np.sin(40 * e)


class Enough(Exception):
    pass


def test_an_exception_in_progress_ends_the_fit(measured):
    e, i = long_fit_curve(measured)
    seen = []
    raised = []

    def progress(iteration, cost, seconds):
        seen.append(iteration)
        if len(seen) == 2:
            raised.append(time.monotonic())
            raise Enough()

    with pytest.raises(Enough):
        ondrel.fit(potential=e, current=i, settings=LONG_FIT, parameters=LONG_PARAMETERS, progress=progress)
    assert seen == [0, 1]
    assert time.monotonic() - raised[0] < 2.0  # ended at the next trial, not at the fit's own end


def test_ctrl_c_cancels_a_fit_between_iterations(measured):
    e, i = long_fit_curve(measured)
    sent = []

    def ctrl_c():
        sent.append(time.monotonic())
        os.kill(os.getpid(), signal.SIGINT)

    interrupt = threading.Timer(0.3, ctrl_c)
    interrupt.start()
    try:
        with pytest.raises(KeyboardInterrupt):
            ondrel.fit(potential=e, current=i, settings=LONG_FIT, parameters=LONG_PARAMETERS)
    finally:
        interrupt.cancel()
    # Ends at the next trial run, long before the fit's own end.
    assert time.monotonic() - sent[0] < 2.0


def test_progress_sees_every_iteration(measured):
    e, i = measured
    seen = []
    f = ondrel.fit(potential=e, current=i, settings=dict(scan="cyclic", V=0.1, Eze1=0), parameters=["Eze1"],
                   progress=lambda n, cost, s: seen.append((n, cost)))
    assert [n for n, _ in seen] == list(range(len(seen)))
    assert len(seen) >= f.iterations
    assert seen[-1][1] <= seen[0][1]
    with pytest.raises(TypeError, match="progress"):
        ondrel.fit(potential=e, current=i, parameters=["Eze1"], progress=3)
