"""Ondrel's voltammogram simulations from Python, numpy in and out.

The functions take ondrel-sim's settings as keywords (``scan="cyclic"``, ``V=0.1``,
``mechanism=6``, ``kf1=1e3``; a hyphen in a name is written as an underscore, as in
``pulse_mechanism=2``) and carry them out with the same code as ondrel-sim, so the numbers are
the same to the last bit. A written mechanism's parameters, whose names hold a dot, go in a dict:
``params={"kf.2": 10.0, "C.Z": 0.1}``. A refused input raises :class:`Refused` with the
program's own message.

    >>> import ondrel
    >>> r = ondrel.simulate(scan="cyclic", V=0.1)
    >>> r.peaks        # [(Ep, Ip), ...] as Find Peak reports them
    >>> r = ondrel.simulate(mechanism_text="A + e = B; B -> C", params={"kf.2": 10.0})
"""

import difflib
import math
import numbers

import numpy as np

from . import _ondrel

__all__ = ["Refused", "Result", "Fit", "simulate", "simulate_many", "read_export", "fit", "settings"]


class Refused(ValueError):
    """An input the program refuses; the message is the program's own."""


def settings():
    """ondrel-sim's settings as a dict of keyword name -> the syntax of its value."""
    return {name.replace("-", "_"): syntax for name, syntax in _ondrel.settings()}


_SETTINGS = dict(_ondrel.settings())  # ondrel-sim name -> syntax


def _close_names(name):
    keywords = [n.replace("-", "_") for n in _SETTINGS]
    close = difflib.get_close_matches(name, keywords, n=5, cutoff=0.6)
    if not close:
        close = [k for k in keywords if k.lower() == name.lower()]
    return close


def _value_text(keyword, name, value):
    """The text ondrel-sim would be given for a keyword's value."""
    syntax = _SETTINGS[name]
    if isinstance(value, (bool, np.bool_)):
        if "on|off" not in syntax:
            raise TypeError(f"{keyword}: True or False only where the value is on|off (here {syntax})")
        return "on" if value else "off"
    if isinstance(value, str):
        return value
    if isinstance(value, numbers.Integral):
        return str(int(value))
    if isinstance(value, numbers.Real):
        x = float(value)
        if not math.isfinite(x):
            raise Refused(f"{keyword}: {x!r} is not a number the program can take")
        return repr(x)
    if isinstance(value, (tuple, list)):
        # Two or more parts of one value, joined as the syntax joins them: "MIN:MAX", "P,C".
        for sep in (":", ","):
            if sep in syntax:
                return sep.join(_value_text(keyword, name, part) for part in value)
        raise TypeError(f"{keyword}: one value is needed ({syntax}), not a {type(value).__name__}")
    raise TypeError(f"{keyword}: a number or a text is needed ({syntax}), not a {type(value).__name__}")


def _arguments(keywords):
    """ondrel-sim's arguments for the keywords, each checked as ondrel-sim checks it."""
    args = []
    for keyword, value in keywords.items():
        name = keyword.replace("_", "-")
        if name not in _SETTINGS:
            if _ondrel.is_written_parameter_name(keyword):
                raise TypeError(f"unknown setting {keyword!r}; a written mechanism's parameters go in "
                                f"params={{{keyword!r}: value}}")
            close = _close_names(keyword)
            hint = f"; did you mean {', '.join(close)}?" if close else "; ondrel.settings() lists them"
            raise TypeError(f"unknown setting {keyword!r}{hint}")
        arg = f"{name}={_value_text(keyword, name, value)}"
        problem = _ondrel.usage_error(arg)
        if problem is not None:
            raise Refused(problem)
        args.append(arg)
    return args


# The most threads a call may ask for: far more than any machine's cores, few enough that each
# can have its own state.
_MOST_THREADS = 1024


def _threads(threads):
    """The thread count, checked: a whole number from 0 (one per core) to _MOST_THREADS."""
    if not isinstance(threads, numbers.Integral) or isinstance(threads, bool):
        raise TypeError(f"threads: a whole number from 0 (one per core) to {_MOST_THREADS} is needed, "
                        f"not a {type(threads).__name__}")
    if not 0 <= threads <= _MOST_THREADS:
        raise Refused(f"threads: {int(threads)} is outside the allowed range; a whole number from 0 "
                      f"(one per core) to {_MOST_THREADS} is needed")
    return int(threads)


def _written_text(*keyword_dicts):
    """The written mechanism the keywords leave chosen, as ondrel-sim reads them in order: the
    text of the last mechanism_text, or None where there is none or a mechanism=N follows it."""
    text = None
    for keywords in keyword_dicts:
        for keyword, value in keywords.items():
            if keyword == "mechanism_text":
                text = value if isinstance(value, str) else None
            elif keyword == "mechanism":
                text = None
    return text


