"""A scan-rate series and a Nicholson working curve (peak separation against psi) with ondrel."""
import math

import ondrel

F, R = 96485.33212, 8.314462618
T = 298.15
D = 1e-5  # cm^2/s, both species (the default)
sweep = dict(scan="cyclic", Estart=-0.45, Eend=0.45, Estep=0.001, ks1=0.01)

# Scan-rate series: a quasi-reversible couple, ks = 0.01 cm/s.
rates = [0.01, 0.1, 1, 10]
series = ondrel.simulate_many([dict(sweep, V=v) for v in rates])
print("   v (V/s)   Ipa (A)      Ipa/sqrt(v)   dEp (mV)")
for v, r in zip(rates, series):
    (ea, ia), (ec, _) = r.peaks[0], r.peaks[1]
    print(f"{v:10g}   {ia:.4e}   {ia / math.sqrt(v):.4e}    {1000 * (ea - ec):6.1f}")

# Working curve at v = 1 V/s: psi = ks / sqrt(pi D n F v / RT), n = 1, alpha = 0.5.
ks_values = [10 ** (k / 4) for k in range(-16, 1)]  # 1e-4 .. 1 cm/s
runs = ondrel.simulate_many([dict(sweep, V=1, ks1=ks) for ks in ks_values])
psi = [ks / math.sqrt(math.pi * D * F * 1 / (R * T)) for ks in ks_values]
dEp = [1000 * (r.peaks[0][0] - r.peaks[1][0]) for r in runs]

try:
    import matplotlib

    matplotlib.use("Agg")
    import matplotlib.pyplot as plt

    fig, ax = plt.subplots(figsize=(5, 3.5))
    ax.semilogx(psi, dEp, "o-")
    ax.set_xlabel("ψ")
    ax.set_ylabel("ΔEp (mV)")
    fig.tight_layout()
    fig.savefig("working-curve.png", dpi=120)
    print("working-curve.png written")
except ImportError:
    print("     psi        dEp (mV)")
    for p, d in zip(psi, dEp):
        print(f"{p:10.4f}   {d:8.1f}")
