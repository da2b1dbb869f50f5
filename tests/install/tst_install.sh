#!/bin/sh
# Installs the built tree into a temporary prefix (a copy: nothing is rebuilt) and checks the
# installed layout: the programs, the desktop files, and that the installed tarvelon finds its
# help, key file and character through its own path resolver. The check needs no display.
#   tst_install.sh BUILD-FOLDER CMAKE
set -u
build=$1
cmake=${2:-cmake}
prefix=$(mktemp -d "${TMPDIR:-/tmp}/tvl-install.XXXXXX")
trap 'rm -rf "$prefix"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# As the README installs into a prefix: stripped.
"$cmake" --install "$build" --prefix "$prefix" --strip >"$prefix.log" 2>&1 || { cat "$prefix.log"; rm -f "$prefix.log"; echo "FAIL: cmake --install"; exit 1; }
rm -f "$prefix.log"

for f in bin/tarvelon bin/fault-courier libexec/tarvelon/mentorvox-helper; do
  [ -x "$prefix/$f" ] || fail "$f is not installed"
  sections=$(readelf -S -W "$prefix/$f" 2>&1) || fail "$f: readelf: $sections"
  for section in .symtab .debug_info .comment; do
    ! echo "$sections" | grep -qF " $section " || fail "$f is not stripped: it has $section"
  done
done
# The helper is only started by the tutorial: it stays out of PATH.
[ ! -e "$prefix/bin/mentorvox-helper" ] || fail "mentorvox-helper installed into bin"

# Help and version need no display and open no window: with X forced and no display, anything
# that starts the GUI fails.
for program in bin/tarvelon bin/fault-courier libexec/tarvelon/mentorvox-helper; do
  name=${program##*/}
  out=$(env -u WAYLAND_DISPLAY DISPLAY= QT_QPA_PLATFORM=xcb "$prefix/$program" --help 2>&1)
  [ $? -eq 0 ] || fail "$name --help ended with an error: $out"
  echo "$out" | grep -q "^Usage: $name" || fail "$name --help prints no usage: $out"
  out=$(env -u WAYLAND_DISPLAY DISPLAY= QT_QPA_PLATFORM=xcb "$prefix/$program" --version 2>&1)
  [ $? -eq 0 ] || fail "$name --version ended with an error: $out"
  echo "$out" | grep -qx "$name [0-9][0-9.]*" || fail "$name --version prints no version: $out"
done
out=$(env -u WAYLAND_DISPLAY DISPLAY= QT_QPA_PLATFORM=xcb "$prefix/bin/tarvelon" --help)
for word in --check-install --version FILE; do
  echo "$out" | grep -q -- "$word" || fail "tarvelon --help does not tell about $word"
done
for f in share/applications/tarvelon.desktop share/mime/packages/tarvelon.xml \
         share/icons/hicolor/48x48/apps/tarvelon.png share/icons/hicolor/256x256/apps/tarvelon.png \
         share/icons/hicolor/48x48/mimetypes/application-x-tarvelon-keyfile.png \
         share/icons/hicolor/256x256/mimetypes/application-x-tarvelon-session.png \
         share/icons/hicolor/48x48/mimetypes/application-x-tarvelon-stegoconfig.png; do
  [ -s "$prefix/$f" ] || fail "$f is not installed"
done
# The help sources are compiled into the collection; only the collection is shipped.
[ ! -e "$prefix/share/tarvelon/help/htmls" ] || fail "help sources installed"
[ ! -e "$prefix/share/tarvelon/help/tarvelon.qhp" ] || fail "help project installed"

entry=$prefix/share/applications/tarvelon.desktop
if command -v desktop-file-validate >/dev/null; then
  out=$(desktop-file-validate "$entry" 2>&1) || fail "desktop-file-validate: $out"
  [ -z "$out" ] || fail "desktop-file-validate warns: $out"
else
  fail "desktop-file-validate is missing (Debian package desktop-file-utils)"
fi
grep -qx 'Exec=tarvelon %F' "$entry" || fail "the entry does not start tarvelon from PATH: $(grep ^Exec= "$entry")"
grep -q '^Keywords=.*steganography' "$entry" || fail "the entry has no Keywords"
# The Send To entry comes with the installation (and goes with it), starting the program from PATH.
sendto=$prefix/share/Thunar/sendto/Tarvelon.desktop
grep -qx 'Exec=tarvelon %F' "$sendto" || fail "no installed Send To entry starting tarvelon from PATH"
if command -v desktop-file-validate >/dev/null; then
  out=$(desktop-file-validate "$sendto" 2>&1) || fail "desktop-file-validate on the Send To entry: $out"
fi
# The package's documents.
[ -s "$prefix/share/doc/tarvelon/copyright" ] || fail "no copyright file"
gzip -t "$prefix/share/doc/tarvelon/changelog.Debian.gz" || fail "no changelog.Debian.gz"
for page in tarvelon fault-courier; do
  gzip -t "$prefix/share/man/man1/$page.1.gz" || fail "no man page for $page"
done

# The install rebuilt the prefix's mime cache, and the cache took the three types.
if command -v update-mime-database >/dev/null; then
  for glob in 'application/x-tarvelon-session:*.tvls' 'application/x-tarvelon-stegoconfig:*.tvlc' \
              'application/x-tarvelon-keyfile:*.tvlk'; do
    grep -qF "$glob" "$prefix/share/mime/globs2" 2>/dev/null || fail "mime cache lacks $glob"
  done
fi

# The installed program alone: no data folder from the build tree, a home of its own.
run_check() {
  env -u TARVELON_DATA_DIR HOME="$prefix/home" XDG_DATA_HOME="$prefix/home/data" \
    XDG_CONFIG_HOME="$prefix/home/config" XDG_CACHE_HOME="$prefix/home/cache" \
    XDG_RUNTIME_DIR="$prefix/home/run" XDG_DATA_DIRS="${DATA_DIRS-$prefix/share:/usr/share}" \
    QT_QPA_PLATFORM=xcb DISPLAY= \
    "$prefix/bin/tarvelon" --check-install 2>&1
}
out=$(run_check)
status=$?
echo "$out"
[ $status -eq 0 ] || fail "tarvelon --check-install ended with $status"
echo "$out" | grep -qx "program folder: $prefix/share/tarvelon" || fail "program folder is not the installed one"
for item in help "key file" character icon; do
  echo "$out" | grep -q "^ok      $item: $prefix/share/tarvelon/" || fail "$item not found in the installation"
done
echo "$out" | grep -qx "ok      tutorial helper: $prefix/libexec/tarvelon/mentorvox-helper" ||
  fail "the installed program does not find its tutorial helper"
echo "$out" | grep -qx "desktop files: installed in $prefix/share" || fail "the installed desktop files are not recognised"
[ ! -e "$prefix/home/data" ] || fail "the check wrote into the user's folders"

# A prefix that the desktop does not read is no installation of the desktop files.
DATA_DIRS=/usr/share run_check | grep -q "^desktop files: not installed" ||
  fail "desktop files outside XDG_DATA_DIRS taken as installed"

# The check is not blind: without the character it fails and names it.
rm "$prefix/share/tarvelon/characters/Finch.tva"
out=$(run_check)
status=$?
[ $status -eq 1 ] || fail "check without the character ended with $status"
echo "$out" | grep -q "^MISSING character: " || fail "missing character not named: $out"

[ $failures -eq 0 ] || { echo "$failures failure(s)"; exit 1; }
echo "install test passed"
