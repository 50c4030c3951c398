#!/usr/bin/env bash
# Database writes of the client against the sqlite3 shell: the same upserts
# into the contact cache (every row inserted, then updated), with the same
# pragmas (WAL, synchronous=NORMAL), on the same disk, written as the client
# writes them: a friends refresh puts the rows it changed into one call and one
# transaction (--batch rows to an action, 50 by default). The shell runs the
# same transactions. Each round runs the shell first and then the client's
# AppDatabase; then both again with every row its own commit (and, for the
# client, its own call), a figure beside the bar.
#
#   bench/db/db_bench.sh [BUILD_DIR] [--rows N] [--batch N] [--rounds N]
#
# Prints each round, "ratio=" (the median over rounds of the shell's time /
# AppDatabase's time, in actions) and "single_ratio=" (the same, a commit a
# row). The work folder is under TMPDIR: put it on the disk the client would
# use (on tmpfs every sync is free).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build="$root/build" rows=500 rounds=5 batch=50
while [ $# -gt 0 ]; do
  case "$1" in
    --rows) rows=$2; shift ;;
    --rounds) rounds=$2; shift ;;
    --batch) batch=$2; shift ;;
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
# between two clock readings (seconds since the epoch, to the millisecond), in
# transactions of $1 rows (0: each row its own commit).
now="SELECT printf('%.3f', (julianday('now') - 2440587.5) * 86400.0);"
shell_script() { # batch
  echo "PRAGMA journal_mode = WAL;"
  echo "PRAGMA synchronous = NORMAL;"
  echo 'CREATE TABLE "cached_contacts" ("user_id" TEXT NOT NULL, "display_name" TEXT NOT NULL, "email" TEXT NOT NULL, "avatar_url" TEXT NULL, "is_online" INTEGER NOT NULL DEFAULT 0 CHECK ("is_online" IN (0, 1)), "last_seen_at" INTEGER NOT NULL, PRIMARY KEY ("user_id"));'
  echo "$now"
  for pass in 0 1; do
    for i in $(seq 0 $((rows - 1))); do
      [ "$1" -gt 0 ] && [ $((i % $1)) = 0 ] && echo "BEGIN IMMEDIATE;"
      echo "INSERT INTO \"cached_contacts\" (\"user_id\", \"display_name\", \"email\", \"avatar_url\", \"is_online\", \"last_seen_at\") VALUES ('id$i', 'Name', 'mail@example.test', NULL, $pass, $((1700000000 + i))) ON CONFLICT (\"user_id\") DO UPDATE SET \"display_name\" = excluded.\"display_name\", \"email\" = excluded.\"email\", \"avatar_url\" = excluded.\"avatar_url\", \"is_online\" = excluded.\"is_online\", \"last_seen_at\" = excluded.\"last_seen_at\";"
      [ "$1" -gt 0 ] && { [ $(((i + 1) % $1)) = 0 ] || [ $i = $((rows - 1)) ]; } && echo "COMMIT;"
    done
  done
  echo "$now"
}
shell_script "$batch" > "$work/actions.sql"
shell_script 0 > "$work/single.sql"

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a / b }'; }
median() { sort -g | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }
echo "rows=$rows writes=$((2 * rows)) batch=$batch actions=$((2 * ((rows + batch - 1) / batch)))"
shell_seconds() { # script
  rm -f "$work"/shell.db*
  sqlite3 "$work/shell.db" < "$1" | tail -n 2 | tr '\n' ' ' | awk '{ printf "%.3f", $2 - $1 }'
}
: > "$work/ratios"; : > "$work/single"
for round in $(seq 1 "$rounds"); do
  shell_s=$(shell_seconds "$work/actions.sql")
  app_s=$("$bench" "$rows" "$work" --contacts --batch "$batch" | sed -n 's/^seconds=//p')
  shell1_s=$(shell_seconds "$work/single.sql")
  app1_s=$("$bench" "$rows" "$work" --contacts | sed -n 's/^seconds=//p')
  echo "round=$round sqlite3_seconds=$shell_s appdatabase_seconds=$app_s ratio=$(ratio "$shell_s" "$app_s")" \
    "single_sqlite3_seconds=$shell1_s single_appdatabase_seconds=$app1_s single_ratio=$(ratio "$shell1_s" "$app1_s")"
  ratio "$shell_s" "$app_s" >> "$work/ratios"; echo >> "$work/ratios"
  ratio "$shell1_s" "$app1_s" >> "$work/single"; echo >> "$work/single"
done
echo "single_ratio=$(grep . "$work/single" | median)"
echo "ratio=$(grep . "$work/ratios" | median)"
