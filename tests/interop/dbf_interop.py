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

PLAN is JSON: {"fields": [{"name", "type", "width", "decimals"}],
               "records": [{"deleted": bool, "values": [...]}],
               "date": "YYYY-MM-DD" (check only, optional)}
Values: C a string, N a number or null (blank), D "YYYYMMDD" or null, L true, false or null.
"""
import datetime
import json
import sys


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
    if len(argv) == 4 and argv[1] in ("write", "check"):
        plan = load_spec(argv[2])
        return write(plan, argv[3]) if argv[1] == "write" else check(plan, argv[3])
    print(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
