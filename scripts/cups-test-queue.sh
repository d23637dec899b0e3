#!/usr/bin/env bash
# Makes the CUPS PDF queue ZolmarPDF ready for the printing tests: starts the
# scheduler when it is not running, adds the queue when it is missing and
# gives it its own cups-pdf settings. Safe to run again. It never fails: when
# CUPS cannot be had it says so in one line and the printing tests skip.
#
# A job printed on ZolmarPDF by user U lands as
#   /var/spool/cups-pdf/ZolmarPDF/U/job_<id>-<title>.pdf
# with the title as given to the job (lp -t), every character other than
# letters, digits and - _ . + turned into _, cut to 64 characters.
set -uo pipefail

QUEUE=ZolmarPDF
URI="cups-pdf:/$QUEUE"
# cups-pdf reads cups-pdf-<name>.conf for a device cups-pdf:/<name>, and only
# that file, so the shop's own PDF printer keeps its settings.
CONF="/etc/cups/cups-pdf-$QUEUE.conf"
OUT_ROOT="/var/spool/cups-pdf/$QUEUE"

skip() {
  echo "CUPS: $*; the printing tests will skip."
  exit 0
}

SUDO=""
if [ "$EUID" -ne 0 ]; then SUDO="sudo -n"; fi

export PATH="$PATH:/usr/sbin"
export LC_ALL=C
for tool in cupsd lpstat lpadmin cupsenable cupsaccept; do
  command -v "$tool" >/dev/null 2>&1 || skip "$tool not found (scripts/setup.sh --tests installs CUPS)"
done
[ -e /usr/lib/cups/backend/cups-pdf ] || skip "no cups-pdf backend (package printer-driver-cups-pdf)"

running() { lpstat -r 2>/dev/null | grep -qx "scheduler is running"; }

if ! running; then
  # cupsd goes to the background by itself; it must not hold our output open.
  $SUDO cupsd </dev/null >/dev/null 2>&1 || skip "cupsd did not start"
  for _ in $(seq 1 30); do
    running && break
    sleep 0.5
  done
  running || skip "the scheduler did not come up within 15 s"
fi

# Either PPD will do. The one with options would name files after the
# PostScript title, not the job's, unless the queue's defaults say otherwise.
ppd=""
for f in /usr/share/ppd/cups-pdf/CUPS-PDF_noopt.ppd /usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd; do
  if [ -f "$f" ]; then ppd="$f"; break; fi
done

settings="# Written by scripts/cups-test-queue.sh for the printing tests.
Out $OUT_ROOT/\${USER}
TitlePref 1
Label 1
Truncate 64
Cut -1"
if [ "$(cat "$CONF" 2>/dev/null)" != "$settings" ]; then
  printf '%s\n' "$settings" | $SUDO tee "$CONF" >/dev/null || skip "cannot write $CONF"
fi

device=$(lpstat -v "$QUEUE" 2>/dev/null | sed -n "s/^device for $QUEUE: //p")
if [ -z "$device" ]; then
  [ -n "$ppd" ] || skip "no cups-pdf PPD in /usr/share/ppd/cups-pdf"
  out=$($SUDO lpadmin -p "$QUEUE" -E -v "$URI" -P "$ppd" -o TitlePref=1 -o Label=1 2>&1) ||
    skip "lpadmin failed: $out"
elif [ "$device" != "$URI" ]; then
  out=$($SUDO lpadmin -p "$QUEUE" -v "$URI" -o TitlePref=1 -o Label=1 2>&1) || skip "lpadmin failed: $out"
fi
if ! lpstat -p "$QUEUE" 2>/dev/null | grep -qw "enabled" || ! lpstat -a "$QUEUE" 2>/dev/null | grep -q "$QUEUE accepting"; then
  $SUDO cupsenable "$QUEUE" >/dev/null 2>&1
  $SUDO cupsaccept "$QUEUE" >/dev/null 2>&1
fi
lpstat -a "$QUEUE" 2>/dev/null | grep -q "$QUEUE accepting" || skip "queue $QUEUE is not accepting jobs"
echo "CUPS: queue $QUEUE ready, PDFs in $OUT_ROOT/$(id -un)/"