def _params_arguments(params, text, where=""):
    """ondrel-sim's NAME=VALUE arguments for a written mechanism's parameters, each name checked
    against the mechanism `text` (None: no written mechanism chosen)."""
    if params is None:
        return []
    if not isinstance(params, dict):
        raise TypeError(f"{where}params: a dict of a written mechanism's parameter names (kf.2, C.Z, ...) "
                        f"to numbers is needed, not a {type(params).__name__}")
    if not params:
        return []
    if text is None:
        names = ", ".join(map(str, params))
        verb = "belongs" if len(params) == 1 else "belong"
        raise Refused(f"{where}params: {names} {verb} to a written mechanism, and none is chosen; give its "
                      f"steps as mechanism_text (a mechanism=N after it chooses a built-in one)")
    args = []
    for name, value in params.items():
        if not isinstance(name, str) or not _ondrel.is_written_parameter_name(name):
            raise Refused(f"{where}params: {name!r} is not a written mechanism's parameter; their names are "
                          f"D.X, C.X (species X), E0.k, ks.k, alpha.k, kf.k, kb.k, K.k (step k)")
        if isinstance(value, (bool, np.bool_)) or not isinstance(value, numbers.Real):
            raise TypeError(f"{where}params: {name}: a number is needed, not a {type(value).__name__}")
        x = float(value)
        if not math.isfinite(x):
            raise Refused(f"{where}params: {name}: {x!r} is not a number the program can take")
        problem = _ondrel.written_parameter_error(text, name, x)
        if problem is not None:
            raise Refused(f"{where}params: {problem}")
        args.append(f"{name}={x!r}")
    return args


def _refusal(run):
    return Refused(run["errors"].strip() or "refused")


class Result:
    """One simulated curve.

    potential, current, time -- numpy float64 arrays: V, A, and s from the start of the potential
        program (a sweep takes |dE|/v per point; a pulse point is sampled at the end of its drop)
    peaks -- [(Ep, Ip), ...] as Find Peak reports them
    engine -- "explicit", "implicit" or "closed form" (the pulse techniques)
    result_lines -- the lines the Result window shows after Simulate and Find Peak
    """

    __slots__ = ("potential", "current", "time", "peaks", "engine", "result_lines")

    def __init__(self, run):
        self.potential = run["potential"]
        self.current = run["current"]
        self.time = run["time"]
        self.peaks = [tuple(p) for p in run["peaks"]]
        self.engine = run["engine"]
        self.result_lines = run["output"].splitlines()

    def __repr__(self):
        return f"<ondrel.Result: {len(self.current)} points, {self.engine}, peaks {self.peaks}>"


_RUN = ["simulate", "find-peak"]


def simulate(params=None, **keywords):
    """Run > Simulate and Find Peak with ondrel-sim's settings as keywords; returns a Result.

    Every NAME=TEXT setting of ondrel-sim is a keyword, given as a number or a text: the
    Experimental fields (Estart, Eend, Estep, V, txttemp, ARE, Cdl, Ru, ks1, Eze1, kf1, D1,
    C1, ...) and the choices (scan="single"|"cyclic", technique="LSV"|"DPV"|"NPV"|"PDNPV",
    mechanism=1..12, mechanism_text="A + e = B; B -> C", engine="auto"|"explicit"|"implicit",
    electrode=..., ...); a hyphen is written as an underscore. ondrel.settings() lists them all
    with their syntax. Unset ones keep the program's defaults.

    params -- the parameters of the written mechanism of mechanism_text, as a dict of their
        names to numbers, as ondrel-sim takes them as NAME=VALUE: D.X (cm²/s) and C.X (M) of
        species X; E0.k (V), ks.k (cm/s), alpha.k of electron transfer k; kf.k, kb.k and K.k of
        chemical step k, steps counted from 1 in written order. Unset ones keep their defaults.
        A name the mechanism does not have is refused, naming it.

    Raises Refused (a ValueError) with the program's own message when it refuses the run,
    TypeError for an unknown keyword (naming close ones) or a value of the wrong type.
    The interpreter's lock is released during the run.

    >>> r = simulate(scan="cyclic", V=0.1, mechanism=6, kf1=1e3)
    >>> r.potential, r.current, r.time, r.peaks, r.engine
    >>> r = simulate(mechanism_text="A + e = B; B + Z -> A + Y", params={"kf.2": 1e3, "C.Z": 0.1})
    """
    run = _ondrel.run(_arguments(keywords) + _params_arguments(params, _written_text(keywords)) + _RUN)
    if run["status"] != 0:
        raise _refusal(run)
    return Result(run)


