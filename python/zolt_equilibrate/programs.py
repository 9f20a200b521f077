"""Starting the engines' programs: an argument list (never a shell), a working folder, a time
limit, the output kept in a file of the run folder, and a failure reported with its last lines."""
import os
import shutil
import subprocess

__all__ = ["EngineError", "ProgramEngine", "resolve", "run"]


class EngineError(RuntimeError):
    """An engine that could not run or did not finish its run."""


def resolve(command, hint):
    """`command` (a list of words) with its program found on PATH; EngineError naming the
    program and `hint` (how to install it) when it is not there."""
    if not command:
        raise EngineError("the engine command is empty")
    program = shutil.which(command[0])
    if program is None:
        raise EngineError(f"{command[0]} was not found on PATH ({hint})")
    return [program, *command[1:]]


def tail(text, lines=12):
    """What to show of a failed program's output, each line indented by two spaces: its ERROR
    lines with the two lines after each (the engines print the error before their closing
    notes), else its last `lines` non-empty lines."""
    every = [line for line in text.splitlines() if line.strip()]
    starts = [k for k, line in enumerate(every) if line.lstrip().startswith("ERROR")]
    kept = []
    for k in starts:
        kept += [line for line in every[k:k + 3] if line not in kept]
    return "\n".join("  " + line for line in (kept or every)[-lines:])


def run(argv, folder, log_name, time_limit, stdin_text=None):
    """Runs `argv` in `folder` with its output (standard output and error) written to
    folder/log_name; returns that output. EngineError, ending with its last lines, when it
    cannot start, exits with a non-zero status or outlives `time_limit` seconds."""
    log_path = os.path.join(folder, log_name)
    name = os.path.basename(argv[0])
    with open(log_path, "w+b") as log:
        try:
            status = subprocess.run(argv, cwd=folder, stdout=log, stderr=subprocess.STDOUT,
                                    input=None if stdin_text is None else stdin_text.encode(),
                                    stdin=subprocess.DEVNULL if stdin_text is None else None,
                                    timeout=time_limit).returncode
            failure = None if status == 0 else f"{name} failed (exit status {status})"
        except subprocess.TimeoutExpired:
            failure = f"{name} did not finish within {time_limit:g} s and was stopped"
        except OSError as error:
            raise EngineError(f"{name} could not be started: {error}") from None
        log.seek(0)
        output = log.read().decode(errors="replace")
    if failure:
        raise EngineError(f"{failure}; its output is in {log_path}:\n{tail(output)}")
    return output


class ProgramEngine:
    """The settings an engine run as a program keeps: its run folder, its command (found on
    PATH), time step, cutoff, dispersion correction, time limit per call and threads."""

    platform = "CPU"

    def __init__(self, folder, settings, default_command, install_hint, default_time_step):
        self.folder = folder
        self.command = resolve(settings.command or default_command, install_hint)
        self.time_step = settings.time_step or default_time_step
        self.cutoff = settings.cutoff
        self.dispersion_correction = settings.dispersion_correction
        self.time_limit = settings.time_limit
        self.threads = settings.threads or os.environ.get("ZOLT_NUM_THREADS")
