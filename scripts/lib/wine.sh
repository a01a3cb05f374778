# Sourced by the lanes that run Windows programs under wine (bash). Wine makes a program's
# sockets in its wineserver, not in the program's own process, so a wineserver outside a private
# network namespace would send the utility's broadcasts to the real network: call these only
# inside one (tests/netns-run), and start no Windows program before wine_fresh_prefix.

# The wine64 loader, on standard output.
wine_loader() {
    local w
    for w in /usr/lib/wine/wine64 "$(command -v wine64 || true)" "$(command -v wine || true)"; do
        [ -n "$w" ] && [ -x "$w" ] && { echo "$w"; return; }
    done
    echo "wine: no wine64 loader found (Debian: wine64)" >&2
    exit 1
}

# wine_fresh_prefix DIR: a fresh WINEPREFIX in DIR/prefix and one persistent wineserver for it,
# started here and checked to run in this network namespace, ended when the shell exits. Sets
# loader and server.
wine_fresh_prefix() {
    local dir=$1
    loader=$(wine_loader)
    server=$(dirname "$loader")/wineserver
    [ -x "$server" ] || server=$(command -v wineserver)
    export WINEPREFIX=$dir/prefix WINEDEBUG=-all
    # No Mono or Gecko installers in a prefix that only runs console programs.
    export WINEDLLOVERRIDES="mscoree,mshtml="
    rm -rf "$dir"
    mkdir -p "$WINEPREFIX"
    # This fails, and ends the lane, where a wineserver (from elsewhere) already serves the prefix.
    "$server" -p
    trap '"$server" -k || true' EXIT
    wine_server_is_here
    "$loader" wineboot -i >"$dir/wineboot.log" 2>&1
}

# Fails unless a wineserver serves WINEPREFIX and every one that does runs in this network
# namespace. A wineserver keeps a directory named after its prefix's device and inode open; one
# just started may take a moment to open it.
wine_server_is_here() {
    local mine dev ino name found=0 p
    mine=$(readlink /proc/self/ns/net)
    read -r dev ino < <(stat -c '%d %i' "$WINEPREFIX")
    name=$(printf 'server-%x-%x' "$dev" "$ino")
    for _ in $(seq 50); do
        for p in /proc/[0-9]*; do
            case $(cat "$p/comm" 2>/dev/null) in wineserver*) ;; *) continue ;; esac
            ls -l "$p/fd" "$p/cwd" 2>/dev/null | grep -q "/$name" || continue
            if [ "$(readlink "$p/ns/net")" != "$mine" ]; then
                echo "wine: the wineserver of $WINEPREFIX (pid ${p#/proc/}) runs in another" \
                    "network namespace than this one ($mine)" >&2
                exit 1
            fi
            found=1
        done
        [ "$found" = 1 ] && return
        sleep 0.1
    done
    echo "wine: no wineserver serves $WINEPREFIX" >&2
    exit 1
}

# wine_system_dlls_only EXE...: static executables need nothing beside them but what every
# Windows has (here: what a fresh prefix has in system32).
wine_system_dlls_only() {
    local exe dll
    for exe in "$@"; do
        for dll in $(x86_64-w64-mingw32-objdump -p "$exe" | awk '/DLL Name:/ { print $3 }'); do
            if [ ! -e "$WINEPREFIX/drive_c/windows/system32/${dll,,}" ]; then
                echo "wine: $exe needs $dll, which is no Windows system DLL" >&2
                exit 1
            fi
        done
    done
}