def simulate_many(runs, threads=0):
    """simulate() of each dict of keywords in `runs`, in parallel threads; a list of Results.

    Each dict holds simulate()'s keywords, a written mechanism's parameters among them as
    "params": dict(mechanism_text="A + e = B; B -> C", params={"kf.2": 10.0}).
    threads -- how many runs go at once: 0 (one per core) to 1024. Each run has its own state,
    so the results are those of simulate() one by one. Every dict is checked before any run
    starts; the first refused run raises Refused naming its place in the list.
    """
    calls = []
    for k, keywords in enumerate(runs):
        if not isinstance(keywords, dict):
            raise TypeError(f"run {k}: a dict of keywords is needed, not a {type(keywords).__name__}")
        keywords = dict(keywords)
        params = keywords.pop("params", None)
        calls.append(_arguments(keywords) + _params_arguments(params, _written_text(keywords), f"run {k}: ")
                     + _RUN)
    done = _ondrel.run_many(calls, _threads(threads))
    for k, run in enumerate(done):
        if run["status"] != 0:
            raise Refused(f"run {k}: {run['errors'].strip()}")
    return [Result(run) for run in done]


def read_export(path, columns=None, cycle=None, current=None, time=False):
    """File > Import Data of a data file or a potentiostat's text export; returns (E, I) arrays.

    columns -- (potential, current): column numbers from 1 or header names
    cycle -- the cycle as the file numbers it
    current -- "anodic-positive", "cathodic-positive" or "as-is": how the file signs its current
    time -- True: return (E, I, t), t the times (s) of a time column ("Time (s)", "T", "t/ms"...)
        of the file, or None where it has none
    The current comes back in the program's sign convention, as the import stores it.
    """
    keywords = {}
    if columns is not None:
        keywords["columns"] = columns
    if cycle is not None:
        keywords["cycle"] = cycle
    if current is not None:
        keywords["current"] = current
    if not isinstance(path, (str, bytes)) and not hasattr(path, "__fspath__"):
        raise TypeError(f"path: a file name is needed, not a {type(path).__name__}")
    import os

    path = os.fsdecode(os.fspath(path))
    if not path:
        raise Refused("path: a file name is needed")
    if "\0" in path:
        raise Refused(f"path: {path!r} holds a NUL byte, which no file name can hold")
    run = _ondrel.run(_arguments(keywords) + [f"import={path}"])
    if run["status"] != 0:
        raise _refusal(run)
    if len(run["potential"]) == 0:
        raise Refused(f"{path}: no curve was read")
    if time:
        timed = any(", time: column " in line for line in run["output"].splitlines())
        return run["potential"], run["current"], (run["time"] if timed else None)
    return run["potential"], run["current"]


class Fit:
    """What a fit found.

    values, sigma -- dicts of parameter name -> fitted value and its standard error (infinite
        where the curves do not determine it)
    notes -- dict of parameter name -> list of notes ("at lower bound", "not determined", ...)
    correlation -- dict of (name, name) -> r for each pair correlated beyond |r| = 0.95
    correlation_matrix -- every pair's r as a square array, rows and columns in the order of
        values; NaN in the row and column of a parameter the curves do not determine
    rms -- root mean square of the residuals (A); r2 -- R², None where undefined
    curves -- list of numpy arrays: the fitted current at each measured potential, per curve
    points, iterations, converged, limit ("", "iterations" or "seconds")
    table -- the Fit dialog's table as tab-separated text
    """

    __slots__ = ("values", "sigma", "notes", "correlation", "correlation_matrix", "rms", "r2", "curves",
                 "points",
                 "iterations", "converged", "limit", "table")

    def __init__(self, d):
        for name in self.__slots__:
            setattr(self, name, d[name])

    def __repr__(self):
        return f"<ondrel.Fit: {self.values}, rms {self.rms:.3g} A>"


def _measured(where, potential, current, time=None):
    arrays = []
    named = [("potential", potential), ("current", current)]
    if time is not None:
        named.append(("time", time))
    for label, values in named:
        try:
            raw = np.asarray(values)
        except (TypeError, ValueError) as e:
            raise TypeError(f"{where}{label}: an array of numbers is needed ({e})") from None
        # A cast to real numbers would drop the imaginary parts with no more than a warning.
        if np.iscomplexobj(raw) or (raw.dtype == object and any(
                isinstance(v, numbers.Complex) and not isinstance(v, numbers.Real) for v in raw.flat)):
            raise TypeError(f"{where}{label}: an array of real numbers is needed, not of complex ones")
        try:
            a = raw.astype(np.float64)
        except (TypeError, ValueError) as e:
            raise TypeError(f"{where}{label}: an array of numbers is needed ({e})") from None
        if a.ndim != 1:
            raise Refused(f"{where}{label}: a one-dimensional array is needed, not {a.ndim}-dimensional")
        if a.size == 0:
            raise Refused(f"{where}{label}: the array is empty")
        if not np.all(np.isfinite(a)):
            raise Refused(f"{where}{label}: holds NaN or infinite values")
        arrays.append(a)
    if arrays[0].size != arrays[1].size:
        raise Refused(f"{where}potential and current have different lengths "
                      f"({arrays[0].size} and {arrays[1].size})")
    if time is not None and arrays[2].size != arrays[0].size:
        raise Refused(f"{where}potential and time have different lengths "
                      f"({arrays[0].size} and {arrays[2].size})")
    if time is None:
        arrays.append(np.empty(0))
    return arrays


