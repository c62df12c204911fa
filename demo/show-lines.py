#!/usr/bin/env python3
"""Reads the tool's JSON lines on standard input and shows them for a person: each line as it
arrives, then the final transcript and summary of the "done" line."""

import json
import sys

NAMES = {"local": "Sie", "remote": "Gegenstelle"}


def show_done(event):
    print("\n=== Gespräch beendet ===")
    print(f"Eingabe ohne Endeframe beendet: {event.get('closedInput')}, "
          f"entfernte Echos: {event.get('echoesRemoved')}, Engine: {event.get('engine')}")
    print("\nMitschrift:")
    for segment in event.get("segments", []):
        print(f"  [{segment['start']:6.1f}–{segment['end']:6.1f}] "
              f"{NAMES.get(segment['speaker'], segment['speaker'])}: {segment['text']}")
    status = event.get("summaryStatus")
    print(f"\nZusammenfassung ({status}):")
    if status == "done":
        summary = event["summary"]
        print(f"  Anliegen: {summary['concern']}")
        for agreement in summary["agreements"]:
            print(f"  Vereinbart: {agreement}")
        for todo in summary["todos"]:
            print(f"  Offen: {todo}")
        if summary["callbackNeeded"]:
            print(f"  Rückruf: {summary['callbackNote']}")
    elif "summaryError" in event:
        print(f"  {event['summaryError']}")


def main():
    for raw in sys.stdin:
        print(raw.rstrip("\n"), flush=True)
        try:
            event = json.loads(raw)
        except json.JSONDecodeError:
            print("  (keine gültige JSON-Zeile)")
            continue
        if event.get("type") == "done":
            show_done(event)


if __name__ == "__main__":
    main()
