#!/usr/bin/env bash
# tools/lint.sh (make lint): every language of the tree: C++ (clang-format,
# clang-tidy over the compile commands of DEV_DIR, which make configures),
# CMake (cmake-format, cmake-lint), shell (shellcheck), JavaScript, CSS,
# HTML, JSON and Markdown (ESLint, tools/eslint/), SVG (xmllint), YAML
# (yamllint), the Makefile (make -n, warning of undefined variables) and
# the manual page (groff); and what the documents say of the tree
# (tools/check-docs.sh). debian/rules is checked by lintian, in make deb.
# Files are found rather than listed, so that a new one cannot be missed.
# It downloads nothing: where ESLint's npm packages are not installed, it
# says that it leaves ESLint out.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${JOBS:-$(sh tools/jobs.sh)}
dev_dir=${DEV_DIR:-build/dev}

# tree_files [FIND-TEST...]: the tree's files (those that pass the tests),
# one a line, sorted; build folders, npm packages and git's own left out.
tree_files() {
  find . \( -path ./build -o -name node_modules -o -path ./.git \) -prune -o -type f \( "${@:--true}" \) -print |
    sed 's|^\./||' | sort
}
mapfile -t sources < <(tree_files -path './src/*.cpp' -o -path './src/*.h' -o -path './tests/*.cpp' \
  -o -path './tests/support/*.h' -o -path './tools/harness/*.cpp' -o -path './tools/harness/*.h' -o -path './bench/*.cpp')
mapfile -t units < <(printf '%s\n' "${sources[@]}" | grep '\.cpp$')
# Shell scripts by their first line.
mapfile -t scripts < <(tree_files | while read -r file; do
  head -n 1 "$file" | grep -Eq '^#!.*[/ ](ba|da)?sh( |$)|^# shellcheck shell=' && echo "$file"
done)
mapfile -t cmake_files < <(tree_files -name CMakeLists.txt -o -name '*.cmake')
mapfile -t yaml_files < <(printf '%s\n' .clang-format .clang-tidy; tree_files -name '*.yaml' -o -name '*.yml')
mapfile -t svg_files < <(tree_files -name '*.svg')
mapfile -t make_targets < <(sed -n 's/^\.PHONY: //p' Makefile | tr ' ' '\n')

clang-format --dry-run --Werror "${sources[@]}"
echo "clang-tidy over ${#units[@]} files"
# clang-tidy counts the warnings it suppresses in system headers; only findings are shown.
printf '%s\n' "${units[@]}" | xargs -P "$jobs" -n 1 clang-tidy -p "$dev_dir" --quiet 2>&1 |
  { grep -v ' warnings generated\.$' || true; }
# Each file that cmake-format would change is shown as the change it would make.
echo "cmake-format on ${#cmake_files[@]} files"
status=0
for file in "${cmake_files[@]}"; do
  cmake-format "$file" | diff -u --label "$file" --label "$file, formatted" "$file" - || status=1
done
[ "$status" = 0 ]
cmake-lint --suppress-decorations "${cmake_files[@]}"
shellcheck -x "${scripts[@]}"
# make eslint, when its npm packages are installed as their package-lock.json
# pins them now, so that it installs nothing.
eslint="ESLint on the JavaScript, CSS, HTML, JSON and Markdown,"
packages=tools/eslint/node_modules/.package-lock.json
if [ -f "$packages" ] && [ ! "$packages" -ot tools/eslint/package-lock.json ]; then
  make --no-print-directory eslint
else
  eslint="(ESLint left out, above)"
  echo "lint: left out: ESLint on the JavaScript, CSS, HTML, JSON and Markdown, whose npm packages" \
    "are $([ -f "$packages" ] && echo "older than tools/eslint/package-lock.json" || echo "not installed")" \
    "(make eslint installs them and runs it)"
fi
xmllint --noout "${svg_files[@]}"
# Lines as wide as the tree's; no "---" asked for, as each file holds one document only.
yamllint --strict -d '{extends: default, rules: {line-length: {max: 100}, document-start: disable}}' "${yaml_files[@]}"
# Every target expanded, none run (but for their lines that call make again, with -n too).
echo "make -n --warn-undefined-variables ${make_targets[*]}"
if ! warnings=$(make -n --warn-undefined-variables "${make_targets[@]}" 2>&1 >/dev/null) || [ -n "$warnings" ]; then
  echo "$warnings"
  exit 1
fi
warnings=$(groff -man -ww -z man/rps.6 2>&1)
[ -z "$warnings" ] || { echo "$warnings"; exit 1; }
bash tools/check-docs.sh
echo "lint: passed: clang-format and clang-tidy on ${#sources[@]} C++ files," \
  "cmake-format and cmake-lint on ${#cmake_files[@]} CMake files," \
  "shellcheck on ${#scripts[@]} scripts," \
  "$eslint xmllint on the SVG," \
  "yamllint on ${#yaml_files[@]} YAML files, make -n on the Makefile, groff on man/rps.6," \
  "and the documents' files and make targets"
