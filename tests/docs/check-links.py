#!/usr/bin/env python3
"""Fails when a relative link or image in README.md or docs/*.md names a file
that does not exist, or an anchor (#section) that no heading of its target
page makes, or when code (inline or fenced) names a path of the repository
that does not exist.

    tests/docs/check-links.py [top folder]

Links with a scheme (https:, mailto:) are not checked, nor links inside code.
A path in code is a word that starts with one of the repository's top-level
folders and a slash (`source/dsp/Simd.h`, `./scripts/run.sh`); words with
placeholders or patterns (<, *, {, $, ...) and the build folders are left
alone.
"""
import pathlib
import re
import sys

LINK = re.compile(r"!?\[[^\]]*\]\(\s*<?([^)\s>]+)>?(?:\s+\"[^\"]*\")?\s*\)")
FENCE = re.compile(r"^\s*(```|~~~)")
INLINE_CODE = re.compile(r"`[^`]*`")


def prose_lines(text):
    """The page's lines outside fenced code, with inline code blanked."""
    fenced = False
    for number, line in enumerate(text.splitlines(), 1):
        if FENCE.match(line):
            fenced = not fenced
            continue
        if not fenced:
            yield number, INLINE_CODE.sub("", line)


def code_lines(text):
    """The code of the page: the text of inline code spans and fenced lines."""
    fenced = False
    for number, line in enumerate(text.splitlines(), 1):
        if FENCE.match(line):
            fenced = not fenced
            continue
        if fenced:
            yield number, line
        else:
            for span in INLINE_CODE.findall(line):
                yield number, span.strip("`")


def repository_folders(top):
    """The top-level folders the repository holds (not the build folders)."""
    return {p.name for p in top.iterdir()
            if p.is_dir() and p.name != ".git" and not p.name.startswith("build")}


def path_problems(top, page, folders):
    for number, code in code_lines(page.read_text(encoding="utf-8")):
        for word in code.split():
            word = word.strip(".,;:()'\"")
            word = word[2:] if word.startswith("./") else word
            if "/" not in word or any(c in word for c in "<>*{}$[]|=") or "..." in word:
                continue
            if word.split("/")[0] in folders and not (top / word).exists():
                yield f"{page.relative_to(top)}:{number}: {word}: no such path in the repository"


def anchors(page):
    """The anchors GitHub-style renderers make from a page's headings."""
    made = set()
    for _, line in prose_lines(page.read_text(encoding="utf-8")):
        heading = re.match(r"^#{1,6}\s+(.*?)\s*#*\s*$", line)
        if heading:
            slug = re.sub(r"[^\w\- ]", "", heading.group(1).lower()).replace(" ", "-")
            made.add(slug)
    return made


def problems(top, page):
    for number, line in prose_lines(page.read_text(encoding="utf-8")):
        for target in LINK.findall(line):
            if re.match(r"^[a-zA-Z][a-zA-Z0-9+.-]*:", target):
                continue
            path, _, anchor = target.partition("#")
            linked = (page.parent / path).resolve() if path else page
            where = f"{page.relative_to(top)}:{number}"
            if not linked.exists():
                yield f"{where}: {target}: no such file"
            elif anchor and linked.suffix == ".md" and anchor not in anchors(linked):
                yield f"{where}: {target}: no heading makes #{anchor}"


def main():
    top = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else ".").resolve()
    pages = [top / "README.md", *sorted((top / "docs").glob("*.md"))]
    folders = repository_folders(top)
    found = [p for page in pages if page.exists()
             for p in [*problems(top, page), *path_problems(top, page, folders)]]
    for problem in found:
        print(problem, file=sys.stderr)
    print(f"doc links: {len(pages)} pages, {'ok' if not found else f'{len(found)} broken'}")
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
