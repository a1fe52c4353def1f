#!/usr/bin/python3
"""dBASE III tables through xBase libraries this project did not write, for the
table kit's interoperability tests.

  dbf_interop.py modules            exit 0 when python3-dbf and dbfread import, 3 when not
  dbf_interop.py write PLAN TABLE   writes TABLE with python3-dbf as PLAN describes
  dbf_interop.py check PLAN TABLE   reads TABLE with dbfread; exit 1 naming every
                                    difference from PLAN
  dbf_interop.py count TABLE...     reads every record of each TABLE with dbfread and
                                    prints "RECORDS<tab>TABLE" for each; exit 3 when
                                    dbfread does not import, 1 naming a table it rejects
  dbf_interop.py sample SOURCE SET CODEC [NAME...]
                                    reads every table of the game set SET (PATH/BASE)
                                    with dbfread and with python3-dbf, each left to pick
                                    its codec from the header's language-driver byte;
                                    prints the codec each picked for each table; exit 1
                                    naming every table read with a codec other than
                                    CODEC, and every text that differs from the set's
                                    source folder SOURCE (settings.txt, questions.csv)
                                    or, in the hall of fame, from the NAMEs in order

PLAN is JSON: {"fields": [{"name", "type", "width", "decimals"}],
               "records": [{"deleted": bool, "values": [...]}],
               "date": "YYYY-MM-DD" (check only, optional)}
Values: C a string, N a number or null (blank), D "YYYYMMDD" or null, L true, false or null.
"""
import csv
import datetime
import json
import os
import sys
import tempfile


def load_spec(path):
    with open(path, encoding="utf-8") as f:
        return json.load(f)


def field_spec_text(fields):
    parts = []
    for f in fields:
        if f["type"] == "N":
            parts.append("%s N(%d,%d)" % (f["name"], f["width"], f["decimals"]))
        elif f["type"] == "C":
            parts.append("%s C(%d)" % (f["name"], f["width"]))
        else:
            parts.append("%s %s" % (f["name"], f["type"]))
    return "; ".join(parts)


def python_value(field, value):
    if value is None:
        return None
    if field["type"] == "D":
        return datetime.date(int(value[:4]), int(value[4:6]), int(value[6:8]))
    return value


def write(plan, table_path):
    import dbf

    table = dbf.Table(table_path, field_spec_text(plan["fields"]), dbf_type="db3", codepage="cp437")
    table.open(mode=dbf.READ_WRITE)
    for record in plan["records"]:
        table.append(tuple(python_value(f, v) for f, v in zip(plan["fields"], record["values"])))
        if record["deleted"]:
            dbf.delete(table[-1])
    table.close()
    return 0


def expected_value(field, value):
    if field["type"] == "C":
        return value.rstrip(" ")  # dbfread drops trailing blanks
    return python_value(field, value)


def check(plan, table_path):
    from dbfread import DBF

    table = DBF(table_path, encoding="cp437", load=True)
    problems = []
    got_fields = [(f.name, f.type, f.length, f.decimal_count) for f in table.fields]
    want_fields = [(f["name"], f["type"], f["width"], f["decimals"]) for f in plan["fields"]]
    if got_fields != want_fields:
        problems.append("fields: got %r, want %r" % (got_fields, want_fields))
    # dbfread keeps live and deleted records apart; put them back in file order.
    live, deleted = list(table.records), list(table.deleted)
    got_records = []
    for record in plan["records"]:
        source = deleted if record["deleted"] else live
        got_records.append(source.pop(0) if source else None)
    if live or deleted:
        problems.append("%d live and %d deleted records more than expected" % (len(live), len(deleted)))
    for n, (record, got) in enumerate(zip(plan["records"], got_records), start=1):
        if got is None:
            problems.append("record %d missing" % n)
            continue
        for field, value in zip(plan["fields"], record["values"]):
            want = expected_value(field, value)
            if got[field["name"]] != want:
                problems.append("record %d %s: got %r, want %r" % (n, field["name"], got[field["name"]], want))
    if "date" in plan and str(table.date) != plan["date"]:
        problems.append("date of last update: got %s, want %s" % (table.date, plan["date"]))
    for p in problems:
        print(p)
    return 1 if problems else 0


