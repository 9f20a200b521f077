"""The picture of a run: density and potential energy against time, the stages' boundaries and the
start of the production window marked (matplotlib)."""
import numpy as np


def plot_run(result, path):
    try:
        import matplotlib
        matplotlib.use("Agg")
        import matplotlib.pyplot as plt
    except ImportError:
        raise ImportError("plots need matplotlib: pip install matplotlib (or pip install 'zolt[plot]')") from None
    t = result.table["time"]
    stage = result.table["stage"]
    figure, axes = plt.subplots(2, 1, sharex=True, figsize=(7, 5.5))
    for ax, name, label in ((axes[0], "density", "density (g/cm³)"),
                            (axes[1], "potential_energy", "potential energy (kcal/mol)")):
        ax.plot(t, result.table[name], lw=0.8)
        ax.set_ylabel(label)
        for boundary in t[1:][np.diff(stage) != 0]:
            ax.axvline(boundary, color="0.75", lw=0.6)
        if result.judgement.start_time is not None and len(t):
            ax.axvline(result.judgement.start_time, color="C3", ls="--", lw=1.0, label="production window")
    axes[0].axhline(result.density, color="C2", lw=0.8, label=f"{result.density:.4f} ± {result.density_error:.4f}")
    axes[0].legend(loc="best", fontsize=8)
    axes[1].set_xlabel("time (ps)")
    axes[0].set_title(f"{result.protocol} in {result.engine}: {'converged' if result.converged else 'not converged'}")
    figure.tight_layout()
    figure.savefig(path, dpi=120)
    plt.close(figure)
