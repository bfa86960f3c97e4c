# configure_build DIR [CMAKE ARGS...]: configures DIR once, with Ninja when it
# is installed, else the default generator. Sourced by the other scripts.
configure_build() {
  local dir=$1
  shift
  if [ ! -f "$dir/CMakeCache.txt" ]; then
    local generator=()
    command -v ninja >/dev/null 2>&1 && generator=(-G Ninja)
    cmake -S . -B "$dir" "${generator[@]}" "$@"
  fi
}
