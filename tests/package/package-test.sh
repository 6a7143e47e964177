#!/usr/bin/env bash
# The Debian package as users get it: checks it with lintian, installs it with
# apt-get, checks every file is where hosts and users look for it, runs the
# installed renderer, loads the installed plug-ins through the host test
# program, removes the package and checks that nothing is left behind.
#
#   tests/package/package-test.sh build/package/quillanthorpe_1.0.0-2_amd64.deb [build]
#
# Needs root or sudo. Refuses to run when quillanthorpe is already installed
# (it would replace and then remove someone's installation). Whatever fails,
# the package is purged again on exit. Exits non-zero on the first failure.
set -euo pipefail

deb="$(realpath "${1:?usage: package-test.sh PACKAGE.deb [BUILD_DIR]}")"
build="$(realpath "${2:-$(dirname "$0")/../../build}")"
name=quillanthorpe

fail() {
    echo "package test: FAILED: $*" >&2
    exit 1
}

step() {
    echo "--- package test: $*"
}

for program in tests/host/host_tests tools/render/quillanthorpe-render; do
    [ -x "$build/$program" ] || fail "$build/$program is not built"
done

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
# Another apt or dpkg run on the machine holds the lock for a while at most.
apt=($sudo env DEBIAN_FRONTEND=noninteractive apt-get -y -q -o DPkg::Lock::Timeout=300)

status_before="$(dpkg-query -W -f='${Status}' "$name" 2>/dev/null || true)"
if [ -n "$status_before" ] && [[ "$status_before" != *not-installed* ]]; then
    fail "$name is already installed here; remove it ($sudo apt-get purge $name) to run this test"
fi

work="$(mktemp -d)"
we_installed=0
added=()
cleanup() {
    local status=$?
    [ "$status" -eq 0 ] || echo "package test: FAILED (exit status $status)" >&2
    if [ "$we_installed" -eq 1 ] && dpkg -s "$name" >/dev/null 2>&1; then
        echo "--- package test: purging $name after a failure"
        "${apt[@]}" purge "$name" "${added[@]}" >/dev/null || true
    fi
    rm -rf "$work"
    exit $status
}
trap cleanup EXIT

# ---------------------------------------------------------------------------
step "control fields"
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = "$name" ] || fail "Package is '$(field Package)'"
[ "$(field Architecture)" = "$(dpkg --print-architecture)" ] || fail "Architecture is '$(field Architecture)'"
for f in Version Maintainer Description Section Priority; do
    [ -n "$(field "$f")" ] || fail "no $f field"
done
# Dependencies come from the binaries' shared-library needs.
depends="$(field Depends)"
for library in libc6 libstdc++6 libsndfile1; do
    [[ "$depends" == *"$library "* ]] || fail "Depends ($depends) lacks $library"
done
echo "Depends: $(field Depends)"

# ---------------------------------------------------------------------------
step "lintian"
lintian_out="$work/lintian.txt"
lintian --fail-on error --display-info --no-tag-display-limit "$deb" >"$lintian_out" 2>&1 || {
    cat "$lintian_out"
    fail "lintian reports errors"
}
grep -E '^[EWI]:' "$lintian_out" || echo "lintian: no tags"

# ---------------------------------------------------------------------------
# What the package holds: nothing but the plug-ins, the renderer and its
# documentation. The LV2 bundle is there when the LV2 format was built.
# (The path is what follows the first five fields; it may hold spaces.)
dpkg-deb -c "$deb" | sed -E 's/^([^ ]+ +){5}//; s|^\./|/|; s|/$||' | grep -v '^$' | sort >"$work/contents"
has_lv2=0
grep -q '^/usr/lib/lv2/Quillanthorpe\.lv2/' "$work/contents" && has_lv2=1

vst3_bundle=/usr/lib/vst3/Quillanthorpe.vst3
vst3_module="$vst3_bundle/Contents/$(uname -m)-linux/Quillanthorpe.so"
vst2_module=/usr/lib/vst/Quillanthorpe.so
clap_module=/usr/lib/clap/Quillanthorpe.clap
lv2_bundle=/usr/lib/lv2/Quillanthorpe.lv2
lv2_module=""
files=(
    "$vst3_module"
    "$vst2_module"
    "$clap_module"
    /usr/bin/quillanthorpe-render
    /usr/share/man/man1/quillanthorpe-render.1.gz
    /usr/share/doc/quillanthorpe/copyright
    /usr/share/doc/quillanthorpe/changelog.Debian.gz
    /usr/share/doc/quillanthorpe/README.md
)
# The factory presets, where VST 3 hosts look for a vendor's presets.
vst3_presets="/usr/share/vst3/presets/Orrin Tallowe/Quillanthorpe"
[ -f "$build/factory-presets/vst3/Tight Snare.vstpreset" ] || fail "the build made no factory presets ($build/factory-presets/vst3)"
for preset in "$build"/factory-presets/vst3/*.vstpreset; do
    files+=("$vst3_presets/${preset##*/}")
