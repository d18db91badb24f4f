# bash completion of zwr-route: its options (read from its own --help, so the
# list never differs from what the program takes), their values, and place
# names from the planner's completion list (zwr-route --list), in the data
# directory that --data on the line names. Installed by the package into
# share/bash-completion/completions/zwr-route.

_zwr_route() {
    local cur prev words cword
    if declare -F _init_completion >/dev/null; then
        _init_completion -n = || return
    else
        cur=${COMP_WORDS[COMP_CWORD]}
        prev=${COMP_WORDS[COMP_CWORD - 1]}
        words=("${COMP_WORDS[@]}")
        cword=$COMP_CWORD
    fi
    local program=${words[0]}

    # The data directory the line asks for, for the place names.
    local data=() i
    for ((i = 1; i < cword; i++)); do
        case ${words[i]} in
            --data) data=(--data "${words[i + 1]}") ;;
            --data=*) data=(--data "${words[i]#--data=}") ;;
        esac
    done

    # An option's value: "--format json", "--format=json" kept whole (with
    # bash-completion's _init_completion), or split at "=" by bash itself.
    local value=$cur option=$prev prefix=
    if [[ $cur == --*=* ]]; then
        option=${cur%%=*}
        value=${cur#*=}
        prefix=$option=
    elif [[ $prev == = ]] && ((cword >= 2)); then
        option=${words[cword - 2]}
    elif [[ $cur == = ]]; then
        value=
    fi
    local IFS=$'\n' values=
    case $option in
        --criterion) values=$'time\ndistance\ncost' ;;
        --detail | --mode) values=$'0\n1\n2' ;;
        --format) values=$'text\njson\ngpx\ngeojson' ;;
        --data) COMPREPLY=($(compgen -d -- "$value")) ;;
        --divisor | --list) ;;
        *) option= ;;
    esac
    if [[ $option ]]; then
        [[ $values ]] && COMPREPLY=($(compgen -W "$values" -- "$value"))
        [[ $prefix ]] && COMPREPLY=("${COMPREPLY[@]/#/$prefix}")
        return
    fi

    if [[ $cur == -* ]]; then
        local options
        options=$("$program" --help 2>/dev/null | grep -oE -- '--[a-z][a-z-]*' | sort -u)
        COMPREPLY=($(compgen -W "$options" -- "$cur"))
        return
    fi

    # Place names: the name the planner's list stands on for the text (found
    # whatever its case and accents) and the names after it that begin with
    # the text, without the list's markers (+ villages, * towns: the plain
    # names find the same places), quoted for the shell.
    local name names=() first=1
    while IFS= read -r name; do
        name=${name#[+*]}
        if ((first)) || [[ ${name,,} == "${cur,,}"* ]]; then
            names+=("$(printf '%q' "$name")")
        fi
        first=0
    done < <("$program" "${data[@]}" --list "$cur" 2>/dev/null)
    COMPREPLY=("${names[@]}")
}
complete -F _zwr_route zwr-route
