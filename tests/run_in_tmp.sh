#!/usr/bin/env bash
# Runs one test program in a fresh temporary working folder and removes it afterwards.
set -u
dir=$(mktemp -d "${TMPDIR:-/tmp}/qxtest.XXXXXX")
cd "$dir" || exit 2
# Summaries of controller files are cached below here, never in the user's own cache.
export XDG_CACHE_HOME="$dir/.cache"
# Drafts of the report being composed are kept below here, never in the user's own data.
export XDG_DATA_HOME="$dir/.local/share"
# What Qt remembers between runs (a file dialog's last folder) stays here too.
export XDG_CONFIG_HOME="$dir/.config"
"$@"
rc=$?
cd / && rm -rf "$dir"
exit $rc
