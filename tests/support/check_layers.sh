#!/usr/bin/env bash
# check_layers.sh <source dir>: the include and tidiness rules the targets cannot enforce
# by themselves. Names every offending line and fails when there is one.
#  - Only windows (widgets/ and every ui/ folder) and the client's entry (app/) include
#    a window header (w*.h).
#  - The wire and the logic include no Widgets or WebEngine header in any spelling
#    (Qt's include root would let <QtWidgets/...> through).
#  - The wire includes nothing of the logic or the windows.
#  - The wire and the logic call no method by its name (QMetaObject::invokeMethod with a
#    string) and connect nothing by name (SIGNAL/SLOT).
#  - The logic's subsystems include downward in the build order below. The network
#    object's own files (network/knetwork*) own every service and may include any of
#    them; any other upward include stands, with its reason, in layers_allowed.txt beside
#    this script. An include not listed fails, and so does a listed one that is gone:
#    the list only shrinks. No two subsystems include each other both ways outside the
#    network object's files, but for the few pairs listed below (a list that only shrinks).
#  - The network object's header (network/knetwork.h) is in at most 18 % of the source
#    files, and no header outside the network object's includes it.
#  - Time comes from the clock (core/kclock): no direct read of the system's date or time.
#  - Every C++ file keeps .clang-format's style, and every header of a subsystem is named
#    in its folder's README (by file or class name).
set -uo pipefail
root=${1:?source dir}
src=$root/src
status=0
report() { echo "$1: $2"; status=1; }

# The build order of the logic's subsystems, lowest first.
order=(platform core network users shares transfers mainwindow chat blog media profiles)

while IFS= read -r line; do
  report "window header outside the windows" "$line"
done < <(grep -rnE '^\s*#\s*include\s*"([a-z]+/)*w[a-z0-9]*\.h"' "$src" --include='*.h' --include='*.cpp' \
           | grep -vE "^$src/(widgets/|[a-z]+/ui/)")

while IFS= read -r line; do
  report "Widgets or WebEngine in the wire or the logic" "$line"
done < <(grep -rnE '^\s*#\s*include\s*<(QtWidgets|QtWebEngine[A-Za-z]*)/|^\s*#\s*include\s*<Q(Widget|Application|Dialog|MessageBox|WebEngineView|Action|Menu|Label|PushButton|LineEdit|FileIconProvider)>' \
           "$src" --include='*.h' --include='*.cpp' | grep -vE "^$src/(widgets/|[a-z]+/ui/)")

while IFS= read -r line; do
  report "the wire includes a file above it" "$line"
done < <(grep -rnE '^\s*#\s*include\s*"' "$src/network/wire" \
           | grep -vE '#\s*include\s*"(network/wire/|core/klog\.h|core/kclock\.h)')

# The logic calls no slot by its name: a name the compiler cannot check slips past every
# rule above (a view's slot reached as "edit"). Statements are read whole, across lines.
while IFS= read -r line; do
  report "a method called by name in the logic" "$line"
