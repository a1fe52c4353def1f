#!/usr/bin/env python3
"""The same questions imported from each file kind quizmake reads, timed
against CSV: bench/import_formats.py build/tools/quizmake/quizmake [COUNT].

Writes COUNT questions (6,000 by default) as CSV, GIFT, Moodle XML, Open
Trivia DB downloads in its three encodings and flashcards, imports each into
a new set three times and prints the best time and its ratio to CSV's."""
import base64
import html
import json
import subprocess
import sys
import tempfile
import time
import urllib.parse
from pathlib import Path


def questions(count):
    return [(f"Question number {i} about things?", f"Right {i}", [f"Wrong {i} a", f"Wrong {i} b", f"Wrong {i} c"])
            for i in range(count)]


def trivia(qs, encode):
    results = [{"type": encode("multiple"), "difficulty": encode("easy"), "category": encode("General"),
                "question": encode(q), "correct_answer": encode(r), "incorrect_answers": [encode(w) for w in ws]}
               for q, r, ws in qs]
    return json.dumps({"response_code": 0, "results": results}, separators=(",", ":"))


def files(qs):
    xml = ['<?xml version="1.0" encoding="UTF-8"?>\n<quiz>\n']
    for q, r, ws in qs:
        answers = f'<answer fraction="100"><text>{r}</text></answer>' + "".join(
            f'<answer fraction="0"><text>{w}</text></answer>' for w in ws)
        xml.append(f'<question type="multichoice"><questiontext format="html"><text><![CDATA[<p>{q}</p>]]></text>'
                   f'</questiontext>{answers}</question>\n')
    xml.append("</quiz>\n")
    return {
        "csv": ("q.csv", "question,a,b,c,d,correct\n" + "".join(f"{q},{r},{','.join(ws)},A\n" for q, r, ws in qs), []),
        "gift": ("q.gift", "".join(f"::Q{i}:: {q} {{={r} ~{' ~'.join(ws)}}}\n\n" for i, (q, r, ws) in enumerate(qs)), []),
        "moodle xml": ("q.xml", "".join(xml), []),
        "trivia (entities)": ("t1.json", trivia(qs, html.escape), []),
        "trivia (base64)": ("t2.json", trivia(qs, lambda s: base64.b64encode(s.encode()).decode()), []),
        "trivia (url3986)": ("t3.json", trivia(qs, lambda s: urllib.parse.quote(s, safe="-_.~")), []),
        "flashcards": ("cards.txt", "".join(f"{q}\t{r}\n" for q, r, _ in qs), ["--flashcards"]),
    }


def best_time(quizmake, folder, name, options, runs=3):
    best = None
    for run in range(runs):
        base = folder / f"{name}-{run}" / "B"
        base.parent.mkdir()
        subprocess.run([quizmake, "new", str(base)], check=True, capture_output=True)
        start = time.perf_counter()
        subprocess.run([quizmake, "import", *options, "--category", "1", str(base), str(folder / name)], check=True,
                       capture_output=True)
        took = time.perf_counter() - start
        best = took if best is None else min(best, took)
    return best


def main():
    quizmake = sys.argv[1]
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 6000
    with tempfile.TemporaryDirectory() as scratch:
        folder = Path(scratch)
        times = {}
        for kind, (name, text, options) in files(questions(count)).items():
            (folder / name).write_text(text, encoding="utf-8")
            times[kind] = best_time(quizmake, folder, name, options)
            print(f"{kind:18} {times[kind]:6.2f} s  {times[kind] / times['csv']:4.2f} x CSV", flush=True)


if __name__ == "__main__":
    main()
