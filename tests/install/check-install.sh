#!/usr/bin/env bash
# Installs the built project into a temporary prefix and checks what lands
# there as the desktop and the package tools read it: the two programs, the
# desktop entry (desktop-file-validate), the icons, the AppStream metainfo
# (appstreamcli), the manual pages (man -l, with groff's warnings). With
# --package it also builds the Debian package and checks its file list
# (dpkg-deb -c) and its dependencies against the same tree, and runs
# lintian over it, which must report no error and no warning.
#   check-install.sh BUILD_DIR [--package]
set -euo pipefail
build=$(cd "$1" && pwd)
package=${2:-}

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

for tool in desktop-file-validate appstreamcli man dpkg-deb; do
  command -v "$tool" >/dev/null || { echo "check-install.sh: $tool is missing (scripts/install-deps.sh)" >&2; exit 1; }
done

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
prefix=$tmp/prefix
cmake --install "$build" --prefix "$prefix" >"$tmp/install.log" || { cat "$tmp/install.log" >&2; exit 1; }

app=example.ostrel_midi.KorvanEditor
expected=(
  bin/korvan-editor
  bin/korvan-tool
  share/applications/$app.desktop
  share/metainfo/$app.metainfo.xml
  share/icons/hicolor/scalable/apps/korvan-editor.svg
  share/man/man1/korvan-editor.1.gz
  share/man/man1/korvan-tool.1.gz
  share/doc/korvan-editor/copyright
  share/doc/korvan-editor/changelog.gz
)
for size in 16 22 24 32 48 64 128 256; do
  expected+=("share/icons/hicolor/${size}x${size}/apps/korvan-editor.png")
done
printf '%s\n' "${expected[@]}" | sort >"$tmp/expected"
(cd "$prefix" && find . -type f -o -type l | sed 's|^\./||' | sort) >"$tmp/installed"
if ! diff -u "$tmp/expected" "$tmp/installed" >"$tmp/diff"; then
  fail "installed files differ from the expected list:"
  cat "$tmp/diff" >&2
fi

for program in korvan-editor korvan-tool; do
  [ -x "$prefix/bin/$program" ] || fail "bin/$program is not executable"
done
"$prefix/bin/korvan-tool" --version | grep -q '^korvan-tool ' || fail "the installed korvan-tool does not run"
# One release everywhere: what the tool says is what the metainfo and both
# manual pages name, and no placeholder is left in what was installed.
release=$("$prefix/bin/korvan-tool" --version | sed -n 's/^korvan-tool //p')
[ -n "$release" ] || fail "korvan-tool --version names no release"
grep -q "<release version=\"$release\"" "$prefix/share/metainfo/$app.metainfo.xml" ||
  fail "the metainfo does not name release $release"
for page in korvan-editor korvan-tool; do
  zcat "$prefix/share/man/man1/$page.1.gz" | head -n1 | grep -qF "Korvan Text Editor $release\"" ||
    fail "$page(1) does not name release $release"
done
# The changelog's newest entry is this release, compressed as Debian keeps
# it (no name, no time stamp); the copyright file is machine-readable.
changelog=$prefix/share/doc/korvan-editor/changelog.gz
head -n1 < <(zcat "$changelog") | grep -qxF "korvan-editor ($release) unstable; urgency=medium" ||
  fail "the changelog's newest entry is not release $release: $(zcat "$changelog" | head -n1)"
# gzip's header: no flags (so no file name) and a zero time stamp.
[ "$(od -An -tx1 -j3 -N5 "$changelog" | tr -d ' \n')" = 0000000000 ] ||
  fail "changelog.gz carries a file name or a time stamp (gzip -n)"
head -n1 "$prefix/share/doc/korvan-editor/copyright" |
  grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
  fail "the copyright file is not in the machine-readable format"
if grep -rl '@KORVAN_VERSION@' "$prefix" >/dev/null 2>&1; then
  fail "a release placeholder was installed: $(grep -rl '@KORVAN_VERSION@' "$prefix" | head -n1)"
fi

# Each PNG is a picture of its own size.
for size in 16 22 24 32 48 64 128 256; do
  png=$prefix/share/icons/hicolor/${size}x${size}/apps/korvan-editor.png
  info=$(file -b "$png" 2>/dev/null || true)
  case $info in
    "PNG image data, $size x $size,"*) ;;
    *) fail "$png: $info" ;;
  esac
done

