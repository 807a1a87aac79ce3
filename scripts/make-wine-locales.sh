#!/usr/bin/env bash
# Makes the Unix locales from which Wine takes the ANSI code pages of the Windows tests, for
# machines that lack them: en_US.UTF-8 (code page 1252), hu_HU.UTF-8 (code page 1250) and
# hi_IN.UTF-8 (code page 65001: Hindi has no ANSI code page of its own, so Wine takes UTF-8).
#   scripts/make-wine-locales.sh DIR
# The tests point LOCPATH at DIR. A locale made before is kept.
set -euo pipefail
dir=$1
mkdir -p "$dir"
for locale in en_US hu_HU hi_IN; do
  [ -f "$dir/$locale.UTF-8/LC_CTYPE" ] && continue
  # localedef ends with status 1 when it only warned; the locale is made all the same.
  localedef -i "$locale" -f UTF-8 "$dir/$locale.UTF-8" || [ -f "$dir/$locale.UTF-8/LC_CTYPE" ] || {
    echo "cannot make the locale $locale.UTF-8 (needs the package 'locales')" >&2
    exit 1
  }
done