def count(table_paths):
    try:
        from dbfread import DBF
    except ImportError as e:
        print(e)
        return 3
    status = 0
    for path in table_paths:
        try:
            table = DBF(path, encoding="cp437", load=True)
            print("%d\t%s" % (len(table.records) + len(table.deleted), path))
        except Exception as e:  # whatever dbfread raises is a rejection
            print("rejected\t%s\t%s: %s" % (path, type(e).__name__, e))
            status = 1
    return status


def source_texts(source):
    """The text fields the set's source gives: the settings' labels, name and
    title, and each question table's records as (question, a, b, c, d, correct)."""
    settings = {}
    with open(os.path.join(source, "settings.txt"), encoding="utf-8") as f:
        for line in f:
            field, equals, value = line.strip().partition("=")
            if equals and not field.startswith("#") and (field.startswith("CAT") or field in ("NAME", "TITLE")):
                settings[field] = value
    labels = [settings["CAT%d" % n] for n in range(1, 7)]
    questions = [[] for _ in labels]
    with open(os.path.join(source, "questions.csv"), encoding="utf-8", newline="") as f:
        for row in csv.DictReader(f):
            questions[labels.index(row["category"])].append(
                (row["question"], row["a"], row["b"], row["c"], row["d"], row["correct"]))
    return settings, questions


def question_record(record):
    """A question table's record as the author wrote it: the lines joined again."""
    lines = [record[f].rstrip(" ") for f in ("LINE_1", "LINE_2", "LINE_3")]
    return (" ".join(line for line in lines if line),) + tuple(
        record[f].rstrip(" ") for f in ("ANSWER_A", "ANSWER_B", "ANSWER_C", "ANSWER_D", "CORRECT"))


def read_both(path, scratch):
    """The records of a table through dbfread and through python3-dbf, with
    the codec each chose. python3-dbf opens only names ending in .dbf."""
    import dbf
    from dbfread import DBF

    by_dbfread = DBF(path, load=True)
    link = os.path.join(scratch, os.path.basename(path).replace(".", "_") + ".dbf")
    os.symlink(os.path.abspath(path), link)
    table = dbf.Table(link)
    table.open(dbf.READ_ONLY)
    try:
        names = table.field_names
        by_dbf = [{n.upper(): r[n] for n in names} for r in table]
        chosen = "%s (%s, byte 0x%02X)" % (table.codepage.name, table.codepage.desc, table.codepage.code)
        dbf_codec = table.codepage.name
    finally:
        table.close()
    return [("dbfread", by_dbfread.encoding, by_dbfread.encoding, list(by_dbfread.records)),
            ("python3-dbf", dbf_codec, chosen, by_dbf)]


def sample(source, set_path, codec, names):
    settings, questions = source_texts(source)
    wanted = {set_path + ".CFG": [settings]}
    for n, rows in enumerate(questions, start=1):
        wanted["%s%d.DBF" % (set_path, n)] = rows
    wanted[set_path + ".HOF"] = names
    shown = {".CFG": lambda r: {f: r[f].rstrip(" ") for f in settings},
             ".DBF": question_record, ".HOF": lambda r: r["NAME"].rstrip(" ")}
    problems = []
    with tempfile.TemporaryDirectory() as scratch:
        for path, want in wanted.items():
            for reader, chose, said, records in read_both(path, scratch):
                print("%s\t%s\t%s" % (os.path.basename(path), reader, said))
                if chose != codec:
                    problems.append("%s: %s reads it as %s, not %s" % (path, reader, chose, codec))
                got = [shown[os.path.splitext(path)[1]](r) for r in records]
                if got != want:
                    problems.append("%s: %s reads\n  %r\nnot\n  %r" % (path, reader, got, want))
    for p in problems:
        print(p)
    return 1 if problems else 0


def main(argv):
    if argv[1:] == ["modules"]:
        try:
            import dbf  # noqa: F401
            import dbfread  # noqa: F401
        except ImportError as e:
            print(e)
            return 3
        return 0
    if len(argv) >= 2 and argv[1] == "count":
        return count(argv[2:])
    if len(argv) >= 5 and argv[1] == "sample":
        return sample(argv[2], argv[3], argv[4], argv[5:])
    if len(argv) == 4 and argv[1] in ("write", "check"):
        plan = load_spec(argv[2])
        return write(plan, argv[3]) if argv[1] == "write" else check(plan, argv[3])
    print(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
