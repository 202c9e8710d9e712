#!/usr/bin/env bash
# Fails when a lower folder of src/ includes a header of a folder above it.
# Libraries depend downwards only: gui -> libsync -> resources -> common/csync;
# the plug-ins sit below gui. Inside the user-interface library the code that
# is no window (accounts, folders, scheduling, the shell channel, the server
# requests, the credentials) includes no widget header and nothing of a window
# folder, and the window folders keep to their own rules (below): only app/ and
# mainwindow/ reach the application object and the main window's room.
# Usage: checkincludedirection.sh <src-dir>
set -u
src=${1:?usage: checkincludedirection.sh <src-dir>}
[ -d "$src" ] || { echo "no such folder: $src" >&2; exit 2; }

# folder -> folders it must not include from
declare -A forbidden=(
  [common]="libsync resources gui"
  [csync]="libsync resources gui"
  [libsync]="gui"
  [resources]="libsync gui"
  [plugins]="gui"
)

window_folders="app mainwindow settings activity widgets spaces FoldersGui folderwizard newaccountwizard signin filebrowser admin workspaces qml"
nonwindow_folders="accounts folders scheduling socketapi networkadapters creds"

alternation() { local list; list=$(printf '%s|' "$@"); printf '%s' "${list%|}"; }
windows=$(alternation $window_folders)
include='^[[:space:]]*#[[:space:]]*include[[:space:]]*'

# Each rule: folder below gui/ (or "." for the files at gui/'s root), the kind of
# break, and the pattern of an include line that breaks it.
rules=()
for folder in $nonwindow_folders .; do
  rules+=("$folder|a window include in code that is no window|${include}(<QtWidgets/|<Q[A-Za-z]*(Widget|Dialog|Box|Application)>|\"ui_|\"gui/($windows)/)")
done
# Accounts sit below the folders that sync them and the shell channel.
rules+=("accounts|an account include reaching up to the folders|${include}\"gui/(folders|scheduling|socketapi)/")
# Only the application's own rooms and the program reach the application object.
for folder in $window_folders; do
  case $folder in app|mainwindow) continue ;; esac
  rules+=("$folder|an include of the application object outside app/, mainwindow/ and main/|${include}\"gui/app/")
done
# The main window's rooms are its own: the other windows reach it through the application's.
for folder in $window_folders; do
  case $folder in app|mainwindow|widgets) continue ;; esac
  rules+=("$folder|an include of the main window's room outside app/ and mainwindow/|${include}\"gui/mainwindow/")
done
rules+=("widgets|a shared widget including a window folder|${include}\"gui/($(alternation $(printf '%s\n' $window_folders | grep -vx widgets)))/")
rules+=("filebrowser|an include between the browser, the administration page and workspaces|${include}\"gui/(admin|workspaces)/")
rules+=("admin|an include between the browser, the administration page and workspaces|${include}\"gui/(filebrowser|workspaces)/")
rules+=("workspaces|an include between the browser, the administration page and workspaces|${include}\"gui/(filebrowser|admin)/")

# Known crossings, each with its reason: "<file below gui/>:<included header>".
declare -A allowed=(
  # The translators' language switch needs the widget application object.
  [translations.cpp:QtWidgets/QApplication]=1
  # The account state registers its account with the shell channel, which the folder manager owns.
  [accounts/accountstate.cpp:gui/folders/folderman.h]=1
  [accounts/accountstate.cpp:gui/socketapi/socketapi.h]=1
  # The general page applies a chosen language and look to the running application at once,
  # and opens the log window that the tray object owns.
  [settings/generalsettings.cpp:gui/app/application.h]=1
  [settings/generalsettings.cpp:gui/app/tessaryngui.h]=1
  # The re-authentication prompt shows its page in the account's view, which it finds through the main window.
  [signin/requestauthenticationcontroller.cpp:gui/mainwindow/accountview.h]=1
  [signin/requestauthenticationcontroller.cpp:gui/mainwindow/settingsdialog.h]=1
)
# The browser opens previews, thumbnails and workspace actions from its own menus and rows.
for f in "$src"/gui/filebrowser/*; do
  [ -f "$f" ] || continue
  for h in pavorofilepreview pavoropdfpreview pavorothumbnails pavoroworkspaceactions; do
    allowed["filebrowser/${f##*/}:gui/workspaces/$h.h"]=1
  done
done

status=0
report() { echo "include against the direction of dependencies: $1"; status=1; }

for folder in "${!forbidden[@]}"; do
  [ -d "$src/$folder" ] || continue
  while IFS= read -r hit; do
    [ -n "$hit" ] && report "$hit"
  done < <(grep -rnE --include='*.cpp' --include='*.c' --include='*.h' --include='*.h.in' \
             "${include}[\"<]($(alternation ${forbidden[$folder]}))/" "$src/$folder")
done

if [ -d "$src/gui" ]; then
  for rule in "${rules[@]}"; do
    folder=${rule%%|*}
    rest=${rule#*|}
    what=${rest%%|*}
    pattern=${rest#*|}
    if [ "$folder" = . ]; then
      files=("$src"/gui/*.cpp "$src"/gui/*.h)
    else
      [ -d "$src/gui/$folder" ] || continue
      files=("$src/gui/$folder")
    fi
    while IFS= read -r hit; do
      [ -n "$hit" ] || continue
      file=${hit%%:*}
      file=${file#"$src/gui/"}
      header=$(sed -nE 's/.*include[[:space:]]*[<"]([^>"]+)[>"].*/\1/p' <<<"$hit")
      [ -n "${allowed[$file:$header]:-}" ] && continue
      echo "$what:"
      report "$hit"
    done < <(grep -rnE --include='*.cpp' --include='*.h' "$pattern" "${files[@]}" 2>/dev/null)
  done
fi

if [ $status -eq 0 ]; then
  echo "include direction: no offending line below $src"
fi
exit $status
