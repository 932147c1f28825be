# bash completion for parcelix and parcelix-cli.
#
# The commands and their options are read from the program's own help
# ('parcelix-cli --help', 'parcelix-cli COMMAND --help'), so the completion
# follows the program; contact names come from 'parcelix-cli contacts'.
#
# The line up to the cursor is split into words as the shell will split it
# (quotes and backslashes removed), so that 'Bob\ Br', "Bob Br and 'Bob Br
# all stand for the name Bob Br...; what is inserted is quoted again the way
# the word was begun. Options are read as the program reads them: joined
# short options (-qr NAME), a value joined to its option (-rNAME,
# --recipient=NAME), unambiguous abbreviations of long options, and '--'
# ending the options.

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

# What OPTION takes according to the help text $1: its metavariable (NAME,
# FILE, ...), "-" when it takes no value, nothing when the help has no such
# option. A long option may be abbreviated as long as one option matches.
_parcelix_cli_option_value()
{
    awk -v option="$2" '
        /^ / {
            n = 0; value = "-"
            for (i = 1; i <= NF; i++) {
                word = $i; sub(/,$/, "", word)
                if (word ~ /^-/) { names[++n] = word; continue }
                if (word ~ /^[A-Z]+$/) value = word
                break
            }
            for (j = 1; j <= n; j++) {
                if (names[j] == option) { exact = value; found = 1; exit }
                if (option ~ /^--./ && index(names[j], option) == 1) { matches++; prefixed = value }
            }
        }
        END { if (found) print exact; else if (matches == 1) print prefixed }' <<<"$1"
}

