# configure PRESET [CMAKE ARGUMENTS]: configures the build directory of a
# preset of CMakePresets.json, with Ninja when it is installed (and the
# directory is new). Configuring every time keeps the cache in step with the
# preset.
# build_program [TARGET]: builds build/norkel (or TARGET, "all" for what an
# install needs too), configuring build/ with the install preset (no tests,
# so no GoogleTest) unless it is configured already.
# build_tree DIR [BUILD ARGUMENTS]: builds the build folder DIR on every core,
# showing what the compiler says but not the build tool's progress lines and
# notices.
# run_tests DIR [CTEST ARGUMENTS]: runs the tests of the build folder DIR,
# showing the tests that fail or skip, with their output, and ctest's count
# of them, but not those that pass nor ctest's other notices (the skipped
# tests' list: each skip is told with its reason).
# build_twice SCRATCH COMMIT COMMAND...: clones COMMIT twice, into folders of
# different names (SCRATCH/one and SCRATCH/copy-two), and runs COMMAND in
# each clone, under the umasks 022 and 002 and without SOURCE_DATE_EPOCH:
# what the two make must be the same bytes. A failure ends the caller.
# Sourced by the other scripts.
configure() {
  if [ -z "${CMAKE_GENERATOR:-}" ] && command -v ninja >/dev/null 2>&1; then
    export CMAKE_GENERATOR=Ninja
  fi
  cmake --preset "$@" >/dev/null
}

build_program() {
  [ -f build/CMakeCache.txt ] || configure install
  build_tree build --target "${1:-norkel}"
}

build_tree() {
  local -
  set -o pipefail
  local dir=$1
  shift
  cmake --build "$dir" --parallel "$(nproc)" "$@" 2>&1 |
    sed -u -E '/^\[[0-9]+\/[0-9]+\] |^\[ *[0-9]+%\] /d; /^ninja: no work to do\.$/d
      /^-- (Configuring done|Generating done|Build files have been written to: )/d'
}

# ctest shows a skipped test as "(Skipped)" alone, so each one's reason (and
# that of a table row or a Python test skipped inside a test that passed) is
# written after it, from ctest's JUnit report; the lines also go to the file
# NORKEL_SKIP_LOG names, where the test command gathers its last line. A
# skip that gives no reason fails. No test runs longer than
# NORKEL_TEST_TIMEOUT seconds (300: the slowest takes a sixth of that under
# qemu on two loaded cores): one that hangs fails with what it printed.
run_tests() {
  local dir=$1 status=0
  shift
  local report=$PWD/$dir/Testing/junit.xml
  local -
  set -o pipefail
  ctest --test-dir "$dir" --output-on-failure -j "$(nproc)" \
    --timeout "${NORKEL_TEST_TIMEOUT:-300}" --output-junit "$report" "$@" 2>&1 |
    sed -u -E '/^ +Start +[0-9]+: /d; /^ *[0-9]+\/[0-9]+ Test +#[0-9]+: .* Passed +[0-9.]+ sec$/d
      /^(Internal ctest changing into directory:|Test project) /d; /^$/d; /^Total Test time \(real\) = /d
      /^Label Time Summary:$/d; /^[[:alnum:]_]+ += +[0-9.]+ sec\*proc \([0-9]+ tests?\)$/d
      /^The following tests did not run:$/d; /^\t *[0-9]+ - .* \(Skipped\)$/d' ||
    status=$?
  python3 scripts/skipped-tests "$report" | tee -a "${NORKEL_SKIP_LOG:-/dev/null}" || status=1
  return "$status"
}

build_twice() {
  local scratch=$1 commit=$2 i
  shift 2
  local copies=("$scratch/one" "$scratch/copy-two") masks=(022 002)
  for i in 0 1; do
    (
      unset SOURCE_DATE_EPOCH
      umask "${masks[$i]}"
      git clone -q --no-checkout . "${copies[$i]}"
      cd "${copies[$i]}"
      git checkout -q --detach "$commit"
      "$@"
    )
  done
}
