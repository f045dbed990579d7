#!/usr/bin/env bash
# Drives vantrope-cli's bash completion as readline would, once on its own and once under
# bash-completion (where it is installed, as it is wherever the completion is loaded).
# Usage: completion_test.sh COMPLETION_FILE
set -u
completion=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/photos/sub dir"
touch "$work/photos/with space.txt" "$work/photos/wide.txt" "$work/photos/other"
cd "$work" || exit 1

# check LABEL EXPECTED LINE: completes the last word of LINE; EXPECTED holds the candidates,
# one a line, in sorted order.
check()
{
    local label=$1 expected=$2 line=$3 got
    COMP_LINE=$line
    COMP_POINT=${#line}
    read -r -a COMP_WORDS <<<"$line"
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMPREPLY=()
    _vantrope_cli vantrope-cli "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    got=$(printf '%s\n' "${COMPREPLY[@]}" | LC_ALL=C sort)
    if [[ $got != "$expected" ]]; then
        echo "FAIL ($mode) $label: got [$got], expected [$expected]"
        failed=1
    fi
}

failed=0
for mode in plain bash-completion; do
    (
        if [[ $mode == bash-completion ]]; then
            if [[ ! -r /usr/share/bash-completion/bash_completion ]]; then
                echo "bash-completion is not installed; its part is not run"
                exit 0
            fi
            # shellcheck disable=SC1091
            source /usr/share/bash-completion/bash_completion
        fi
        # shellcheck disable=SC1090
        source "$completion"
        check "a name with a blank stays one candidate" \
            $'photos/wide.txt\nphotos/with space.txt' "vantrope-cli send photos/w"
        check "a folder with a blank, for --dir" 'photos/sub dir' "vantrope-cli receive --dir photos/s"
        check "options" $'--host\n--no-history\n--no-zip\n--port\n--sha256\n--source\n--substitute\n--to' "vantrope-cli send --"
        check "history options" $'--json\n--limit\n--since' "vantrope-cli history --"
        check "commands" 'history' "vantrope-cli hi"
        check "identity command" 'identity' "vantrope-cli id"
        check "peers command and options" 'peers' "vantrope-cli pe"
        check "peers options" $'--json\n--wait' "vantrope-cli peers --"
        check "no value to complete after --to" '' "vantrope-cli send --to d"
        check "receive options" \
            $'--allow\n--allow-plain-from-paired\n--announce\n--collision\n--dir\n--no-history\n--open\n--paired-only\n--pairing\n--port\n--reserve\n--sha256' "vantrope-cli receive --"
        check "pair command and options" 'pair' "vantrope-cli pa"
        check "unpair command" 'unpair' "vantrope-cli un"
        check "unpair offers no file names for PEER" '' "vantrope-cli unpair p"
        check "pair options" $'--host\n--port\n--source\n--to' "vantrope-cli pair --"
        check "collision values" 'keep' "vantrope-cli receive --collision k"
        exit "$failed"
    ) || failed=1
done
exit "$failed"
