#!/usr/bin/env bash
# The viewer's machine code keeps every count the same on every processor:
#  - the code built for the x86-64 baseline holds no wider instruction
#    (VEX or EVEX encoded: its mnemonics begin with "v"); only the lanes'
#    loops, chosen when the program runs, do;
#  - nothing anywhere fuses a multiply and an add;
#  - each file of the lanes' loops defines its entry point alone, so that
#    the linker cannot take a function built for a wider set in place of
#    the baseline's copy.
# Usage: object_code.sh EXECUTABLE "KERNEL_OBJECT;KERNEL_OBJECT;..."
set -euo pipefail
exe=$1
IFS=';' read -ra objects <<<"$2"

status=0
objdump -d --no-show-raw-insn -C "$exe" | awk '
    /^[0-9a-f]+ <.*>:$/ { fn = $0; kernel = (fn ~ /\(anonymous namespace\)::Follow\(OrbitWork\*, int\)/ || fn ~ /<OrbitKernelAvx(2|512)\(\)>/); next }
    /^ +[0-9a-f]+:\t/ {
        split($0, f, "\t"); split(f[2], w, " "); m = w[1]
        if (m ~ /^v?f(n)?m(add|sub)/) { print "fused multiply-add in " fn ": " $0; bad = 1 }
        else if (m ~ /^v/ && !kernel) { print "wider instruction outside the lanes in " fn ": " $0; bad = 1; if (++n > 20) exit 1 }
    }
    END { exit bad }' || status=1

for object in "${objects[@]}"; do
    defined=$(nm --defined-only --extern-only "$object" | awk '{ print $3 }')
    if [ "$(printf '%s\n' "$defined" | grep -c .)" -ne 1 ] || ! printf '%s' "$defined" | grep -q '^_Z[0-9]*OrbitKernel'; then
        echo "$object defines more than its entry point:"
        printf '%s\n' "$defined"
        status=1
    fi
done
exit $status
