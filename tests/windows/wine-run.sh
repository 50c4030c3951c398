#!/usr/bin/env bash
# wine-run.sh PROGRAM.exe [ARGS...]: CTest's emulator for the Windows tests, copied into the
# Windows build tree beside wine-env.sh. Runs the program under wine64 in the test run's prefix
# (made fresh by the wine_prefix test) and exits with its exit code.
set -euo pipefail
. "$(dirname "$0")/wine-env.sh"
# A test's log reaches only the debugger channel under wine (nothing arrives on stdout): show it.
export WINEDEBUG=-all,+debugstr
exec "$WINE64" "$@"