done < <(find "$src" -name '*.cpp' -o -name '*.h' | grep -vE "^$src/(widgets/|[a-z]+/ui/)" | sort \
           | xargs awk 'FNR == 1 { open = 0 }
                        /invokeMethod[[:space:]]*\(/ { open = 1; text = ""; at = FNR }
                        open { text = text $0 }
                        open && /;/ { open = 0
                          if (text ~ /invokeMethod[[:space:]]*\([^,]*,[[:space:]]*"/) print FILENAME ":" at ": " text }')

# Nor connects by name: SIGNAL() and SLOT() strings fail only at run time.
while IFS= read -r line; do
  report "a connection by name in the logic" "$line"
done < <(grep -rnE '\b(SIGNAL|SLOT)[[:space:]]*\(' "$src" --include='*.h' --include='*.cpp' \
           | grep -vE "^$src/(widgets/|[a-z]+/ui/)")

# Upward includes among the logic's files: "file included" pairs, paths under src/. The
# wire's files (network/wire/, core/klog, core/kclock) stand below every subsystem, and
# the windows above all of them.
upward=$(cd "$src" && grep -rnoE '^\s*#\s*include\s*"[a-z]+/[a-z0-9_/]+\.h"' --include='*.h' --include='*.cpp' . \
  | sed -E 's|^\./||; s|:[0-9]+:\s*#\s*include\s*"| |; s|"$||' \
  | grep -vE '^(widgets/|[a-z]+/ui/|network/wire/|core/klog\.|core/kclock\.)' \
  | grep -vE ' (widgets/|[a-z]+/ui/|network/wire/|core/klog\.h$|core/kclock\.h$)' \
  | awk -v order="${order[*]}" '{
      n = split(order, o, " "); for (i = 1; i <= n; i++) rank[o[i]] = i
      split($1, f, "/"); split($2, t, "/")
      if ((f[1] in rank) && (t[1] in rank) && rank[t[1]] > rank[f[1]]) print $1, $2
    }' | sort -u)
allowed=$(grep -vE '^\s*(#|$)' "$root/tests/support/layers_allowed.txt" | awk '{print $1, $2}' | sort -u)
while IFS= read -r pair; do
  [ -n "$pair" ] || continue
  if [[ $pair =~ ^network/knetwork[^/]*\  ]]; then
    echo "upward, the network object's own: $pair"
  elif grep -qxF "$pair" <<<"$allowed"; then
    echo "upward, listed: $pair"
  else
    report "upward include not in tests/support/layers_allowed.txt" "$pair"
  fi
done <<<"$upward"
while IFS= read -r pair; do
  [ -n "$pair" ] || continue
  grep -qxF "$pair" <<<"$upward" || report "listed in layers_allowed.txt but gone (strike it)" "$pair"
done <<<"$allowed"
grep -vE '^\s*(#|$)' "$root/tests/support/layers_allowed.txt" | awk 'NF < 3 {print}' | while IFS= read -r line; do
  echo "an allowed upward include without its reason: $line"; done | grep . && status=1

# Subsystems that include each other both ways, the network object's own files aside: the
# upward side is for the network object (or an interface, a signal) to carry. The pairs
# that stand for now are below, lower first; a new pair fails, and so does a listed pair
# that is gone, so the list only shrinks. The wire's files (core/klog, core/kclock) stand
# below every subsystem: the platform's log lines make no pair with core.
pairs_allowed=(network:users)
pairs=$(cd "$src" && grep -rnoE '^\s*#\s*include\s*"[a-z]+/[a-z0-9_/]+\.h"' --include='*.h' --include='*.cpp' . \
  | sed -E 's|^\./||; s|:[0-9]+:\s*#\s*include\s*"| |; s|"$||' \
  | grep -vE '^(widgets/|[a-z]+/ui/|network/wire/|core/klog\.|core/kclock\.|network/knetwork[^/]*\.)' \
  | grep -vE ' (widgets/|[a-z]+/ui/|network/wire/|core/klog\.h$|core/kclock\.h$)' \
  | awk -v order="${order[*]}" '{
      n = split(order, o, " "); for (i = 1; i <= n; i++) rank[o[i]] = i
      split($1, f, "/"); split($2, t, "/")
      if ((f[1] in rank) && (t[1] in rank) && f[1] != t[1]) count[f[1] ":" t[1]]++
    }
    END { for (k in count) { split(k, s, ":")
      if (rank[s[1]] < rank[s[2]] && ((s[2] ":" s[1]) in count))
        print k, count[s[2] ":" s[1]], count[k] } }' | sort)
while IFS=' ' read -r pair down up; do
  [ -n "$pair" ] || continue
  if printf '%s\n' "${pairs_allowed[@]}" | grep -qxF "$pair"; then
    echo "both ways, listed: ${pair/:/ <-> } ($down down, $up up)"
  else
    report "subsystems include each other both ways" "${pair/:/ <-> } ($down down, $up up)"
  fi
done <<<"$pairs"
for pair in "${pairs_allowed[@]}"; do
  grep -q "^$pair " <<<"$pairs" || report "a both-way pair listed in check_layers.sh but gone (strike it)" "$pair"
done

# The network object is the hub every service hangs from; a file that needs one or two
# services takes them from KCurrentNetwork, KNetworkServices or KMainServices. Its header
# stays in at most hub_limit % of the source files, and no other header passes it on.
hub_limit=18
hub_files=$(grep -rlE '^\s*#\s*include\s*"network/knetwork\.h"' "$src" --include='*.cpp' | wc -l)
all_files=$(find "$src" -name '*.cpp' | wc -l)
echo "network/knetwork.h: in $hub_files of $all_files source files ($((100 * hub_files / all_files)) %, at most $hub_limit %)"
[ $((100 * hub_files)) -le $((hub_limit * all_files)) ] \
  || report "the network object's header in more than $hub_limit % of the source files" "$hub_files of $all_files"
while IFS= read -r line; do
  report "a header that passes the network object's header on" "$line"
done < <(grep -rnE '^\s*#\s*include\s*"network/knetwork\.h"' "$src" --include='*.h' | grep -vE "^$src/network/knetwork[^/]*\.h:")

while IFS= read -r line; do
  report "the system's clock read past core/kclock" "$line"
done < <(grep -rnE 'Q(Date|Time|DateTime)::current[A-Za-z]*\(' "$src" "$root/app" --include='*.h' --include='*.cpp' \
           | grep -vE "^$src/core/kclock\.(h|cpp):")

for dir in "$src"/*/; do
  sub=$(basename "$dir")
  headers=$(find "$dir" -name '*.h' -printf '%f\n' | sed 's/\.h$//' | sort -u)
  [ -n "$headers" ] || continue
  named=$(grep -oiwF -f <(echo "$headers") "$dir/README.md" 2>/dev/null | tr 'A-Z' 'a-z' | sort -u)
  for h in $(comm -23 <(echo "$headers") <(echo "$named")); do
    report "header not named in its subsystem's README" "$(cd "$dir" && find . -name "$h.h" | sed "s|^\.|src/$sub|") (src/$sub/README.md)"
  done
done

if command -v clang-format >/dev/null; then
  drift=$(cd "$root" && find src app server tests tools fuzz bench -name '*.cpp' -o -name '*.h' 2>/dev/null \
            | xargs -P 4 -n 64 clang-format --dry-run --Werror 2>&1 | grep -oE '^[^:]+\.(cpp|h):' | sort -u)
  for f in $drift; do report "drifted from .clang-format (clang-format -i)" "${f%:}"; done
else
  report "clang-format missing" "scripts/install-deps.sh installs it"
fi

[ $status -eq 0 ] && echo "layers: every include keeps its layer, the clock and the house style"
exit $status
