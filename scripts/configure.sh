# configure PRESET [CMAKE ARGUMENTS]: configures the build directory of a
# preset of CMakePresets.json, with Ninja when it is installed (and the
# directory is new). Configuring every time keeps the cache in step with the
# preset.
# build_program [TARGET]: builds build/norkel (or TARGET, "all" for what an
# install needs too), configuring build/ with the install preset (no tests,
# so no GoogleTest) unless it is configured already.
# Sourced by the other scripts.
configure() {
  if [ -z "${CMAKE_GENERATOR:-}" ] && command -v ninja >/dev/null 2>&1; then
    export CMAKE_GENERATOR=Ninja
  fi
  cmake --preset "$@" >/dev/null
}

build_program() {
  [ -f build/CMakeCache.txt ] || configure install
  cmake --build build --parallel "$(nproc)" --target "${1:-norkel}"
}
