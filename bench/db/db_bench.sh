#!/usr/bin/env bash
# Database writes of the client against the sqlite3 shell: the same single-row
# upserts into the contact cache (every row inserted, then updated; each its
# own commit), with the same pragmas (WAL, synchronous=NORMAL), on the same
# disk. Each round runs the shell first and then the client's AppDatabase
# (one statement per worker round trip, as the client issues them).
#
#   bench/db/db_bench.sh [BUILD_DIR] [--rows N] [--rounds N]
#
# Prints each round and last "ratio=" (the median over rounds of the shell's
# time / AppDatabase's time). The work folder is under TMPDIR: put it on the
# disk the client would use (on tmpfs every sync is free).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build="$root/build" rows=500 rounds=5
while [ $# -gt 0 ]; do
  case "$1" in
    --rows) rows=$2; shift ;;
    --rounds) rounds=$2; shift ;;
    *) build=$(cd "$1" && pwd) ;;
  esac
  shift
done
bench="$build/bench/db/bench_db_journal"
[ -x "$bench" ] || { echo "missing $bench: build bench_db_journal first" >&2; exit 1; }
command -v sqlite3 >/dev/null || { echo "the sqlite3 shell is missing (scripts/setup installs it)" >&2; exit 1; }
work=$(mktemp -d "${TMPDIR:-/tmp}/db-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

# The shell's script: the client's pragmas and table, then the timed writes
# between two clock readings (seconds since the epoch, to the millisecond).
now="SELECT printf('%.3f', (julianday('now') - 2440587.5) * 86400.0);"
{
  echo "PRAGMA journal_mode = WAL;"
  echo "PRAGMA synchronous = NORMAL;"
  echo 'CREATE TABLE "cached_contacts" ("user_id" TEXT NOT NULL, "display_name" TEXT NOT NULL, "email" TEXT NOT NULL, "avatar_url" TEXT NULL, "is_online" INTEGER NOT NULL DEFAULT 0 CHECK ("is_online" IN (0, 1)), "last_seen_at" INTEGER NOT NULL, PRIMARY KEY ("user_id"));'
  echo "$now"
  for pass in 0 1; do
    for i in $(seq 0 $((rows - 1))); do
      echo "INSERT INTO \"cached_contacts\" (\"user_id\", \"display_name\", \"email\", \"avatar_url\", \"is_online\", \"last_seen_at\") VALUES ('id$i', 'Name', 'mail@example.test', NULL, $pass, $((1700000000 + i))) ON CONFLICT (\"user_id\") DO UPDATE SET \"display_name\" = excluded.\"display_name\", \"email\" = excluded.\"email\", \"is_online\" = excluded.\"is_online\", \"last_seen_at\" = excluded.\"last_seen_at\";"
    done
  done
  echo "$now"
} > "$work/writes.sql"

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a / b }'; }
median() { sort -g | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }
echo "rows=$rows commits=$((2 * rows))"
: > "$work/ratios"
for round in $(seq 1 "$rounds"); do
  rm -f "$work"/shell.db*
  shell_s=$(sqlite3 "$work/shell.db" < "$work/writes.sql" | tail -n 2 | tr '\n' ' ' | awk '{ printf "%.3f", $2 - $1 }')
  app_s=$("$bench" "$rows" "$work" --contacts | sed -n 's/^seconds=//p')
  echo "round=$round sqlite3_seconds=$shell_s appdatabase_seconds=$app_s ratio=$(ratio "$shell_s" "$app_s")"
  echo "$(ratio "$shell_s" "$app_s")" >> "$work/ratios"
done
echo "ratio=$(median < "$work/ratios")"
