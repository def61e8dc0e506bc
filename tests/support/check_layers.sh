#!/usr/bin/env bash
# check_layers.sh <source dir>: the include rules the targets cannot enforce by
# themselves. Names every offending line and fails when there is one.
#  - Only windows (widgets/ and every ui/ folder) and the client's entry (app/) include
#    a window header (w*.h).
#  - The wire and the logic include no Widgets or WebEngine header in any spelling
#    (Qt's include root would let <QtWidgets/...> through).
#  - The wire includes nothing of the logic or the windows.
#  - The wire and the logic call no method by its name (QMetaObject::invokeMethod with a
#    string).
set -uo pipefail
src=${1:?source dir}/src
status=0
report() { echo "$1: $2"; status=1; }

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

[ $status -eq 0 ] && echo "layers: every include keeps its layer"
exit $status
