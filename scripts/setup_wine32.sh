#!/usr/bin/env bash
# Lets the shipped 32-bit Windows program run here: Debian's 32-bit Wine (wine32:i386)
# and, where the kernel does not run 32-bit x86 code itself, qemu's user-mode emulator
# registered for i386 ELF programs. Bookworm's qemu-i386 (7.2) cannot carry 32-bit Wine,
# so the emulator comes from the release's backports suite, pinned so that nothing else
# does (qemu-user-static is there a transitional package for qemu-user, whose programs
# are static, and qemu-user-binfmt). Safe to run again: each step acts only when its
# result is missing.
set -euo pipefail

codename=$(. /etc/os-release && echo "$VERSION_CODENAME")
backports=$codename-backports
sources_file=/etc/apt/sources.list.d/raviriz32-backports.sources
pin_file=/etc/apt/preferences.d/raviriz32-backports
binfmt=/proc/sys/fs/binfmt_misc
emulator=/usr/bin/qemu-i386-static
emulator_packages="qemu-user-static qemu-user qemu-user-binfmt"
# i386 ELF executables and shared objects; the F flag opens the emulator once, at
# registration, so it also serves programs in other mount namespaces.
magic='\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00'
mask='\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff'
registration=":qemu-i386:M::$magic:$mask:$emulator:F"

export DEBIAN_FRONTEND=noninteractive
apt_install() { apt-get install -y -qq --no-install-recommends "$@"; }
installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'; }

# The machine's own stanza (deb822) or line (one-line format) for the release, with the
# suite changed to backports: same mirror, same keyring and options.
backports_source() {
  local file
  for file in /etc/apt/sources.list.d/*.sources; do
    [[ -f $file && $file != "$sources_file" ]] || continue
    awk -v suite="$codename" -v backports="$backports" '
      function flush() {
        if (is_deb && has_suite && enabled) {
          sub(/\nSuites:[^\n]*/, "\nSuites: " backports, stanza)
          printf "%s", substr(stanza, 2); found = 1; exit
        }
        stanza = ""; is_deb = has_suite = 0; enabled = 1
      }
      BEGIN { enabled = 1 }
      /^#/ { next }
      /^[ \t]*$/ { flush(); next }
      {
        stanza = stanza "\n" $0
        field = tolower($1)
        if (field == "types:") for (i = 2; i <= NF; i++) if ($i == "deb") is_deb = 1
        if (field == "suites:") for (i = 2; i <= NF; i++) if ($i == suite) has_suite = 1
        if (field == "enabled:" && tolower($2) == "no") enabled = 0
      }
      END { if (!found) flush(); exit !found }' "$file" && return
  done
  for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [[ -f $file ]] || continue
    # deb [options] URI suite components...
    awk -v suite="$codename" -v backports="$backports" '
      $1 != "deb" { next }
      {
        at = 2
        if ($2 ~ /^\[/) while ($at !~ /\]$/) at++
        if ($(at + 2) == suite) { $(at + 2) = backports; print; found = 1; exit }
      }
      END { exit !found }' "$file" && return
  done
  return 1
}

backports_configured() {
  grep -rqsw -- "$backports" /etc/apt/sources.list /etc/apt/sources.list.d/
}

add_backports() {
  if ! backports_configured; then
    local source
    if ! source=$(backports_source); then
      echo "setup: no apt source for $codename to add $backports from" >&2
      exit 1
    fi
    if [[ $source == deb\ * ]]; then
      printf '%s\n' "$source" >"${sources_file%.sources}.list"
    else
      printf '%s\n' "$source" >"$sources_file"
    fi
    echo "setup: added $backports from the machine's own mirror"
  fi
  # Everything else from backports stays out, even as a dependency.
  cat >"$pin_file" <<EOF
Package: *
Pin: release n=$backports
Pin-Priority: -1

Package: $emulator_packages
Pin: release n=$backports
Pin-Priority: 500
EOF
}

runs_i386() { /lib/ld-linux.so.2 --version >/dev/null 2>&1; }
registered() { mountpoint -q "$binfmt" && [[ -e $binfmt/qemu-i386 ]]; }

if ! dpkg --print-foreign-architectures | grep -qx i386; then
  dpkg --add-architecture i386
fi
# The 32-bit C library first: its loader tells whether the kernel runs 32-bit code.
if ! installed libc6:i386; then
  apt-get update -qq
  apt_install libc6:i386
fi

if registered || ! runs_i386; then
  add_backports
  policy=$(apt-cache policy qemu-user-static)
  if ! grep -q "$backports" <<<"$policy" || [[ $(awk '/Installed:/ { print $2 }' <<<"$policy") \
      != $(awk '/Candidate:/ { print $2 }' <<<"$policy") ]]; then
    echo "setup: installing qemu-user-static from $backports"
    apt-get update -qq
    apt_install qemu-user-static
  fi
  mountpoint -q "$binfmt" || mount -t binfmt_misc binfmt_misc "$binfmt"
  if ! registered; then
    printf '%s' "$registration" >"$binfmt/register"
    echo "setup: registered $emulator for i386 programs"
  fi
  runs_i386 || { echo "setup: i386 programs still do not run" >&2; exit 1; }
fi

if ! installed wine32:i386; then
  echo "setup: installing wine32:i386"
  apt_install wine32:i386
fi