desktop=$prefix/share/applications/$app.desktop
out=$(desktop-file-validate "$desktop" 2>&1) || fail "desktop-file-validate: $out"
[ -z "$out" ] || fail "desktop-file-validate says: $out"
grep -qx 'Exec=korvan-editor %f' "$desktop" || fail "the desktop entry does not start korvan-editor with the file opened"
grep -qx 'MimeType=text/plain;' "$desktop" || fail "the desktop entry does not offer to open text files"
grep -qx 'Icon=korvan-editor' "$desktop" || fail "the desktop entry does not name the icon"

# validate-tree also checks that the launchable desktop entry and the icon
# that the metainfo names are installed beside it.
out=$(appstreamcli validate-tree --no-net "$prefix" 2>&1) || fail "appstreamcli validate-tree: $out"
metainfo=$prefix/share/metainfo/$app.metainfo.xml
out=$(appstreamcli validate --no-net "$metainfo" 2>&1) || fail "appstreamcli validate: $out"
grep -q '<screenshot type="default">' "$metainfo" || fail "the metainfo has no screenshot"

for page in korvan-editor korvan-tool; do
  file=$prefix/share/man/man1/$page.1.gz
  text=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$file" 2>"$tmp/warnings") ||
    fail "man -l $page.1.gz failed"
  [ ! -s "$tmp/warnings" ] || { fail "man -l $page.1.gz warns:"; cat "$tmp/warnings" >&2; }
  for section in NAME SYNOPSIS DESCRIPTION "SEE ALSO"; do
    grep -qx "$section" <<<"$text" || fail "$page(1) has no $section section"
  done
  grep -q "^       $page " <<<"$text" || fail "$page(1) does not name $page"
done
man_tool=$(MANWIDTH=200 man -l "$prefix/share/man/man1/korvan-tool.1.gz" 2>/dev/null)
for command in "check FILE" "telegram FILE LINE" "ports" "send FILE LINE"; do
  grep -q "korvan-tool $command" <<<"$man_tool" || fail "korvan-tool(1) lacks 'korvan-tool $command'"
done

if [ "$package" = "--package" ]; then
  command -v dpkg-shlibdeps >/dev/null || { echo "check-install.sh: dpkg-shlibdeps is missing (dpkg-dev)" >&2; exit 1; }
  command -v lintian >/dev/null || { echo "check-install.sh: lintian is missing (scripts/install-deps.sh)" >&2; exit 1; }
  (cd "$tmp" && cpack --config "$build/CPackConfig.cmake" -B "$tmp/package" >"$tmp/cpack.log" 2>&1) ||
    { cat "$tmp/cpack.log" >&2; exit 1; }
  debs=("$tmp"/package/korvan-editor_*.deb)
  [ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || { fail "no single korvan-editor_*.deb: ${debs[*]}"; exit 1; }
  deb=${debs[0]}
  # The package holds the installed tree under /usr, nothing else.
  dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $NF}' | sed 's|^\./usr/||' | sort >"$tmp/packaged"
  if ! diff -u "$tmp/expected" "$tmp/packaged" >"$tmp/diff"; then
    fail "the package's files differ from the expected list:"
    cat "$tmp/diff" >&2
  fi
  depends=$(dpkg-deb -f "$deb" Depends)
  for dependency in libqt6widgets6 libqt6gui6 libqt6core6 libasound2 qt6-qpa-plugins fonts-dejavu-core libc6; do
    grep -q "$dependency" <<<"$depends" || fail "Depends lacks $dependency: $depends"
  done
  # The programs load libjack only when asked for ports, and run without it.
  grep -q libjack <<<"$depends" && fail "Depends names libjack, which the programs run without: $depends"
  recommends=$(dpkg-deb -f "$deb" Recommends)
  grep -q libjack <<<"$recommends" || fail "Recommends lacks libjack: $recommends"
  [ "$(dpkg-deb -f "$deb" Package)" = korvan-editor ] || fail "the package is not named korvan-editor"
  [ "$(dpkg-deb -f "$deb" Version)" = "$release" ] || fail "the package's version is not $release"
  # Errors and warnings fail; lintian's informational tags are shown only.
  status=0
  lintian --tag-display-limit 0 "$deb" >"$tmp/lintian" 2>"$tmp/lintian.err" || status=$?
  # 2: it found errors, which the tags below show.
  if [ "$status" -ne 0 ] && [ "$status" -ne 2 ]; then
    fail "lintian exited $status: $(cat "$tmp/lintian.err")"
  fi
  if grep -q '^[EW]: ' "$tmp/lintian"; then
    fail "lintian reports:"
    cat "$tmp/lintian" >&2
  fi
  echo "package: $(basename "$deb"), Depends: $depends; Recommends: $recommends"
  echo "lintian: no errors, no warnings"
fi

[ "$failures" -eq 0 ] || { echo "$failures check(s) failed" >&2; exit 1; }
echo "install checks passed"
