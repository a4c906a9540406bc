# Sourced, not run. private_home DIR: gives this shell and everything it starts a home of its own
# in DIR/home and a runtime folder DIR/runtime, with every XDG base folder (config, data, cache,
# state, runtime) inside them. Keyring daemons, display servers, Wine and web views then keep
# their files, sockets and keyrings there instead of in the user's own. DIR must exist.
private_home() {
  local root=$1
  mkdir -p "$root/home" "$root/runtime"
  # The runtime folder's rule: owned by the user, nobody else may enter it.
  chmod 700 "$root/runtime"
  export HOME="$root/home" XDG_RUNTIME_DIR="$root/runtime"
  export XDG_CONFIG_HOME="$HOME/.config" XDG_DATA_HOME="$HOME/.local/share"
  export XDG_CACHE_HOME="$HOME/.cache" XDG_STATE_HOME="$HOME/.local/state"
}
