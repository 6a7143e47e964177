#!/usr/bin/env bash
# The page's tests in real browsers (page.test.mjs): Debian's Chromium and
# firefox-esr, headless, driven by puppeteer-core (Chromium through its
# DevTools protocol, Firefox through WebDriver BiDi), and WebKitGTK's
# MiniBrowser (the engine Safari is built on) under Xvfb, driven through
# WebKitWebDriver with W3C WebDriver (selenium-webdriver; see webkit.mjs for
# what WebKit's automation cannot show), with axe-core's check, all from npm
# as pinned by package-lock.json (npm ci: the versions the lock names and no
# others). Needs the page built (scripts/build-web.sh) and the
# native build for the comparisons.
#
#   tests/web/browser/run-tests.sh [BUILD_DIR] [WEB_BUILD_DIR]    (default: build build-web)
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
export QUILLANTHORPE_BUILD="$(realpath "${1:-$here/../../../build}")"
web="$(realpath "${2:-$here/../../../build-web}")"
export QUILLANTHORPE_WEB="$web/engine" QUILLANTHORPE_SITE="$web/site"

for f in "$QUILLANTHORPE_BUILD/tools/render/quillanthorpe-render" "$QUILLANTHORPE_BUILD/tests/web/quillanthorpe-live-reference" \
         "$QUILLANTHORPE_SITE/index.html" /usr/bin/chromium /usr/bin/firefox-esr /usr/bin/WebKitWebDriver \
         /usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser /usr/bin/Xvfb; do
    [ -e "$f" ] || { echo "browser tests: $f is missing" >&2; exit 1; }
done

# The packages again only when the lock file changed since they were installed.
if ! cmp -s "$here/package-lock.json" "$here/node_modules/.package-lock.json.installed" 2>/dev/null; then
    (cd "$here" && npm ci --no-audit --no-fund --loglevel=error)
    cp "$here/package-lock.json" "$here/node_modules/.package-lock.json.installed"
fi

version() { dpkg-query -W -f='${Version}' "$1"; }
echo "browser tests: Chromium $(version chromium), Firefox $(version firefox-esr)," \
    "WebKitGTK $(version libwebkit2gtk-4.1-0) (WebKitWebDriver $(version webkit2gtk-driver))"

# Chromium, then Firefox, then WebKit.
QUILLANTHORPE_BROWSER=chrome node --test "$here"/page.test.mjs
QUILLANTHORPE_BROWSER=firefox node --test "$here"/page.test.mjs
QUILLANTHORPE_BROWSER=webkit node --test "$here"/page.test.mjs
