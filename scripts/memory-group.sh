# Sourced by the scripts that run the program at the real limits of a machine: make_memory_group MiB makes
# a memory control group of that size under the caller's own (version 2 or version 1; needs root or a
# delegated group), else a systemd user scope; afterwards "${launcher[@]}" COMMAND runs COMMAND inside it,
# $group names the group's folder ("" for a scope), and remove_memory_group takes it away.

make_memory_group() {
    local mib=$1 own v1 v2 base
    group=""
    launcher=()
    own=$(sed -n 's/^0:://p' /proc/self/cgroup)
    for base in /sys/fs/cgroup /sys/fs/cgroup/unified; do
        if [ -n "$own" ] && [ -w "$base$own" ] && [ -f "$base$own/cgroup.controllers" ] &&
            grep -qw memory "$base$own/cgroup.controllers" 2>/dev/null; then
            v2="$base$own/quarnel-limits-$$"
            if mkdir "$v2" 2>/dev/null && echo $((mib << 20)) >"$v2/memory.max" 2>/dev/null; then
                echo 0 >"$v2/memory.swap.max" 2>/dev/null || true
                group=$v2
                break
            fi
            rmdir "$v2" 2>/dev/null || true
        fi
    done
    own=$(sed -n 's/^[0-9]*:[^:]*memory[^:]*://p' /proc/self/cgroup)
    if [ -z "$group" ] && [ -n "$own" ] && [ -d /sys/fs/cgroup/memory ]; then
        v1="/sys/fs/cgroup/memory${own%/}/quarnel-limits-$$"
        [ -d "/sys/fs/cgroup/memory${own%/}" ] || v1="/sys/fs/cgroup/memory/quarnel-limits-$$"
        if mkdir "$v1" 2>/dev/null && echo $((mib << 20)) >"$v1/memory.limit_in_bytes" 2>/dev/null; then
            echo $((mib << 20)) >"$v1/memory.memsw.limit_in_bytes" 2>/dev/null || true
            group=$v1
        else
            rmdir "$v1" 2>/dev/null || true
        fi
    fi
    if [ -n "$group" ]; then
        launcher=(sh -c 'echo $$ >"$0/cgroup.procs" && exec "$@"' "$group")
    elif command -v systemd-run >/dev/null && systemd-run --user --scope -q true 2>/dev/null; then
        launcher=(systemd-run --user --scope -q -p MemoryMax=${mib}M -p MemorySwapMax=0)
    else
        echo "cannot make a memory control group here (root, a delegated group or systemd-run --user)" >&2
        return 1
    fi
}

remove_memory_group() {
    [ -n "${group:-}" ] && rmdir "$group" 2>/dev/null || true
}
