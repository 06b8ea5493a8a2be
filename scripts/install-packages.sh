#!/usr/bin/env bash
# Installs the Debian packages that pagefold needs. "build" is enough to build and run the
# program; "test" adds the readers and tools that the test suite checks our output with.
# Quiet and quick when everything is already there.
set -euo pipefail

build_packages=(
  cmake ninja-build g++ pkg-config
  zlib1g-dev libtiff-dev libjpeg62-turbo-dev libpng-dev libgif-dev libopenjp2-7-dev
  libleptonica-dev libpugixml-dev
  libtesseract-dev tesseract-ocr tesseract-ocr-eng tesseract-ocr-chi-sim tesseract-ocr-chi-tra
  tesseract-ocr-kor tesseract-ocr-jpn tesseract-ocr-rus tesseract-ocr-fra
  qt6-base-dev qt6-translations-l10n fonts-noto-cjk
)
test_packages=(
  libgtest-dev libgmock-dev libbenchmark-dev
  qpdf poppler-utils mupdf-tools jbig2dec libopenjp2-tools libtiff-tools libjpeg-turbo-progs
  imagemagick img2pdf xvfb xauth fontconfig fonts-dejavu-core fonts-urw-base35 locales
  desktop-file-utils parallel
  clang libclang-rt-14-dev
)

wanted=("${build_packages[@]}")
if [[ "${1:-build}" == "test" ]]; then
  wanted+=("${test_packages[@]}")
fi

missing=()
for package in "${wanted[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done

if [[ $(id -u) -ne 0 ]]; then
  sudo_cmd=sudo
else
  sudo_cmd=
fi
if ((${#missing[@]} > 0)); then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  $sudo_cmd apt-get update -qq
  $sudo_cmd apt-get install -y -qq "${missing[@]}" >/dev/null
fi

# The PDF library's tests run in a locale that writes decimal commas and in one whose case
# mapping of "i" is not ASCII's; entries are as /etc/locale.gen spells them, with locale -a's name.
if [[ "${1:-build}" == "test" ]]; then
  generate=false
  for entry in "de_DE.UTF-8 UTF-8=de_DE.utf8" "tr_TR ISO-8859-9=tr_TR.iso88599"; do
    if ! locale -a 2>/dev/null | grep -qxF "${entry#*=}"; then
      line=${entry%=*}
      $sudo_cmd sed -i "s/^# *\(${line//./\\.}\)\$/\1/" /etc/locale.gen
      if ! grep -qxF "$line" /etc/locale.gen; then
        echo "$line" | $sudo_cmd tee -a /etc/locale.gen >/dev/null
      fi
      generate=true
    fi
  done
  if $generate; then
    echo "Generating locales for the tests"
    $sudo_cmd locale-gen >/dev/null
  fi
fi
