#!/usr/bin/env bash
# Refreshes the client's translation sources from the code: run it whenever a
# translatable text changes, and commit the .ts files it touched.
#   scripts/update-translations.sh
# Texts that left the code are dropped (no obsolete entries). client_en_US only
# carries the "%n" texts: their English singular and plural forms are written
# here from the "(s)" in the source text, or from the plural word of a text
# without one (the table below), so that English counts read right.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
dir="$root/src/resources/translations"
lupdate=$(command -v lupdate6 || command -v /usr/lib/qt6/bin/lupdate || true)
[ -x "$lupdate" ] || { echo "lupdate of Qt 6 not found: run scripts/install-deps.sh" >&2; exit 1; }

cd "$root"
common=(-no-obsolete -locations relative -extensions cpp,h,qml,ui src)
"$lupdate" "${common[@]}" -ts "$dir/client_km.ts" "$dir/client_zh_CN.ts"
"$lupdate" "${common[@]}" -pluralonly -ts "$dir/client_en_US.ts"

python3 - "$dir/client_en_US.ts" <<'PY'
import re, sys
import xml.etree.ElementTree as ET

# Plural words of source texts that are already written in the plural.
singular_of = {'entries': 'entry'}

def english_forms(source):
    if '(s)' in source:
        return re.sub(r'\(s\)', '', source), re.sub(r'\(s\)', 's', source)
    singular = source
    for plural_word, singular_word in singular_of.items():
        singular = re.sub(r'\b%s\b' % plural_word, singular_word, singular)
    return singular, source

path = sys.argv[1]
tree = ET.parse(path)
changed = False
for message in tree.iter('message'):
    if message.get('numerus') != 'yes':
        continue
    translation = message.find('translation')
    if translation is None or translation.get('type') != 'unfinished':
        continue
    singular, plural = english_forms(message.findtext('source'))
    for form in list(translation):
        translation.remove(form)
    for text in (singular, plural):
        ET.SubElement(translation, 'numerusform').text = text
    del translation.attrib['type']
    changed = True
if changed:
    ET.indent(tree, space='    ')
    with open(path, 'wb') as out:
        out.write(b'<?xml version="1.0" encoding="utf-8"?>\n<!DOCTYPE TS>\n')
        tree.write(out, encoding='utf-8', xml_declaration=False)
        out.write(b'\n')
PY