def fit(potential=None, current=None, settings=None, parameters=(), bounds=None, curves=None,
        starts=None, threads=0, progress=None, time=None, params=None):
    """Analysis > Fit: the named Experimental parameters fitted to measured curves.

    potential, current -- one measured curve (V, A in the program's sign convention), or
    curves -- a list of dicts(potential=..., current=..., settings={...}, time=...) each with its
        own settings (scan rate, temperature, ...) over the common ones
    time -- the times (s) of the points, where measured: the scan rate is then read from them
    The curve is simulated along the program the instrument ran: from its first potential
    through each turn to its last, at the mean measured step.
    settings -- dict of ondrel-sim keywords under which the curves are simulated; the start
        values of the parameters come from them (fit_window, fit_max_iterations and
        fit_max_seconds set the fit's window and limits)
    params -- the parameters of the written mechanism of settings' mechanism_text, as a dict of
        their names to numbers (as simulate() takes them); fitted ones start from these
    parameters -- names: Eze1..3, ks1..3, alph1..3, D1..4, C1..4, kf1..3, Keq1..3, Cdl, Ru, ARE,
        or of a written mechanism: D.X, C.X, E0.k, ks.k, alpha.k, kf.k, kb.k, K.k
    bounds -- dict of name -> (low, high); the others keep the default bounds
    starts -- dict of name -> start value, over the settings' value
    threads -- threads for the trial runs: 0 (one per core) to 1024
    progress -- called as progress(iteration, cost, seconds) after each iteration of the solver
        (cost: half the sum of squared residuals in units of the largest measured current); an
        exception it raises ends the fit and comes out of fit()

    Returns a Fit. Ctrl-C cancels a long fit (KeyboardInterrupt). Refused for a request the
    program refuses, with its message.
    """
    settings = dict(settings or {})
    common = _arguments(settings)
    if curves is None:
        if potential is None or current is None:
            raise TypeError("fit: potential and current, or curves, are needed")
        curves = [dict(potential=potential, current=current)]
        if time is not None:
            curves[0]["time"] = time
    elif potential is not None or current is not None or time is not None:
        raise TypeError("fit: either potential, current (and time) or curves, not both")
    measured = []
    texts = []  # the written mechanism of each curve
    for k, c in enumerate(curves):
        if not isinstance(c, dict) or "potential" not in c or "current" not in c:
            raise TypeError(f"curves[{k}]: a dict with potential, current and optional settings is needed")
        unknown = set(c) - {"potential", "current", "settings", "params", "time"}
        if unknown:
            raise TypeError(f"curves[{k}]: unknown entries {sorted(unknown)}")
        where = f"curves[{k}]: " if len(curves) > 1 else ""
        e, i, t = _measured(where, c["potential"], c["current"], c.get("time"))
        own = dict(c.get("settings") or {})
        # The common parameters must belong to the written mechanism of every curve, which its
        # own settings may change.
        text = _written_text(settings, own)
        _params_arguments(params, text, where)
        measured.append((_arguments(own) + _params_arguments(c.get("params"), text, where), e, i, t))
        texts.append(text)
    common += _params_arguments(params, texts[0] if texts else _written_text(settings))
    if isinstance(parameters, str):
        parameters = [parameters]
    bounds = dict(bounds or {})
    starts = dict(starts or {})
    names = [str(p) for p in parameters]
    for extra in (set(bounds) | set(starts)) - set(names):
        raise TypeError(f"bounds or starts for {extra!r}, which is not among the parameters")
    tuples = []
    for name in names:
        low = high = None
        if name in bounds:
            try:
                low, high = (float(b) for b in bounds[name])
            except (TypeError, ValueError):
                raise TypeError(f"bounds of {name}: two numbers (low, high) are needed") from None
        start = float(starts[name]) if name in starts else None
        for x in (low, high, start):
            if x is not None and not math.isfinite(x):
                raise Refused(f"{name}: {x!r} is not a number the program can take")
        tuples.append((name, start, low, high))
    threads = _threads(threads)
    if progress is not None and not callable(progress):
        raise TypeError("progress: a function is needed")
    return Fit(_ondrel.fit(common, measured, tuples, threads, progress))
