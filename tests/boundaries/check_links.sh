#!/usr/bin/env bash
# Fails when a library of the layer needs, by its symbols, one that is not
# below it: one that its build file does not link (directly or through
# those it links), or one that needs it in turn. Reads a list of the built
# libraries, one a line: NAME PATH LINKED... (what target_link_libraries
# names), and prints the links the symbols show.
# Run: check_links.sh LIST
set -euo pipefail
list=$1

declare -A path linked
names=()
while read -r name file deps; do
    [ -n "$name" ] || continue
    names+=("$name")
    path[$name]=$file
    linked[$name]=$deps
done <"$list"

is_area() {
    local n
    for n in "${names[@]}"; do [ "$n" = "$1" ] && return 0; done
    return 1
}

# What a library links, directly or through the areas it links.
below() {
    local seen=" " todo=($1) n d
    while [ ${#todo[@]} -gt 0 ]; do
        n=${todo[0]}
        todo=("${todo[@]:1}")
        for d in ${linked[$n]}; do
            if is_area "$d" && [[ $seen != *" $d "* ]]; then
                seen+="$d "
                todo+=("$d")
            fi
        done
    done
    echo "$seen"
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Strong definitions only: an inline function or a template that several
# libraries emit (weak, 'W'/'V') belongs to none of them.
for n in "${names[@]}"; do
    nm -g --defined-only "${path[$n]}" 2>/dev/null | awk -v lib="$n" 'NF >= 3 && $2 ~ /^[TDBRG]$/ { print $3 "\t" lib }'
done | sort -u -k1,1 >"$work/defined"
for n in "${names[@]}"; do
    nm -g -u "${path[$n]}" 2>/dev/null | awk -v lib="$n" '$1 == "U" { print $2 "\t" lib }'
done | sort -u >"$work/needed"

# NEEDER DEFINER SYMBOL, for symbols another area defines.
join -t $'\t' "$work/needed" "$work/defined" | awk -F '\t' '$2 != $3 { print $2 "\t" $3 "\t" $1 }' |
    sort -k1,1 -k2,2 >"$work/edges"

status=0
echo "Links the libraries' symbols show:"
while IFS=$'\t' read -r from to count symbol; do
    printf '  %s -> %s (%s, e.g. %s)\n' "$from" "$to" "$count symbol$([ "$count" -eq 1 ] || echo s)" \
        "$(echo "$symbol" | c++filt)"
    if [[ $(below "$from") != *" $to "* ]]; then
        echo "    FAIL: $to is not below $from in the build file (it links: ${linked[$from]:-nothing})" >&2
        status=1
    fi
done < <(awk -F '\t' '{ k = $1 "\t" $2; n[k]++; if (!(k in s)) s[k] = $3 } END { for (k in n) print k "\t" n[k] "\t" s[k] }' "$work/edges" | sort)

for n in "${names[@]}"; do
    if [[ $(below "$n") == *" $n "* ]]; then
        echo "FAIL: $n links itself through the areas it links" >&2
        status=1
    fi
done

if [ "$status" -eq 0 ]; then
    echo "Every link goes downwards."
fi
exit "$status"
