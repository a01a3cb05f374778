# zsh -f tests/complete.zsh DIR WORD...: what the zsh completion in DIR offers for the last WORD
# of the command line WORD..., as "[match ...]", each match quoted as compadd inserts it. compinit
# finds the completion by its #compdef line, as an interactive zsh does; compadd and _files are
# stand-ins that note what they are given, filtered by the word being completed.
dir=$1
shift
fpath=($dir $fpath)
autoload -U compinit && compinit -u -d "${TMPDIR:-/tmp}/vendrel-zcompdump-$$"
rm -f "${TMPDIR:-/tmp}/vendrel-zcompdump-$$"
[[ $_comps[$1] == _${1%.exe} ]] || { print "no completion registered for $1"; exit 1 }
typeset -a got
compadd() {
    local -a m
    local a seen=0
    for a in "$@"; do
        (( seen )) && m+=($a)
        [[ $a == -- ]] && seen=1
    done
    for a in $m; do
        [[ $a == ${PREFIX}* ]] && got+=(${(q)a})
    done
}
_files() { got+=(FILES) }
words=("$@")
CURRENT=$#
PREFIX=${words[CURRENT]}
$_comps[$1]
print -r -- "[$got]"
