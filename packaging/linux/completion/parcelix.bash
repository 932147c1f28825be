# bash completion for parcelix and parcelix-cli.
#
# The commands and their options are read from the program's own help
# ('parcelix-cli --help', 'parcelix-cli COMMAND --help'), so the completion
# follows the program; contact names come from 'parcelix-cli contacts'.

# The words of a help text's section ("commands:", "options:") that start a line.
_parcelix_cli_help_words()
{
    local cli=$1 section=$2
    shift 2
    "$cli" "$@" --help 2>/dev/null | awk -v section="$section" '
        tolower($0) ~ "^" section ":" { inside = 1; next }
        /^[^ ]/ { inside = 0 }
        inside && section == "commands" && $1 ~ /^[a-z]/ { print $1 }
        inside && section == "options" {
            for (i = 1; i <= NF; i++) {
                word = $i; sub(/,$/, "", word)
                if (word ~ /^-/) print word; else break
            }
        }'
}

# The metavariable an option takes in COMMAND's help ("" when it takes none).
_parcelix_cli_option_value()
{
    local cli=$1 command=$2 option=$3
    "$cli" "$command" --help 2>/dev/null | awk -v option="$option" '
        /^ / {
            found = 0
            for (i = 1; i <= NF; i++) {
                word = $i; sub(/,$/, "", word)
                if (word ~ /^-/) { if (word == option) found = 1; continue }
                if (found && word ~ /^[A-Z]+$/) print word
                break
            }
            if (found) exit
        }'
}

# Contact names starting with $1, one a line.
_parcelix_cli_contact_names()
{
    local cli=$1 prefix=$2 name rest
    while IFS=$'\t' read -r name rest; do
        [[ -n $name && $name == "$prefix"* ]] && printf '%s\n' "$name"
    done < <("$cli" contacts 2>/dev/null)
}

_parcelix_cli_add_contacts()
{
    local cli=$1 cur=$2 quote="" name
    # A name begun with a quote is completed inside the quote, else escaped.
    if [[ $cur == [\"\']* ]]; then
        quote=${cur:0:1}
        cur=${cur:1}
    fi
    while IFS= read -r name; do
        if [[ -n $quote ]]; then
            COMPREPLY+=("$quote$name$quote")
        else
            COMPREPLY+=("$(printf '%q' "$name")")
        fi
    done < <(_parcelix_cli_contact_names "$cli" "$cur")
}

# Files (matching the glob $2, when given) and folders; folders only with $2 = "/".
_parcelix_cli_add_files()
{
    local cur=$1 pattern=$2 IFS=$'\n'
    compopt -o filenames 2>/dev/null
    if [[ -z $pattern ]]; then
        COMPREPLY+=($(compgen -f -- "$cur"))
        return 0
    fi
    COMPREPLY+=($(compgen -d -- "$cur"))
    [[ $pattern == / ]] || COMPREPLY+=($(compgen -f -X "!$pattern" -- "$cur"))
}

_parcelix_cli()
{
    local cli=${COMP_WORDS[0]} cur=${COMP_WORDS[COMP_CWORD]}
    local prev=${COMP_WORDS[COMP_CWORD - 1]} command="" i word positional=0
    COMPREPLY=()
    [[ $cli == "~"* ]] && cli=parcelix-cli
    for ((i = 1; i < COMP_CWORD; i++)); do
        word=${COMP_WORDS[i]}
        if [[ -z $command ]]; then
            [[ $word != -* ]] && command=$word
        fi
    done

    if [[ -z $command ]]; then
        if [[ $cur == -* ]]; then
            COMPREPLY=($(compgen -W "--help --version" -- "$cur"))
        else
            COMPREPLY=($(compgen -W "$(_parcelix_cli_help_words "$cli" commands)" -- "$cur"))
        fi
        return 0
    fi

    # The value of an option: its metavariable says what it is.
    if [[ $prev == -* ]]; then
        case $(_parcelix_cli_option_value "$cli" "$command" "$prev") in
        NAME) _parcelix_cli_add_contacts "$cli" "$cur"; return 0 ;;
        FOLDER | DIR) _parcelix_cli_add_files "$cur" /; return 0 ;;
        TEXT) return 0 ;;
        "") ;;
        *) _parcelix_cli_add_files "$cur" ""; return 0 ;;
        esac
    fi

    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "$(_parcelix_cli_help_words "$cli" options "$command")" -- "$cur"))
        return 0
    fi

    # Which positional argument this is, past the command and the options' values.
    local seen_command=0
    for ((i = 1; i < COMP_CWORD; i++)); do
        word=${COMP_WORDS[i]}
        if ((!seen_command)); then
            [[ $word == "$command" ]] && seen_command=1
            continue
        fi
        if [[ $word == -* ]]; then
            [[ -n $(_parcelix_cli_option_value "$cli" "$command" "$word") ]] && ((i++))
            continue
        fi
        ((positional++))
    done
    case $command in
    export | remove)
        if ((positional == 0)); then
            _parcelix_cli_add_contacts "$cli" "$cur"
        else
            _parcelix_cli_add_files "$cur" ""
        fi
        ;;
    import) _parcelix_cli_add_files "$cur" "*.[pP][xX][aA][kK]" ;;
    decrypt | list | info) _parcelix_cli_add_files "$cur" "*.[pP][xX][aA]" ;;
    restore) _parcelix_cli_add_files "$cur" "*.[pP]12" ;;
    init | contacts | protect-key) ;;
    *) _parcelix_cli_add_files "$cur" "" ;;
    esac
    return 0
}

_parcelix()
{
    local cur=${COMP_WORDS[COMP_CWORD]} IFS=$'\n'
    COMPREPLY=()
    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "--autostart" -- "$cur"))
        return 0
    fi
    compopt -o filenames 2>/dev/null
    COMPREPLY=($(compgen -f -- "$cur"))
}

complete -F _parcelix_cli parcelix-cli
complete -F _parcelix parcelix
