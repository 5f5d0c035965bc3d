# Sourced by the checks of this folder.
# scratch_copy SOURCE_DIR TREE: TREE (made afresh) := a copy of the source
# tree without its history and its build folders (any top-level folder that
# holds a CMakeCache.txt).
scratch_copy() {
  local src="$1" tree="$2" entry
  rm -rf "$tree"
  mkdir -p "$tree"
  for entry in "$src"/* "$src"/.[!.]*; do
    [ -e "$entry" ] || continue
    [ "$(basename "$entry")" = .git ] && continue
    [ -f "$entry/CMakeCache.txt" ] && continue
    cp -a "$entry" "$tree/"
  done
}
