"""The symbol error rate against Eb/N0 for M = 2, 4 and 8 phase levels:
the quantised and the exact decision with their 95 % intervals, and the
theory of differential detection. Random start phases and symbols, no echo.

    /usr/bin/python3 examples/ser_curve.py [FIGURE.png]
"""
import sys

import matplotlib.pyplot as plt
import numpy as np
import psk1207m

for m, colour in ((2, "tab:blue"), (4, "tab:orange"), (8, "tab:green")):
    p = psk1207m.Parameters(PhaseMode=3, RandomSymbols=1, PhaseLevels=m, EbN0=0)
    for rule, marker in (("quantised", "o"), ("exact", "x")):
        t = psk1207m.sweep(p, vary={"EbN0": (0, 16)}, runs=20000, seed=1, decision=rule)
        bars = [t["error_rate"] - t["error_rate_low"], t["error_rate_high"] - t["error_rate"]]
        plt.errorbar(t["EbN0"], t["error_rate"], bars, fmt=marker, color=colour, label=f"M = {m}, {rule}")
    db = np.linspace(0, 16, 161)
    plt.plot(db, psk1207m.theory_ser(m, db), color=colour, label=f"M = {m}, theory")
plt.yscale("log"), plt.ylim(1e-5, 1), plt.xlabel("Eb/N0 / dB"), plt.ylabel("symbol error rate")
plt.grid(True, which="both", alpha=0.3), plt.legend(fontsize=8, ncol=3)
plt.savefig(sys.argv[1] if len(sys.argv) > 1 else "ser_curve.png", dpi=100)
