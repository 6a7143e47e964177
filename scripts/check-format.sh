#!/usr/bin/env bash
# Checks that every C++ file of the project is laid out as .clang-format says,
# with Debian's clang-format 14 (scripts/install-deps.sh installs it), and
# that the other text files keep .editorconfig's rules (no tab indentation, no
# trailing space, a final newline). Prints each file that is not, and how to
# mend it, and exits 1; exits 0 when all are.
#
#   scripts/check-format.sh
#
# Left as they are: files adapted from others' code, whose layout is theirs
# (fst's VST 2 interface in source/vst2/interface/, the JUCE header replaced in
# source/vst3/juce/, the libjpeg wrapper in windows/include/).
set -euo pipefail
cd "$(dirname "$0")/.."

clang_format="$(command -v clang-format-14 || command -v clang-format || true)"
[ -n "$clang_format" ] || { echo "check-format: clang-format is not installed (scripts/install-deps.sh installs it)" >&2; exit 1; }
"$clang_format" --version | grep -q "version 14\." \
    || { echo "check-format: $("$clang_format" --version) is not clang-format 14, which the layout is checked with" >&2; exit 1; }

mapfile -t sources < <(git ls-files '*.cpp' '*.h' '*.c' ':!source/vst2/interface/' ':!source/vst3/juce/' ':!windows/include/')
unformatted=()
for file in "${sources[@]}"; do
    "$clang_format" --dry-run -Werror "$file" >/dev/null 2>&1 || unformatted+=("$file")
done

# The rules every text file keeps.
# Others' texts (licences, a patch against Debian's sources) keep their own.
mapfile -t texts < <(git ls-files | grep -vE '\.(png|wav|w64|bin|typeface|caf|flac|aiff|aifc|rf64|ogg|gz|patch)$|^fuzz/corpus/|^source/vst2/interface/|^LICENSE$|COPYRIGHT|package-lock\.json$')
untidy=()
for file in "${texts[@]}"; do
    [ -f "$file" ] || continue
    grep -Iq . "$file" 2>/dev/null || continue   # binary files
    # Markdown may end a line with two spaces (a line break).
    if { [[ "$file" != *.md ]] && grep -nP ' +$' "$file" >/dev/null; } || grep -nP '^\t' "$file" >/dev/null \
       || { [ -s "$file" ] && [ "$(tail -c 1 "$file" | od -An -c | tr -d ' ')" != '\n' ]; }; then
        untidy+=("$file")
    fi
done

status=0
if [ ${#unformatted[@]} -gt 0 ]; then
    printf 'check-format: not laid out as .clang-format says (run clang-format -i on them):\n'
    printf '    %s\n' "${unformatted[@]}"
    status=1
fi
if [ ${#untidy[@]} -gt 0 ]; then
    printf 'check-format: trailing spaces, tab indentation or no final newline (see .editorconfig):\n'
    printf '    %s\n' "${untidy[@]}"
    status=1
fi
[ "$status" -ne 0 ] || echo "check-format: ${#sources[@]} C++ files and ${#texts[@]} text files as the rules say"
exit "$status"
