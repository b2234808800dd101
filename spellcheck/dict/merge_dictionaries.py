#!/usr/bin/env python3
"""Merges two hunspell dictionaries into one affix file and one word list.

Both Debian dictionaries name their affix classes with single characters and
reuse the same letters (A-Z) for unrelated rules, so a plain concatenation
mixes Russian endings into English words and the other way round. The merge
switches to numeric flags and gives each language its own range; every
directive that names flags (NOSUGGEST, ONLYINCOMPOUND, COMPOUNDRULE, ...) is
renamed the same way. Directives that are not about flags (REP, ICONV,
WORDCHARS, BREAK, ...) are kept from whichever language has them.

usage: merge_dictionaries.py OUT_AFF OUT_DIC BASE1 [BASE2 ...]
where BASE is a path without extension (for example /usr/share/hunspell/ru_RU).
"""
import sys

# Directives whose single argument is a flag.
FLAG_DIRECTIVES = {
    "NOSUGGEST", "ONLYINCOMPOUND", "COMPOUNDFLAG", "COMPOUNDBEGIN",
    "COMPOUNDMIDDLE", "COMPOUNDEND", "COMPOUNDPERMITFLAG", "COMPOUNDFORBIDFLAG",
    "FORBIDDENWORD", "KEEPCASE", "NEEDAFFIX", "CIRCUMFIX", "FORCEUCASE",
    "WARN", "SUBSTANDARD", "LEMMA_PRESENT", "PSEUDOROOT", "COMPOUNDROOT",
}
# Table directives: a header "NAME count" followed by count lines "NAME ...".
TABLE_DIRECTIVES = {"REP", "ICONV", "OCONV", "BREAK", "MAP", "PHONE",
                    "CHECKCOMPOUNDPATTERN", "COMPOUNDRULE"}
# Directives kept once (the first language that has them wins).
SINGLE_DIRECTIVES = {"WORDCHARS", "COMPOUNDMIN", "KEY", "LANG", "IGNORE",
                     "MAXNGRAMSUGS", "NOSPLITSUGS", "ONLYMAXDIFF", "MAXDIFF",
                     "COMPOUNDWORDMAX", "CHECKSHARPS", "FULLSTRIP"}
BLOCK = 1000  # flag numbers of language k are k*BLOCK+1 ...


class Language:
    def __init__(self, index, base):
        self.index = index
        self.base = base
        self.flags = {}

    def flag(self, ch):
        if ch not in self.flags:
            self.flags[ch] = (self.index + 1) * BLOCK + len(self.flags) + 1
        return self.flags[ch]

    def flag_list(self, text):
        return ",".join(str(self.flag(c)) for c in text)


def read_lines(path):
    with open(path, encoding="utf-8") as f:
        return [line.rstrip("\n").rstrip("\r") for line in f]


def check_encoding(lang, lines):
    for line in lines:
        parts = line.split()
        if parts and parts[0] == "SET":
            if parts[1].upper() != "UTF-8":
                sys.exit(f"{lang.base}.aff: encoding {parts[1]} is not UTF-8")
            return
    sys.exit(f"{lang.base}.aff: no SET line")


def merge_aff(langs):
    try_chars = []
    singles = {}
    tables = {}
    affixes = []
    flag_lines = []
    for lang in langs:
        lines = read_lines(lang.base + ".aff")
        check_encoding(lang, lines)
        i = 0
        while i < len(lines):
            parts = lines[i].split()
            i += 1
            if not parts or parts[0].startswith("#"):
                continue
            name = parts[0]
            if name == "SET":
                continue
            if name == "FLAG":
                sys.exit(f"{lang.base}.aff: FLAG {parts[1]} is not supported")
            if name == "TRY":
                for c in parts[1]:
                    if c not in try_chars:
                        try_chars.append(c)
            elif name in ("PFX", "SFX"):
                count = int(parts[3])
                header = f"{name} {lang.flag(parts[1])} {parts[2]} {count}"
                rules = []
                for _ in range(count):
                    rule = lines[i].split()
                    i += 1
                    add = rule[3]
                    if "/" in add:
                        word, cont = add.split("/", 1)
                        add = word + "/" + lang.flag_list(cont)
                    rules.append(" ".join([name, str(lang.flag(parts[1])), rule[2], add] + rule[4:]))
                affixes.append([header] + rules)
            elif name in TABLE_DIRECTIVES and len(parts) == 2 and parts[1].isdigit():
                count = int(parts[1])
                rows = []
                for _ in range(count):
                    row = lines[i].split()
                    i += 1
                    if name == "COMPOUNDRULE":
                        row[1] = "".join(c if c in "*?" else f"({lang.flag(c)})" for c in row[1])
                    rows.append(" ".join(row))
                tables.setdefault(name, []).extend(r for r in rows if r not in tables.get(name, []))
            elif name in FLAG_DIRECTIVES:
                flag_lines.append(f"{name} {lang.flag(parts[1])}")
            elif name in SINGLE_DIRECTIVES:
                singles.setdefault(name, " ".join(parts))
            else:
                sys.exit(f"{lang.base}.aff: directive {name} is not supported by the merge")
    out = ["SET UTF-8", "FLAG num", "TRY " + "".join(try_chars)]
    out += list(singles.values())
    out += flag_lines
    for name, rows in tables.items():
        out.append(f"{name} {len(rows)}")
        out += rows
    for block in affixes:
        out.append("")
        out += block
    return "\n".join(out) + "\n"


def merge_dic(langs):
    entries = []
    for lang in langs:
        lines = read_lines(lang.base + ".dic")
        for line in lines[1:]:
            if not line.strip():
                continue
            word, sep, flags = line.partition("/")
            if sep:
                flags, _, rest = flags.partition("\t")
                entry = word + "/" + lang.flag_list(flags.strip())
            else:
                entry = word
            entries.append(entry)
    return f"{len(entries)}\n" + "\n".join(entries) + "\n"


def main():
    if len(sys.argv) < 4:
        sys.exit(__doc__)
    out_aff, out_dic = sys.argv[1], sys.argv[2]
    langs = [Language(k, base) for k, base in enumerate(sys.argv[3:])]
    aff = merge_aff(langs)
    dic = merge_dic(langs)
    for path, text in ((out_aff, aff), (out_dic, dic)):
        tmp = path + ".tmp"
        with open(tmp, "w", encoding="utf-8") as f:
            f.write(text)
        import os
        os.replace(tmp, path)


if __name__ == "__main__":
    main()
