# Reading the user's guide as a user gets it: the codes of one section of a rendered page (the
# text of `man -l`, or the guide as text), one a line: the keys of the section's table, a
# number or a range such as 2-162. Sourced by the package tests.

# section_codes FILE HEADING
section_codes() {
  awk -v heading="$2" '
    $0 == heading { inside = 1; next }
    inside && /^[A-Z][A-Z ]+$/ { inside = 0 }
    inside && match($0, /^ +[0-9]+(-[0-9]+)?  /) {
      key = substr($0, RSTART, RLENGTH); gsub(/ /, "", key); print key
    }' "$1"
}

# in_codes CODE LIST: CODE is one of the keys of LIST, or inside one of its ranges.
in_codes() {
  local code=$1 key
  for key in $2; do
    if [[ $key == *-* ]]; then
      ((code >= ${key%-*} && code <= ${key#*-})) && return 0
    elif ((code == key)); then
      return 0
    fi
  done
  return 1
}

# table_numbers SOURCE: the DOS numbers of a host's error table in the code ({host error, N}).
table_numbers() {
  sed -n 's/^ *{[A-Z_0-9]*, \([0-9]*\)},.*/\1/p' "$1" | sort -nu
}

# expand_codes LIST: the keys of LIST with every range written out, one a line, sorted.
expand_codes() {
  local key
  for key in $1; do
    if [[ $key == *-* ]]; then seq "${key%-*}" "${key#*-}"; else echo "$key"; fi
  done | sort -nu
}
