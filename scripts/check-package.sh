#!/usr/bin/env bash
# Checks the Debian package that scripts/package.sh made: installs it, converts a folder of
# images with the installed /usr/bin/pagefold-cli as a user who is not root, requires that
# nothing was written beside the program and that the logs went to the user's state folder,
# then removes the package and the user again. Changes the machine: run it as root on a test
# machine only. Usage: scripts/check-package.sh [PACKAGE.deb]
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$(pwd)

deb=${1:-$(ls build-release/pagefold_*.deb 2>/dev/null | head -n 1)}
if [[ -z "$deb" || ! -f "$deb" ]]; then
  echo "No package: run scripts/package.sh first, or name the .deb" >&2
  exit 2
fi
deb=$(realpath "$deb")
user=pfuser
if id "$user" >/dev/null 2>&1; then
  echo "User $user exists already; remove it first (userdel -r $user)" >&2
  exit 2
fi

cleanup() {
  apt-get remove -y -qq pagefold >/dev/null 2>&1 || true
  userdel -r "$user" >/dev/null 2>&1 || true
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

export DEBIAN_FRONTEND=noninteractive
apt-get install -y -qq "$deb" >/dev/null
for path in /usr/bin/pagefold /usr/bin/pagefold-cli /usr/share/man/man1/pagefold-cli.1.gz; do
  [[ -f "$path" ]] || fail "$path is not installed"
done
echo "installed: $(dpkg-query -W -f='${Package} ${Version}' pagefold)"
echo "depends: $(dpkg-query -W -f='${Depends}' pagefold)"

useradd -m "$user"
home=$(getent passwd "$user" | cut -d: -f6)
uid=$(id -u "$user")
input="$home/scans"
mkdir -p "$input/letters" "$input/photos"
cp "$repo/tests/corpus/tesseract-test/eurotext.tif" "$repo/tests/corpus/tesseract-test/12.tif" \
  "$input/letters/"
cp "$repo/tests/corpus/ocrmypdf/baiona_color.jpg" "$repo/tests/corpus/ocrmypdf/linn.png" \
  "$input/photos/"
chown -R "$user:" "$input"

# Anything the run writes beside the program is newer than this mark.
mark=$(mktemp)
sleep 1

# A login's bare environment: no XDG variables, so the defaults under the home folder apply.
set +e
runuser -u "$user" -- env -i HOME="$home" PATH=/usr/bin:/bin LANG=C.UTF-8 \
  /usr/bin/pagefold-cli batch "$input" "$home/pdfs" --patterns "*.tif,*.jpg,*.png"
status=$?
set -e
echo "pagefold-cli batch exit status: $status"
((status == 0 || status == 1)) || fail "the batch run ended in an error"

# The window, without a screen, for a few seconds: it makes its settings folder as it starts.
runuser -u "$user" -- env -i HOME="$home" PATH=/usr/bin:/bin LANG=C.UTF-8 \
  QT_QPA_PLATFORM=offscreen timeout 5 /usr/bin/pagefold >/dev/null 2>&1 || true
config="$home/.config/pagefold"
[[ -d "$config" && $(stat -c '%U %a' "$config") == "$user 700" ]] ||
  fail "the window did not make its settings folder $config for the user alone"

written=$(find /usr/bin -newer "$mark" -print | head -n 20)
rm -f "$mark"
[[ -z "$written" ]] || fail "the run wrote beside the program: $written"

state="$home/.local/state/pagefold"
for log in "处理日志_合格.txt" "处理日志_不合格.txt"; do
  [[ -f "$state/$log" ]] || fail "no $state/$log"
  [[ $(stat -c %U "$state/$log") == "$user" ]] || fail "$state/$log is not the user's"
done
[[ $(stat -c %a "$state") == 700 ]] || fail "$state is open to others"
echo "logs in $state:"
ls -l "$state"
cat "$state/处理日志_合格.txt" "$state/处理日志_不合格.txt"

pdfs=$(find "$home/pdfs" -name '*.pdf' | sort)
count=$(grep -c . <<<"$pdfs" || true)
((count == 4)) || fail "expected 4 PDFs, found $count"
if command -v qpdf >/dev/null; then
  while read -r pdf; do
    qpdf --check "$pdf" >/dev/null || fail "qpdf rejects $pdf"
  done <<<"$pdfs"
fi
echo "PDFs:"
sed "s|^$home/||" <<<"$pdfs"

work="/tmp/pagefold-$uid"
[[ ! -e "$work/temp_pagefold-cli" ]] || fail "the run left its work folder in $work"
if [[ -d "$work" ]]; then
  [[ $(stat -c '%U %a' "$work") == "$user 700" ]] || fail "$work is not private to the user"
fi
echo "tools deployed in ~/.local/share/qxware/: $(find "$home/.local/share/qxware" -type f -printf "%P ")"
echo "package check passed"
