# bash completion for quenbrel-cli: options, their values, and the files the
# program accepts (by extension, any case) and folders.

_quenbrel_cli_files() {
  local cur=$1 exts=$2 path ext
  local -a found
  mapfile -t found < <(compgen -f -- "$cur")
  for path in "${found[@]}"; do
    if [[ -d $path ]]; then
      COMPREPLY+=("$path")
      continue
    fi
    [[ $exts == any ]] && { COMPREPLY+=("$path"); continue; }
    [[ $path == *.* ]] || continue
    ext=${path##*.}
    [[ " $exts " == *" ${ext,,} "* ]] && COMPREPLY+=("$path")
  done
  compopt -o filenames 2>/dev/null
}

_quenbrel_cli() {
  local cur=${COMP_WORDS[COMP_CWORD]} prev=
  ((COMP_CWORD > 0)) && prev=${COMP_WORDS[COMP_CWORD - 1]}
  # "--format=mp" comes as "--format" "=" "mp" (or "=" alone when empty).
  if [[ $cur == = ]]; then
    cur=
  elif [[ $prev == = ]] && ((COMP_CWORD > 1)); then
    prev=${COMP_WORDS[COMP_CWORD - 2]}
  fi
  COMPREPLY=()

  local options="--format --bitrate --quality --channels --rate --cut --loudness
    --true-peak --album --one-album --replaygain --dest --prefix
    --prefix-number --suffix --suffix-number --no-source-name --digits
    --name-pattern --replace-source --flat --verify --keep-smaller --skip-existing
    --profile --save-profile --jobs --probe --json --quiet --log --help --version"
  local media="3gp 3gpp 3g2 3gp2 asf avi avm avs dat flv f4v mkv mov mp4 m4v
    mp4v mpeg mpg divx xvid dvx mjp nsv ogm rm rmvb tp ts vob wmv webm vp6 vp7
    mp3 wma ogg m4a wav aac amr flac mp4a opus"
  media=$(echo $media)

  case $prev in
    -f | --format)
      mapfile -t COMPREPLY < <(compgen -W "original mp3 ogg aac wma amr opus flac m4a" -- "$cur")
      return ;;
    -c | --channels)
      mapfile -t COMPREPLY < <(compgen -W "original mono stereo" -- "$cur")
      return ;;
    -r | --rate)
      mapfile -t COMPREPLY < <(compgen -W "original 8000 11025 16000 22050 24000 32000 44100 48000" -- "$cur")
      return ;;
    -o | --dest)
      mapfile -t COMPREPLY < <(compgen -d -- "$cur")
      compopt -o filenames 2>/dev/null
      return ;;
    --profile | --save-profile)
      _quenbrel_cli_files "$cur" acp
      return ;;
    --log)
      _quenbrel_cli_files "$cur" any
      return ;;
    --loudness)
      mapfile -t COMPREPLY < <(compgen -W "off -16 -14 -23" -- "$cur")
      return ;;
    --replaygain)
      mapfile -t COMPREPLY < <(compgen -W "track album" -- "$cur")
      return ;;
    -Q | --quality)
      mapfile -t COMPREPLY < <(compgen -W "0 1 2 3 4 5 6 7 8 9 10" -- "$cur")
      return ;;
    -b | --bitrate | -j | --jobs | --cut | --true-peak | --prefix | --prefix-number | --suffix | \
      --suffix-number | --digits | --name-pattern)
      return ;;
  esac

  # Options until "--"; after it, only files.
  local i
  for ((i = 1; i < COMP_CWORD; i++)); do
    [[ ${COMP_WORDS[i]} == -- ]] && { _quenbrel_cli_files "$cur" "$media"; return; }
  done
  if [[ $cur == -* ]]; then
    mapfile -t COMPREPLY < <(compgen -W "$options" -- "$cur")
    return
  fi
  _quenbrel_cli_files "$cur" "$media"
}

complete -F _quenbrel_cli quenbrel-cli
