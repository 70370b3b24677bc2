# The demo's private settings, sourced by the demo and the window trial: its own registry, folders and
# runtime folder below OUT, and the shared settings file an organisation's Tenvora installation keeps
# (MiscSettings.ini in the folder the machine's Tenvora settings name), so Flockview starts as it
# does in an installed organisation instead of warning about a missing installation.
# Usage: demo_settings OUT BUILD_DIR
demo_settings() {
  local out=$1 build=$2
  export TENVORA_REGISTRY_DIR="$out/registry"
  export TENVORA_FOLDERS_ROOT="$out/folders"
  mkdir -p "$TENVORA_REGISTRY_DIR" "$TENVORA_FOLDERS_ROOT"
  # A private runtime folder when the session has none (the drawing library asks for one).
  if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
    export XDG_RUNTIME_DIR="$out/runtime"
    mkdir -p -m 700 "$XDG_RUNTIME_DIR"
  fi
  local shared="$out/organisation"
  mkdir -p "$shared"
  if [ ! -s "$shared/MiscSettings.ini" ]; then
    printf 'Tenvora\\OrganizationName|Demo Inc.\r\n' > "$shared/MiscSettings.ini.new" &&
      mv "$shared/MiscSettings.ini.new" "$shared/MiscSettings.ini" || return 1
  fi
  "$build/platform/tenvora-reg" set HKLM 'Software\Tenvora\Settings\Tenvora' LMSFolder --string "$shared" >/dev/null
}
