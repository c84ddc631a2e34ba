#!/usr/bin/env bash
# What the desktop and the shell read of Quorvel, checked by their own tools: the desktop entry,
# the AppStream data, the manual pages as man renders them, and the completions as bash runs them.
set -euo pipefail
source_dir="$1"
build="$2"
cli="$build/bin/quorvel-cli"
status=0
fail() { echo "$*"; status=1; }

out=$(desktop-file-validate "$source_dir/data/quorvel.desktop" 2>&1) || fail "desktop-file-validate failed"
[ -z "$out" ] || fail "desktop-file-validate: $out"
grep -q '^Exec=quorvel %F$' "$source_dir/data/quorvel.desktop" || fail "the desktop entry does not pass every file with %F"
appstreamcli validate --no-net "$build/metainfo/org.example.quorvel.metainfo.xml" || fail "appstreamcli validate failed"

# Each page renders at 80 columns without a warning, and the CLI's page has every command and
# every option the CLI's help names.
for page in quorvel quorvel-cli; do
  rendered=$(MANWIDTH=80 man -l "$build/man/$page.1.gz" 2>"$build/man/$page.warnings") || fail "man -l $page failed"
  [ ! -s "$build/man/$page.warnings" ] || fail "man -l $page: $(cat "$build/man/$page.warnings")"
  grep -q "^ *$page - " <<<"$rendered" || fail "$page(1) has no name line"
done
rendered=$(MANWIDTH=80 man -l "$build/man/quorvel-cli.1.gz" 2>/dev/null)
for command in $("$cli" --help | sed -n 's/^  \([a-z]\+\) .*/\1/p' | grep -v '^help$'); do
  grep -q "^   $command$" <<<"$rendered" || fail "quorvel-cli(1) has no section for $command"
  for option in $("$cli" help "$command" | sed -n 's/^  \(-[^ ]*\).*/\1/p' | tr -d ,); do
    grep -q -- "$option" <<<"$rendered" || fail "quorvel-cli(1) does not name $option of $command"
  done
done

# The bash completion, as bash-completion loads it.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/songs" && touch "$work/a.lrc"
complete_words() {
  (cd "$work" && bash -c 'source /usr/share/bash-completion/bash_completion; source "$0"
    COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); COMP_LINE="$*"; COMP_POINT=${#COMP_LINE}
    _quorvel_cli; printf "%s\n" "${COMPREPLY[@]}" | sort' "$build/completions/quorvel-cli" "$@")
}
[ "$(complete_words quorvel-cli co)" = "copy" ] || fail "no completion of the command copy"
[ "$(complete_words quorvel-cli tags --legacy-encoding b)" = "big5" ] || fail "no completion of the code page big5"
[ "$(complete_words quorvel-cli move --to s)" = "songs" ] || fail "--to does not complete a folder"
[ "$(complete_words quorvel-cli delete --perm)" = "--permanent" ] || fail "no completion of --permanent"
[ "$(complete_words quorvel-cli insert a.)" = "a.lrc" ] || fail "insert does not complete a file"
[ "$(complete_words quorvel-cli help un)" = "undo" ] || fail "help does not complete a command"
zsh -n "$build/completions/_quorvel-cli" || fail "the zsh completion does not parse"

exit $status
