#!/usr/bin/env bash
# Installs the build into a temporary prefix and runs the installed CLI from there: every
# shipped file has to land where the programs look for it (<prefix>/share/tomewise, the PDF
# printer beside the CLI), and developer programs stay out.
#   install_layout.sh CMAKE BUILD_DIR SOURCE_DIR
set -euo pipefail
cmake=$1 build=$2 source=$3
app_id=io.github.tomewise.Tomewise
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix="$work/prefix"
fail() { echo "FAILED: $*" >&2; exit 1; }

"$cmake" --install "$build" --prefix "$prefix" >/dev/null

for f in bin/tomewise-cli share/tomewise/transl.tw share/tomewise/styles/default.css \
         share/tomewise/AppFiles/editor/editor.html share/tomewise/AppFiles/webhelp/app.js \
         share/tomewise/manual/index.html "share/applications/$app_id.desktop" \
         "share/mime/packages/$app_id.xml" "share/metainfo/$app_id.metainfo.xml" \
         "share/icons/hicolor/scalable/apps/$app_id.svg" "share/icons/hicolor/256x256/apps/$app_id.png"; do
  [ -e "$prefix/$f" ] || fail "not installed: $f"
done
# The window's build converts the spelling dictionaries; they ship with it.
if [ -x "$prefix/bin/tomewise" ]; then
  for code in en-US de-DE fr-FR; do
    [ -s "$prefix/share/tomewise/qtwebengine_dictionaries/$code.bdic" ] ||
      fail "spelling dictionary not installed: $code"
  done
fi
for f in "$prefix"/bin/*; do
  case $(basename "$f") in
    tomewise | tomewise-cli | tomewise-print-pdf) ;;
    *) fail "a developer program was installed: $f" ;;
  esac
done

# The installed programs, with nothing pointing them at the build tree.
unset TOMEWISE_DATA_DIR
cp -a "$source/examples/Garden Guide" "$source/examples/Garden Guide.twp" "$work/"
rm -rf "$work/Garden Guide/build" "$work/Garden Guide/internal"
formats=(--webhelp)
[ -x "$prefix/bin/tomewise-print-pdf" ] && formats+=(--pdf)
"$prefix/bin/tomewise-cli" publish "${formats[@]}" --output "$work/out" "$work/Garden Guide.twp" >/dev/null
site="$work/out"
((${#formats[@]} > 1)) && site="$work/out/webhelp"
[ -f "$site/app.js" ] || fail "the WebHelp viewer was not found under share/tomewise"
[ -f "$work/Garden Guide/internal/editor/editor.html" ] || fail "the editor page was not found under share/tomewise"
if ((${#formats[@]} > 1)); then
  head -c 5 "$work/out/pdf/manual.pdf" | grep -q "%PDF-" || fail "no PDF from the installed tomewise-print-pdf"
fi
if [ -x "$prefix/bin/tomewise" ]; then
  "$prefix/bin/tomewise" --version >/dev/null || fail "tomewise --version"
fi

# The desktop files' own validators, where this machine has them (scripts/package insists).
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$prefix/share/applications/$app_id.desktop"
fi
if command -v appstreamcli >/dev/null; then
  appstreamcli validate --no-net "$prefix/share/metainfo/$app_id.metainfo.xml" >/dev/null ||
    fail "appstreamcli validate"
fi
echo "installed layout works: ${formats[*]}"