# Splits $1, the line up to the cursor, as the shell does: _parcelix_words
# gets the words without their quotes (the last one is the word being
# completed, maybe empty) and _parcelix_quote the quote left open in it.
_parcelix_cli_split()
{
    local line=$1 i c word="" quote="" begun=0
    _parcelix_words=()
    for ((i = 0; i < ${#line}; i++)); do
        c=${line:i:1}
        if [[ $quote == "'" ]]; then
            [[ $c == "'" ]] && quote="" || word+=$c
        elif [[ $quote == '"' ]]; then
            if [[ $c == '"' ]]; then
                quote=""
            elif [[ $c == '\' && ${line:i+1:1} == [\"\\\$\`] ]]; then
                word+=${line:i+1:1}
                ((i++))
            else
                word+=$c
            fi
        elif [[ $c == '\' ]]; then
            word+=${line:i+1:1}
            ((i++))
            begun=1
        elif [[ $c == [\"\'] ]]; then
            quote=$c
            begun=1
        elif [[ $c == [[:space:]] ]]; then
            ((begun)) && _parcelix_words+=("$word")
            word=""
            begun=0
        else
            word+=$c
            begun=1
        fi
    done
    _parcelix_words+=("$word")
    _parcelix_quote=$quote
}

# The word as it is to be inserted: inside the quote it was begun with, else
# with backslashes before every character the shell would take apart.
_parcelix_cli_quoted()
{
    if [[ -n $_parcelix_quote ]]; then
        printf '%s%s%s' "$_parcelix_quote" "$1" "$_parcelix_quote"
    else
        printf '%q' "$1"
    fi
}

# Contact names starting with $2, one a line.
_parcelix_cli_contact_names()
{
    local cli=$1 prefix=$2 name rest
    while IFS=$'\t' read -r name rest; do
        [[ -n $name && $name == "$prefix"* ]] && printf '%s\n' "$name"
    done < <("$cli" contacts 2>/dev/null)
}

# Contacts whose names start with the value $2; each reply begins with $3,
# the part of bash's current word before the value (as in -rBo).
_parcelix_cli_add_contacts()
{
    local cli=$1 value=$2 lead=$3 name
    while IFS= read -r name; do
        COMPREPLY+=("$lead$(_parcelix_cli_quoted "$name")")
    done < <(_parcelix_cli_contact_names "$cli" "$value")
}

# Files (matching the glob $2, when given) and folders; folders only with
# $2 = "/". The value is unquoted; readline quotes what it inserts.
_parcelix_cli_add_files()
{
    local value=$1 pattern=$2 IFS=$'\n'
    compopt -o filenames 2>/dev/null
    if [[ -z $pattern ]]; then
        COMPREPLY+=($(compgen -f -- "$value"))
        return 0
    fi
    COMPREPLY+=($(compgen -d -- "$value"))
    [[ $pattern == / ]] || COMPREPLY+=($(compgen -f -X "!$pattern" -- "$value"))
}

# Completes the value $3 of an option whose metavariable is $2.
_parcelix_cli_add_value()
{
    local cli=$1 kind=$2 value=$3 lead=$4
    case $kind in
    NAME) _parcelix_cli_add_contacts "$cli" "$value" "$lead" ;;
    FOLDER | DIR) [[ -z $lead ]] && _parcelix_cli_add_files "$value" / ;;
    TEXT) ;;
    *) [[ -z $lead ]] && _parcelix_cli_add_files "$value" "" ;;
    esac
}

_parcelix_cli()
{
    local cli=${COMP_WORDS[0]} raw=${COMP_WORDS[COMP_CWORD]}
    COMPREPLY=()
    [[ $cli == "~"* ]] && cli=parcelix-cli
    _parcelix_cli_split "${COMP_LINE:0:COMP_POINT}"
    local -a words=("${_parcelix_words[@]}")
    local last=$((${#words[@]} - 1)) cur=${words[-1]}
    local command="" help="" i j word kind pending="" ended=0 positional=0

    # The command is the first word that is no option.
    for ((i = 1; i < last; i++)); do
        if [[ ${words[i]} != -* ]]; then
            command=${words[i]}
            break
        fi
    done
    if [[ -z $command ]]; then
        if [[ $cur == -* ]]; then
            COMPREPLY=($(compgen -W "--help --version --quiet" -- "$cur"))
        else
            COMPREPLY=($(compgen -W "$(_parcelix_cli_help_words "$cli" commands)" -- "$cur"))
        fi
        return 0
    fi
    help=$("$cli" "$command" --help 2>/dev/null)

    # The words after the command: which are options, which their values,
    # which positional arguments.
    for ((i = i + 1; i < last; i++)); do
        word=${words[i]}
        if [[ -n $pending ]]; then
            pending=""
        elif ((ended)) || [[ $word != -?* ]]; then
            ((positional++))
        elif [[ $word == -- ]]; then
            ended=1
        elif [[ $word == --* ]]; then
            [[ $word != *=* && $(_parcelix_cli_option_value "$help" "$word") == [A-Z]* ]] && pending=$word
        else
            # -qr: flags until one that takes a value, which takes the rest
            # of the word or else the next word.
            for ((j = 1; j < ${#word}; j++)); do
                kind=$(_parcelix_cli_option_value "$help" "-${word:j:1}")
                if [[ $kind == [A-Z]* ]]; then
                    ((j == ${#word} - 1)) && pending=$word
                    break
                fi
            done
        fi
    done

    # The value of an option in the word before, after '=', or joined to a
    # short option.
    if [[ -n $pending ]]; then
        local option=$pending
        [[ $option != --* ]] && option=-${option: -1}
        _parcelix_cli_add_value "$cli" "$(_parcelix_cli_option_value "$help" "$option")" "$cur" ""
        return 0
    fi
    if ((!ended)) && [[ $cur == --*=* ]]; then
        local lead=""
        # bash splits the word at '=' unless COMP_WORDBREAKS lacks it.
        [[ $raw == --* ]] && lead=${cur%%=*}=
        _parcelix_cli_add_value "$cli" "$(_parcelix_cli_option_value "$help" "${cur%%=*}")" "${cur#*=}" "$lead"
        return 0
    fi
    if ((!ended)) && [[ $cur == -[!-]?* ]]; then
        for ((j = 1; j < ${#cur}; j++)); do
            kind=$(_parcelix_cli_option_value "$help" "-${cur:j:1}")
            if [[ $kind == [A-Z]* ]]; then
                ((j < ${#cur} - 1)) && _parcelix_cli_add_value "$cli" "$kind" "${cur:j+1}" "${cur:0:j+1}"
                return 0
            fi
        done
    fi

    if ((!ended)) && [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "$(_parcelix_cli_help_words "$cli" options "$command")" -- "$cur"))
        return 0
    fi

    case $command in
    export | remove)
        if ((positional == 0)); then
            _parcelix_cli_add_contacts "$cli" "$cur" ""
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
        COMPREPLY=($(compgen -W $'--autostart\n--help\n--version' -- "$cur"))
        return 0
    fi
    compopt -o filenames 2>/dev/null
    COMPREPLY=($(compgen -f -- "$cur"))
}

complete -F _parcelix_cli parcelix-cli
complete -F _parcelix parcelix