done
# The README's pages (docs/*.md and their images).
for page in "$(dirname "$0")"/../../docs/*.md "$(dirname "$0")"/../../docs/*.png; do
    files+=("/usr/share/doc/quillanthorpe/docs/${page##*/}")
done
if [ "$has_lv2" -eq 1 ]; then
    # The bundle's manifest names its module.
    lv2_module="$(dpkg-deb --fsys-tarfile "$deb" | tar -xO "./usr/lib/lv2/Quillanthorpe.lv2/manifest.ttl" \
        | sed -n 's/.*lv2:binary <\([^>]*\)>.*/\1/p' | head -n1)"
    [ -n "$lv2_module" ] || fail "the LV2 manifest names no binary"
    files+=("$lv2_bundle/manifest.ttl" "$lv2_bundle/$lv2_module")
fi

step "package contents"
printf '%s\n' "${files[@]}" >"$work/expected"
while read -r path; do
    case "$path" in
        /usr | /usr/bin | /usr/lib | /usr/lib/vst | /usr/lib/vst3 | /usr/lib/lv2 | /usr/lib/clap | /usr/share | /usr/share/doc \
            | /usr/share/man | /usr/share/man/man1 | "$vst3_bundle" | "$vst3_bundle/Contents" \
            | "$(dirname "$vst3_module")" | /usr/share/doc/quillanthorpe | /usr/share/doc/quillanthorpe/docs \
            | "$lv2_bundle" | /usr/share/vst3 | /usr/share/vst3/presets | "${vst3_presets%/*}" | "$vst3_presets") ;;
        "$lv2_bundle"/*.ttl) ;;
        *) grep -qxF "$path" "$work/expected" || fail "unexpected file in the package: $path" ;;
    esac
done <"$work/contents"
for path in "${files[@]}"; do
    grep -qxF "$path" "$work/contents" || fail "the package lacks $path"
done

# Which of the package's paths exist before it is installed (directories
# other packages share): exactly these must exist again after removal.
while read -r path; do [ -e "$path" ] && echo "$path"; done <"$work/contents" >"$work/existing-before" || true

# Libraries apt would have to add (none on the machine that built the
# package): removed again with it, so that the test leaves the system as it was.
mapfile -t added < <("${apt[@]}" install --simulate "$deb" | awk '/^Inst /{print $2}' | grep -vx "$name" || true)
[ ${#added[@]} -eq 0 ] || echo "apt-get also installs: ${added[*]}"
package_states() {
    for p in "$name" "${added[@]}"; do
        echo "$p $(dpkg-query -W -f='${Version} ${Status}' "$p" 2>/dev/null || echo absent)"
    done
}
package_states >"$work/packages-before"

if [ "$has_lv2" -eq 1 ]; then
    command -v lv2ls >/dev/null || fail "lv2ls and lv2info (lilv-utils) are needed to check the LV2 bundle"
    LV2_PATH=/usr/lib/lv2 lv2ls | sort >"$work/lv2-before"
fi

# ---------------------------------------------------------------------------
step "apt-get install $deb"
we_installed=1
"${apt[@]}" install "$deb"
[ "$(dpkg-query -W -f='${Status}' "$name")" = "install ok installed" ] || fail "dpkg does not list $name as installed"

step "installed files"
for path in "${files[@]}"; do
    [ -f "$path" ] || fail "$path is missing after installation"
done
for preset in "$build"/factory-presets/vst3/*.vstpreset; do
    cmp "$preset" "$vst3_presets/${preset##*/}" || fail "the installed ${preset##*/} is not the one the build wrote"
done
[ "$(command -v quillanthorpe-render)" = /usr/bin/quillanthorpe-render ] || fail "quillanthorpe-render is not found on PATH"
[ -x /usr/bin/quillanthorpe-render ] || fail "quillanthorpe-render is not executable"
for module in "$vst3_module" "$vst2_module" "$clap_module" ${lv2_module:+"$lv2_bundle/$lv2_module"}; do
    [ "$(stat -c %a "$module")" = 644 ] || fail "$module has mode $(stat -c %a "$module")"
done
# (Outputs go to files before grep reads them: grep -q stops reading early,
# which would make the writer fail under pipefail.)
gzip -dc /usr/share/man/man1/quillanthorpe-render.1.gz >"$work/man"
grep -q '^\.TH QUILLANTHORPE-RENDER "1"' "$work/man" || fail "the man page has no title line"
grep -qF '\-\-threshold' "$work/man" || fail "the man page does not describe the options"
if command -v man >/dev/null; then
    [ "$(man -w quillanthorpe-render)" = /usr/share/man/man1/quillanthorpe-render.1.gz ] || fail "man does not find the page"
fi
"$(dirname "$0")/../render/man-page-check.sh" /usr/bin/quillanthorpe-render /usr/share/man/man1/quillanthorpe-render.1.gz \
    || fail "the installed man page"
grep -q '^License: GPL-3+' /usr/share/doc/quillanthorpe/copyright || fail "copyright names no licence"
gzip -dc /usr/share/doc/quillanthorpe/changelog.Debian.gz >"$work/changelog"
head -n1 "$work/changelog" | grep -q "^$name ($(field Version))" \
    || fail "the changelog's first entry is not version $(field Version)"

# ---------------------------------------------------------------------------
step "installed renderer"
quillanthorpe-render --help >"$work/help"
grep -q '^Usage:' "$work/help" || fail "quillanthorpe-render --help"
# The installed (stripped) program renders exactly what the built one does.
quillanthorpe-render --demo "$work/demo-installed" --quiet
"$build/tools/render/quillanthorpe-render" --demo "$work/demo-built" --quiet
for file in groove.wav pops.wav ghosts.wav mix.wav plot.png; do
    cmp "$work/demo-installed/$file" "$work/demo-built/$file" || fail "installed renderer: $file differs"
done

# ---------------------------------------------------------------------------
step "host tests on the installed plug-ins"
# The dynamic loader's log shows which module files the host tests open.
QUILLANTHORPE_TEST_VST2="$vst2_module" QUILLANTHORPE_TEST_VST3="$vst3_bundle" QUILLANTHORPE_TEST_CLAP="$clap_module" \
    LD_DEBUG=files LD_DEBUG_OUTPUT="$work/ld" \
    "$build/tests/host/host_tests" --gtest_brief=1 || fail "host tests on the installed plug-ins"
for module in "$vst3_module" "$vst2_module" "$clap_module"; do
    grep -qF "file=$module " "$work"/ld.* || fail "the host tests did not load $module"
done
if grep -qF "file=$build/" "$work"/ld.*; then
    fail "the host tests loaded a module from the build folder"
fi

if [ "$has_lv2" -eq 1 ]; then
    step "LV2 tests on the installed bundle"
    QUILLANTHORPE_TEST_LV2="$lv2_bundle" LD_DEBUG=files LD_DEBUG_OUTPUT="$work/ld-lv2" \
        "$build/tests/lv2/lv2_tests" --gtest_brief=1 || fail "LV2 tests on the installed bundle"
    grep -qF "file=$lv2_bundle/$lv2_module " "$work"/ld-lv2.* || fail "the LV2 tests did not load $lv2_bundle/$lv2_module"
    if grep -qF "file=$build/" "$work"/ld-lv2.*; then
        fail "the LV2 tests loaded a module from the build folder"
    fi

    step "LV2 hosts find the installed bundle"
    # lilv, the LV2 host library, sees exactly one new plug-in, in the bundle.
    LV2_PATH=/usr/lib/lv2 lv2ls | sort >"$work/lv2-after"
    mapfile -t new_plugins < <(comm -13 "$work/lv2-before" "$work/lv2-after")
    [ ${#new_plugins[@]} -eq 1 ] || fail "lv2ls lists ${#new_plugins[@]} new plug-ins: ${new_plugins[*]}"
    LV2_PATH=/usr/lib/lv2 lv2info "${new_plugins[0]}" >"$work/lv2info"
    grep -qx "[[:space:]]*Bundle:[[:space:]]*file://$lv2_bundle/" "$work/lv2info" \
        || fail "lv2info does not place ${new_plugins[0]} in $lv2_bundle"
    grep -qx "[[:space:]]*Tight Snare" "$work/lv2info" || fail "lv2info lists no factory presets"

    step "the installed bundle against Debian's LV2 schemas"
    command -v lv2_validate >/dev/null || fail "lv2_validate (lv2-dev, with sord_validate from sordi) is needed"
    lv2_validate "$lv2_bundle"/*.ttl >"$work/lv2-validate" 2>&1 || { cat "$work/lv2-validate"; fail "lv2_validate"; }
    grep -qx 'Found 0 errors among [0-9]* files (checked [0-9]* restrictions)' "$work/lv2-validate" \
        || { cat "$work/lv2-validate"; fail "lv2_validate reports errors"; }
    grep -v '^Skipping file /usr/lib/lv2/' "$work/lv2-validate"
fi

# ---------------------------------------------------------------------------
step "apt-get purge $name"
"${apt[@]}" purge "$name" "${added[@]}"
we_installed=0
if dpkg -s "$name" >/dev/null 2>&1; then
    fail "dpkg still has a status for $name: $(dpkg-query -W -f='${Status}' "$name")"
fi
while read -r path; do [ -e "$path" ] && echo "$path"; done <"$work/contents" >"$work/existing-after" || true
diff -u "$work/existing-before" "$work/existing-after" || fail "removal left files or folders behind"
package_states >"$work/packages-after"
diff -u "$work/packages-before" "$work/packages-after" || fail "installing and removing left packages changed"

echo "package test: passed"
