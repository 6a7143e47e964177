#!/usr/bin/env bash
# The renderer's man page as man shows it: made by the program itself
# (--man-page, from the text --help prints), rendered with groff as man
# does, with no warning, and holding what a reader looks for: each usage
# line and each example on a line of its own, every option --help lists,
# the factory presets, EXIT STATUS and SEE ALSO.
#
#   tests/render/man-page-check.sh RENDERER [PAGE]
#
# PAGE, a gzipped page (the packaged one), is checked instead of the one the
# program prints.
set -euo pipefail

render="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "man page check: FAILED: $*" >&2; exit 1; }

if [ $# -ge 2 ]; then
    gzip -dc "$2" >"$work/page.1"
else
    "$render" --man-page >"$work/page.1"
fi

command -v groff >/dev/null || fail "groff is needed (Debian package groff-base)"
groff -man -Tutf8 -ww -P-cbou "$work/page.1" >"$work/page.txt" 2>"$work/warnings"
[ ! -s "$work/warnings" ] || { cat "$work/warnings"; fail "groff warns about the page"; }
"$render" --help >"$work/help.txt"

# The page's lines, trimmed.
sed 's/^[[:space:]]*//; s/[[:space:]]*$//' "$work/page.txt" >"$work/lines"
has_line() { grep -qxF -- "$1" "$work/lines" || fail "no line \"$1\""; }

for section in NAME SYNOPSIS DESCRIPTION OPTIONS "FACTORY PRESETS" EXAMPLES "EXIT STATUS" "SEE ALSO"; do
    has_line "$section"
done

# Usage and examples, one a line, as --help prints them.
sed -n '/^Usage:/,/^$/p' "$work/help.txt" | sed -n 's/^  \(quillanthorpe-render .*\)$/\1/p' >"$work/usage"
sed -n '/^Example:/,$p' "$work/help.txt" | sed -n 's/^  \(quillanthorpe-render .*\)$/\1/p' >"$work/examples"
[ "$(wc -l <"$work/usage")" -ge 5 ] && [ "$(wc -l <"$work/examples")" -ge 3 ] || fail "--help lists too few usage lines or examples"
while read -r line; do has_line "$line"; done <"$work/usage"
while read -r line; do has_line "$line"; done <"$work/examples"

# Every option --help lists is described.
grep -oE '^  --[a-z-]+' "$work/help.txt" | tr -d ' ' | sort -u >"$work/options"
while read -r option; do
    grep -qE "^$option( |$)" "$work/lines" || fail "the page does not describe $option"
done <"$work/options"

# The factory presets by name, and the exit statuses.
for preset in "Ghosts -6 dB" "Hits Only" "Toms Long Release"; do has_line "$preset"; done
for status in 0 1 2; do grep -qE "^$status +[a-z]" "$work/lines" || fail "no exit status $status"; done

echo "man page check: $(wc -l <"$work/lines") lines, $(wc -l <"$work/options") options, every section, no groff warning"
