# Bash completion for halvane: options, their values, and files or folders.
_halvane() {
  local cur prev
  cur=${COMP_WORDS[COMP_CWORD]}
  prev=${COMP_CWORD:+${COMP_WORDS[COMP_CWORD-1]}}
  case $prev in
    -T|--format)
      COMPREPLY=($(compgen -W "svg json tsv csv html png pdf" -- "$cur"))
      return ;;
    -I|--input-format)
      COMPREPLY=($(compgen -W "auto json csv tsv newick dir paths du krona" -- "$cur"))
      return ;;
    --branch-values)
      COMPREPLY=($(compgen -W "remainder total" -- "$cur"))
      return ;;
    --sort)
      COMPREPLY=($(compgen -W "size name input change" -- "$cur"))
      return ;;
    --weight)
      COMPREPLY=($(compgen -W "value size length none" -- "$cur"))
      return ;;
    --color-by)
      COMPREPLY=($(compgen -W "branch depth items" -- "$cur"))
      return ;;
    --theme)
      COMPREPLY=($(compgen -W "light dark" -- "$cur"))
      return ;;
    --background)
      COMPREPLY=($(compgen -W "auto none" -- "$cur"))
      return ;;
    -o|--output)
      compopt -o filenames 2>/dev/null
      COMPREPLY=($(compgen -f -- "$cur"))
      return ;;
    --plugins)
      compopt -o filenames 2>/dev/null
      COMPREPLY=($(compgen -d -- "$cur"))
      return ;;
    --ring-width|--ring-gap|--max-depth|--depth|--group-below|--tree|-s|--size|--title|--unit|-j|--jobs|--start-angle|--fields|--id|--parent|--name|--delimiter|--levels|--path-column|--path-sep)
      return ;;
  esac
  if [[ $cur == -* ]]; then
    COMPREPLY=($(compgen -W "-h --help --version --compare -o --output -T --format -I --input-format
      --weight --equal-width --ring-width --ring-gap --sort --max-depth --depth --group-below --tree
      -x --one-file-system --apparent-size -j --jobs --si -s --size --plugins --list-plugins --title
      --unit --legend --start-angle --counterclockwise --color-by --theme --background --fields
      --id --parent --name --delimiter --levels --path-column --path-sep --branch-values
      -q --quiet" -- "$cur"))
    return
  fi
  compopt -o filenames 2>/dev/null
  COMPREPLY=($(compgen -f -- "$cur"))
}
complete -F _halvane halvane
